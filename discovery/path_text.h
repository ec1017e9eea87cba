#pragma once
// In-place rules that bring folder texts from the registry, from command lines
// and from settings files into one form before they are offered as folders.
// Every text is UTF-16 and lives in a caller's buffer of kFolderTextSize
// characters (UTF-16 units).

// Size of every folder and key-path buffer: at most 399 characters of text.
constexpr int kFolderTextSize = 400;

// Lower-cases the ASCII letters of the text, then upper-cases its first
// character and every ASCII letter that follows a non-letter:
// d:\program files\x 7.0\ -> D:\Program Files\X 7.0\. Whether a character is
// a letter is the platform's Unicode rule (a surrogate pair counts as one
// character that is no letter). Characters outside ASCII are never changed:
// the text must still name the folder exactly as it is written on disk.
void TitleCasePath(wchar_t* text);

// Appends a backslash unless the text already ends with one. Returns the
// text, or nullptr (text unchanged) when the result would not fit the buffer.
wchar_t* EnsureTrailingBackslash(wchar_t* text);

// Removes everything before the first letter, e.g. the quote in front of a
// quoted program path. A text that starts with a letter is left alone.
wchar_t* StripLeadingNonLetters(wchar_t* text);

// Ends the text right after the rightmost `c` between its second and its
// second-to-last character: D:\App\app.exe -> D:\App\.
wchar_t* CutAfterLast(wchar_t* text, wchar_t c);

// Copies `folder` in first when one is given, adds a backslash if needed, then
// appends `name`. Returns the text, or nullptr with the text unchanged when
// the result would be longer than 399 characters: a shortened path would name
// a different folder.
wchar_t* JoinPath(wchar_t* text, const wchar_t* name, const wchar_t* folder = nullptr);

// Makes the longest existing folder among the text, the prefixes of its last
// component and its parent the current directory, and leaves that folder in
// the text. Returns 1 when a folder was entered, 0 when none was (the text is
// then partly shortened).
int WalkUpToExistingFolder(wchar_t* text);

// Whether the text starts with a drive letter, a colon and a backslash, the
// only form of folder the installer offers ("C:Ed" would depend on the
// current directory of drive C).
bool StartsWithDriveRoot(const wchar_t* text);

// Lower-cases a copy of `text` (at most `capacity` - 1 characters) into `out`
// with the platform's Unicode case rules, for case-insensitive matching.
void LowerCaseCopy(const wchar_t* text, wchar_t* out, int capacity);

// Whether `text` begins with `start`.
bool StartsWithText(const wchar_t* text, const wchar_t* start);

// Copies count units from `from` to `to`, which may overlap (as memmove; a
// loop of its own, so that the installer needs no C runtime for it).
void MoveText(wchar_t* to, const wchar_t* from, int count);

// Appends `tail` to the text in `to` (as lstrcatW, which the installer then
// need not import).
void AppendText(wchar_t* to, const wchar_t* tail);
