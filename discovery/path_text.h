#pragma once
// In-place rules that bring folder texts from the registry, from command lines
// and from settings files into one form before they are offered as folders.
// Every text lives in a caller's buffer of kFolderTextSize characters.

// Size of every folder and key-path buffer: at most 399 characters of text.
constexpr int kFolderTextSize = 400;

// Lower-cases the text, then upper-cases its first character and every ASCII
// letter that follows a non-letter: d:\program files\x 7.0\ -> D:\Program Files\X 7.0\.
void TitleCasePath(char* text);

// Appends a backslash unless the text already ends with one. Returns the
// text, or nullptr (text unchanged) when the result would not fit the buffer.
char* EnsureTrailingBackslash(char* text);

// Removes everything before the first letter, e.g. the quote in front of a
// quoted program path. A text that starts with a letter is left alone.
char* StripLeadingNonLetters(char* text);

// Ends the text right after the rightmost `c` between its second and its
// second-to-last character: D:\App\app.exe -> D:\App\.
char* CutAfterLast(char* text, char c);

// Copies `folder` in first when one is given, adds a backslash if needed, then
// appends `name`. Returns the text, or nullptr with the text unchanged when
// the result would be longer than 399 characters: a shortened path would name
// a different folder.
char* JoinPath(char* text, const char* name, const char* folder = nullptr);

// Makes the longest existing folder among the text, the prefixes of its last
// component and its parent the current directory, and leaves that folder in
// the text. Returns 1 when a folder was entered, 0 when none was (the text is
// then partly shortened).
int WalkUpToExistingFolder(char* text);
