// The in-place path-text rules, on buffers of the real size with a canary
// after the text so that a write past the result shows.
#include "host_folders.h"

#include "discovery/path_text.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

using discovery_test::CurrentDirectoryGuard;
using discovery_test::HostFolderTree;

// A folder-text buffer plus a guard area, all 0xCC except the text.
struct TextBuffer {
    explicit TextBuffer(const std::string& text)
    {
        memset(bytes, 0xCC, sizeof bytes);
        memcpy(bytes, text.c_str(), text.size() + 1);
    }
    std::string text() const { return bytes; }
    // True when nothing after the text's terminator was written.
    bool TailUntouched() const
    {
        for (size_t i = strlen(bytes) + 1; i < sizeof bytes; ++i)
            if (static_cast<unsigned char>(bytes[i]) != 0xCC)
                return false;
        return true;
    }
    char bytes[kFolderTextSize + 32];
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

TEST(TitleCasePathTest, UpperCasesLettersThatFollowNonLetters)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"d:\\program files\\editor 7.0\\plug-ins\\", "D:\\Program Files\\Editor 7.0\\Plug-Ins\\"},
        {"C:\\PROGRAM FILES\\EDITOR\\", "C:\\Program Files\\Editor\\"},
        {"x", "X"},
        {"", ""},
        {"o'brien.x", "O'Brien.X"},
        {"v7x 2b", "V7X 2B"},
        // Non-letters in the range "A".."z" stay, but are no letters themselves.
        {"a_b[c\\_d", "A_B[C\\_D"},
        // Bytes from 0x80 up are never changed after a non-letter.
        {"a \xe9t\xe9", "A \xe9t\xe9"},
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
        std::string input;
        bool fits;
        std::string expected;
    } cases[] = {
        {"D:\\A", true, "D:\\A\\"},
        {"D:\\A\\", true, "D:\\A\\"},
        {Repeat('a', 398), true, Repeat('a', 398) + "\\"},
        {Repeat('a', 398) + "\\", true, Repeat('a', 398) + "\\"},
        // One more character would not fit 399: refused, never cut.
        {Repeat('a', 399), false, Repeat('a', 399)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        TextBuffer buffer(c.input);
        char* result = EnsureTrailingBackslash(buffer.bytes);
        EXPECT_EQ(c.fits ? buffer.bytes : nullptr, result);
        EXPECT_EQ(c.expected, buffer.text());
        EXPECT_TRUE(buffer.TailUntouched());
    }
}

TEST(StripLeadingNonLettersTest, KeepsTheTextFromTheFirstLetter)
{
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"\"D:\\Tools\\App\\", "D:\\Tools\\App\\"},
        {"D:\\Tools", "D:\\Tools"},
        {"1212", ""},
        {"", ""},
        {"\\\\server\\share", "server\\share"},
        // A text that starts with a letter is never shortened.
        {Repeat('a', 500), Repeat('a', 500)},
        // Otherwise only its first 390 characters are looked at.
        {"\"" + Repeat('a', 499), Repeat('a', 389)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        std::string storage = c.input + std::string(16, '\xCC');
        storage[c.input.size()] = '\0';
        StripLeadingNonLetters(&storage[0]);
        EXPECT_EQ(c.expected, std::string(storage.c_str()));
    }
}

TEST(CutAfterLastTest, EndsTheTextAfterTheRightmostInnerMatch)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"D:\\Tools\\App\\app.exe", "D:\\Tools\\App\\"},
        {"\"D:\\Apps\\Editor\\editor.exe\" \"%1\"", "\"D:\\Apps\\Editor\\"},
        // The last character is never examined: the last component goes.
        {"D:\\Tools\\App\\", "D:\\Tools\\"},
        // Nor is the first one.
        {"\\abc", "\\abc"},
        {"a\\b", "a\\"},
        {"ab\\", "ab\\"},
        {"a\\", "a\\"},
        {"", ""},
        {"no separator", "no separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TextBuffer buffer(c.input);
        EXPECT_EQ(buffer.bytes, CutAfterLast(buffer.bytes, '\\'));
        EXPECT_EQ(c.expected, buffer.text());
    }
}

TEST(JoinPathTest, JoinsOrRefusesWithoutTouchingTheText)
{
    const char* kNoFolder = nullptr;
    struct Case {
        std::string text;
        std::string name;
        const char* folder;
        bool fits;
        std::string expected;
    } cases[] = {
        {"D:\\Apps\\Editor", "plug-ins", kNoFolder, true, "D:\\Apps\\Editor\\plug-ins"},
        {"D:\\Apps\\Editor\\", "plugin", kNoFolder, true, "D:\\Apps\\Editor\\plugin"},
        {"left over", "shell\\open\\command", "PI3.Image", true, "PI3.Image\\shell\\open\\command"},
        {Repeat('a', 395), "abc", kNoFolder, true, Repeat('a', 395) + "\\abc"},
        {Repeat('a', 395), "abcd", kNoFolder, false, Repeat('a', 395)},
        {Repeat('a', 398) + "\\", "b", kNoFolder, false, Repeat('a', 398) + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + " + " + c.name);
        TextBuffer buffer(c.text);
        char* result = JoinPath(buffer.bytes, c.name.c_str(), c.folder);
        EXPECT_EQ(c.fits ? buffer.bytes : nullptr, result);
        EXPECT_EQ(c.expected, buffer.text());
        EXPECT_TRUE(buffer.TailUntouched());
    }

    // A folder that would overflow is refused before it is copied in.
    const std::string longFolder = Repeat('f', 396);
    TextBuffer buffer("kept");
    EXPECT_EQ(nullptr, JoinPath(buffer.bytes, "name", longFolder.c_str()));
    EXPECT_EQ("kept", buffer.text());
    EXPECT_TRUE(buffer.TailUntouched());
}

class WalkUpToExistingFolderTest : public ::testing::Test {
protected:
    HostFolderTree tree;
    CurrentDirectoryGuard directoryGuard;
};

TEST_F(WalkUpToExistingFolderTest, StopsAtTheLongestExistingFolderBelowTheParent)
{
    tree.MakeDir("Editor\\Plug-Ins");
    tree.MakeDir("Other\\Plug");
    tree.MakeDir("Third");
    struct Case {
        std::string input;
        int entered;
        std::string expected;
    } cases[] = {
        {tree / "Editor\\Plug-Ins", 1, tree / "Editor\\Plug-Ins"},
        {tree / "Editor\\Plug-Ins\\", 1, tree / "Editor\\Plug-Ins"},
        // Only the parent exists: it is entered with its backslash.
        {tree / "Third\\plug-ins", 1, tree / "Third\\"},
        // A prefix of the last component that exists comes first.
        {tree / "Other\\Plug-ins", 1, tree / "Other\\Plug"},
        // Never above the parent.
        {tree / "Missing\\plug-ins", 0, tree / "Missing\\"},
        // Of two trailing backslashes one goes; the rest is tried once.
        {tree / "Missing\\\\", 0, tree / "Missing\\"},
        {"C:\\", 0, "C:"},
        {"C:", 0, "C:"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TextBuffer buffer(c.input);
        EXPECT_EQ(c.entered, WalkUpToExistingFolder(buffer.bytes));
        EXPECT_EQ(c.expected, buffer.text());
        if (c.entered) {
            char current[MAX_PATH];
            GetCurrentDirectoryA(MAX_PATH, current);
            std::string folder = c.expected;
            if (folder.back() == '\\')
                folder.pop_back();
            EXPECT_EQ(discovery_test::Lower(folder), discovery_test::Lower(current));
        }
    }
}

} // namespace
