// The in-place path-text rules, on buffers of the real size with a canary
// after the text so that a write past the result shows.
#include "host_folders.h"

#include "discovery/path_text.h"

#include <gtest/gtest.h>

#include <string.h>
#include <wchar.h>

#include <string>

namespace {

using discovery_test::CurrentDirectoryGuard;
using discovery_test::HostFolderTree;

// A folder-text buffer plus a guard area, all 0xCC bytes except the text.
struct TextBuffer {
    explicit TextBuffer(const std::wstring& text)
    {
        memset(bytes, 0xCC, sizeof bytes);
        memcpy(bytes, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    std::wstring text() const { return bytes; }
    // True when nothing after the text's terminator was written.
    bool TailUntouched() const
    {
        for (size_t i = wcslen(bytes) + 1; i < sizeof bytes / sizeof bytes[0]; ++i)
            if (bytes[i] != 0xCCCC)
                return false;
        return true;
    }
    wchar_t bytes[kFolderTextSize + 32];
};

std::wstring Repeat(wchar_t c, size_t n)
{
    return std::wstring(n, c);
}

TEST(TitleCasePathTest, UpperCasesLettersThatFollowNonLetters)
{
    struct Case {
        const wchar_t* input;
        const wchar_t* expected;
    } cases[] = {
        {L"d:\\program files\\editor 7.0\\plug-ins\\", L"D:\\Program Files\\Editor 7.0\\Plug-Ins\\"},
        {L"C:\\PROGRAM FILES\\EDITOR\\", L"C:\\Program Files\\Editor\\"},
        {L"x", L"X"},
        {L"", L""},
        {L"o'brien.x", L"O'Brien.X"},
        {L"v7x 2b", L"V7X 2B"},
        // Non-letters in the range "A".."z" stay, but are no letters themselves.
        {L"a_b[c\\_d", L"A_B[C\\_D"},
        // Characters from 0x80 up are never changed after a non-letter.
        {L"a \xe9t\xe9", L"A \xe9t\xe9"},
        // Other scripts are offered exactly as on disk: neither folded to
        // lower case nor upper-cased after a non-letter.
        {L"c:\\\u30a2\u30d7\u30ea\\plug-ins", L"C:\\\u30a2\u30d7\u30ea\\Plug-Ins"},
        {L"c:\\ed3\\\u8868\\\u30bd", L"C:\\Ed3\\\u8868\\\u30bd"},
        {L"c:\\ed2\\\u041f\u043b\u0430\u0433\u0438\u043d\u044b\\\u041f\u041b\u0410\u0413",
         L"C:\\Ed2\\\u041f\u043b\u0430\u0433\u0438\u043d\u044b\\\u041f\u041b\u0410\u0413"},
        {L"c:\\\u00c9DITEUR \u00e9t\u00e9\\\u03b1\u03a9", L"C:\\\u00c9diteur \u00e9t\u00e9\\\u03b1\u03a9"},
        // ...but they are letters: an ASCII letter after one is lower-cased.
        {L"\u042fX\\\u03a9X", L"\u042fx\\\u03a9x"},
        // A character beyond the BMP stays whole and is no letter.
        {L"c:\\\U0001F600abc\\\U0001F600", L"C:\\\U0001F600Abc\\\U0001F600"},
        // A lone surrogate is no letter either and is left alone.
        {L"a\xd800" L"b\xdc00" L"c", L"A\xd800" L"B\xdc00" L"C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TextBuffer buffer(c.input);
        TitleCasePath(buffer.bytes);
        EXPECT_EQ(c.expected, buffer.text());
        EXPECT_TRUE(buffer.TailUntouched());
    }
}

TEST(EnsureTrailingBackslashTest, AppendsOnlyWhenItFits)
{
    struct Case {
        std::wstring input;
        bool fits;
        std::wstring expected;
    } cases[] = {
        {L"D:\\A", true, L"D:\\A\\"},
        {L"D:\\A\\", true, L"D:\\A\\"},
        {Repeat(L'a', 398), true, Repeat(L'a', 398) + L"\\"},
        {Repeat(L'a', 398) + L"\\", true, Repeat(L'a', 398) + L"\\"},
        // One more character would not fit 399: refused, never cut.
        {Repeat(L'a', 399), false, Repeat(L'a', 399)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        TextBuffer buffer(c.input);
        wchar_t* result = EnsureTrailingBackslash(buffer.bytes);
        EXPECT_EQ(c.fits ? buffer.bytes : nullptr, result);
        EXPECT_EQ(c.expected, buffer.text());
        EXPECT_TRUE(buffer.TailUntouched());
    }
}

TEST(StripLeadingNonLettersTest, KeepsTheTextFromTheFirstLetter)
{
    struct Case {
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {L"\"D:\\Tools\\App\\", L"D:\\Tools\\App\\"},
        {L"D:\\Tools", L"D:\\Tools"},
        {L"1212", L""},
        {L"", L""},
        {L"\\\\server\\share", L"server\\share"},
        // A text that starts with a letter is never shortened.
        {Repeat(L'a', 500), Repeat(L'a', 500)},
        // Otherwise only its first 390 characters are looked at.
        {L"\"" + Repeat(L'a', 499), Repeat(L'a', 389)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        std::wstring storage = c.input + std::wstring(16, L'\xCCCC');
        storage[c.input.size()] = L'\0';
        StripLeadingNonLetters(&storage[0]);
        EXPECT_EQ(c.expected, std::wstring(storage.c_str()));
    }
}

TEST(CutAfterLastTest, EndsTheTextAfterTheRightmostInnerMatch)
{
    struct Case {
        const wchar_t* input;
        const wchar_t* expected;
    } cases[] = {
        {L"D:\\Tools\\App\\app.exe", L"D:\\Tools\\App\\"},
        {L"\"D:\\Apps\\Editor\\editor.exe\" \"%1\"", L"\"D:\\Apps\\Editor\\"},
        // The last character is never examined: the last component goes.
        {L"D:\\Tools\\App\\", L"D:\\Tools\\"},
        // Nor is the first one.
        {L"\\abc", L"\\abc"},
        {L"a\\b", L"a\\"},
        {L"ab\\", L"ab\\"},
        {L"a\\", L"a\\"},
        {L"", L""},
        {L"no separator", L"no separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TextBuffer buffer(c.input);
        EXPECT_EQ(buffer.bytes, CutAfterLast(buffer.bytes, L'\\'));
        EXPECT_EQ(c.expected, buffer.text());
    }
}

TEST(JoinPathTest, JoinsOrRefusesWithoutTouchingTheText)
{
    const wchar_t* kNoFolder = nullptr;
    struct Case {
        std::wstring text;
        std::wstring name;
        const wchar_t* folder;
        bool fits;
        std::wstring expected;
    } cases[] = {
        {L"D:\\Apps\\Editor", L"plug-ins", kNoFolder, true, L"D:\\Apps\\Editor\\plug-ins"},
        {L"D:\\Apps\\Editor\\", L"plugin", kNoFolder, true, L"D:\\Apps\\Editor\\plugin"},
        {L"left over", L"shell\\open\\command", L"PI3.Image", true, L"PI3.Image\\shell\\open\\command"},
        {Repeat(L'a', 395), L"abc", kNoFolder, true, Repeat(L'a', 395) + L"\\abc"},
        {Repeat(L'a', 395), L"abcd", kNoFolder, false, Repeat(L'a', 395)},
        {Repeat(L'a', 398) + L"\\", L"b", kNoFolder, false, Repeat(L'a', 398) + L"\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + L" + " + c.name);
        TextBuffer buffer(c.text);
        wchar_t* result = JoinPath(buffer.bytes, c.name.c_str(), c.folder);
        EXPECT_EQ(c.fits ? buffer.bytes : nullptr, result);
        EXPECT_EQ(c.expected, buffer.text());
        EXPECT_TRUE(buffer.TailUntouched());
    }

    // A folder that would overflow is refused before it is copied in.
    const std::wstring longFolder = Repeat(L'f', 396);
    TextBuffer buffer(L"kept");
    EXPECT_EQ(nullptr, JoinPath(buffer.bytes, L"name", longFolder.c_str()));
    EXPECT_EQ(L"kept", buffer.text());
    EXPECT_TRUE(buffer.TailUntouched());
}

class WalkUpToExistingFolderTest : public ::testing::Test {
protected:
    HostFolderTree tree;
    CurrentDirectoryGuard directoryGuard;
};

TEST_F(WalkUpToExistingFolderTest, StopsAtTheLongestExistingFolderBelowTheParent)
{
    tree.MakeDir(L"Editor\\Plug-Ins");
    tree.MakeDir(L"Other\\Plug");
    tree.MakeDir(L"Third");
    struct Case {
        std::wstring input;
        int entered;
        std::wstring expected;
    } cases[] = {
        {tree / L"Editor\\Plug-Ins", 1, tree / L"Editor\\Plug-Ins"},
        {tree / L"Editor\\Plug-Ins\\", 1, tree / L"Editor\\Plug-Ins"},
        // Only the parent exists: it is entered with its backslash.
        {tree / L"Third\\plug-ins", 1, tree / L"Third\\"},
        // A prefix of the last component that exists comes first.
        {tree / L"Other\\Plug-ins", 1, tree / L"Other\\Plug"},
        // Never above the parent.
        {tree / L"Missing\\plug-ins", 0, tree / L"Missing\\"},
        // Of two trailing backslashes one goes; the rest is tried once.
        {tree / L"Missing\\\\", 0, tree / L"Missing\\"},
        {L"C:\\", 0, L"C:"},
        {L"C:", 0, L"C:"},
        {L"", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TextBuffer buffer(c.input);
        EXPECT_EQ(c.entered, WalkUpToExistingFolder(buffer.bytes));
        EXPECT_EQ(c.expected, buffer.text());
        if (c.entered) {
            wchar_t current[MAX_PATH];
            GetCurrentDirectoryW(MAX_PATH, current);
            std::wstring folder = c.expected;
            if (folder.back() == L'\\')
                folder.pop_back();
            EXPECT_EQ(discovery_test::Lower(folder), discovery_test::Lower(current));
        }
    }
}

} // namespace
