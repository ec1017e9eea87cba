// The editor probes, the settings-file scan and the whole discovery order.
#include "host_folders.h"

#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "discovery/probes.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using discovery_test::DiscoveryTest;
using discovery_test::HostFolderTree;
using discovery_test::Listed;
using discovery_test::Stored;

// Adds to the shared discovery fixture a helper that stores REG_SZ data with no terminating zero,
// so readers can be checked on values that end exactly at their byte count.
class ProbesTest : public DiscoveryTest {
protected:
    void SetUnterminatedString(HKEY root, const std::wstring& keyPath, const wchar_t* name, const std::wstring& text)
    {
        std::wstring storage = text + L"Z"; // a zero here would be stored as a terminator
        // The byte count covers the text alone, so the extra Z is never stored: 256 characters
        // give 512 bytes.
        SetValue(root, keyPath, name, REG_SZ, storage.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
        DWORD type = 0;
        std::vector<unsigned char> stored;
        // ASSERT here only leaves this helper, but the failure still counts against the calling
        // test. The size check catches a fixture that the registry stored with a terminator after
        // all.
        ASSERT_TRUE(GetValue(root, keyPath, name, &type, &stored));
        ASSERT_EQ(text.size() * sizeof(wchar_t), stored.size());
    }
};

TEST_F(ProbesTest, ReadCommandFolderGivesTheProgramsDrivePathOrNothing)
{
    // Each case pairs a command value with the folder and program expected from it. A drive path
    // yields the folder that holds the program. REG_EXPAND_SZ data, a network path, a program
    // without a folder, an empty value and a missing value yield nothing.
    struct Case {
        const wchar_t* what;
        DWORD type; // 0: no value at all
        std::wstring command;
        const wchar_t* expected; // nullptr: nothing found
        const wchar_t* program;  // the editor's program that goes with the folder
    } cases[] = {
        {L"quoted program and argument", REG_SZ, L"\"D:\\Apps\\Editor\\editor.exe\" \"%1\"", L"D:\\Apps\\Editor\\",
         L"D:\\Apps\\Editor\\editor.exe"},
        {L"plain program path", REG_SZ, L"D:\\Apps\\Tool\\tool.exe", L"D:\\Apps\\Tool\\", L"D:\\Apps\\Tool\\tool.exe"},
        {L"unquoted with spaces and an argument", REG_SZ, L"D:\\My Apps\\Paint.EXE -open %1", L"D:\\My Apps\\",
         L"D:\\My Apps\\Paint.EXE"},
        {L"REG_EXPAND_SZ", REG_EXPAND_SZ, L"D:\\Apps\\Tool\\tool.exe", nullptr, L""},
        {L"network path", REG_SZ, L"\\\\server\\share\\tool.exe", nullptr, L""},
        {L"program without a folder", REG_SZ, L"tool.exe %1", nullptr, L""},
        {L"empty", REG_SZ, L"", nullptr, L""},
        {L"no value", 0, L"", nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the key first keeps the previous case's value out of this one. With type 0
        // nothing is written, so the lookup finds no key at all.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Probe.Document");
        if (c.type)
            SetString(HKEY_CLASSES_ROOT, L"Probe.Document\\shell\\open\\command", L"", c.command, c.type);
        // Both buffers are filled with 0xCC bytes, so each untouched character reads 0xCCCC. The
        // result has 16 spare characters beyond kFolderTextSize.
        wchar_t result[kFolderTextSize + 16];
        memset(result, 0xCC, sizeof result);
        wchar_t program[kFolderTextSize];
        memset(program, 0xCC, sizeof program);
        // The program buffer is compared in every case, even when no folder is found. In those
        // cases it must hold an empty string, so ReadCommandFolder writes it in each of them.
        wchar_t* found =
            ReadCommandFolder(HKEY_CLASSES_ROOT, L"Probe.Document", L"shell\\open\\command", result, 0, program);
        EXPECT_STREQ(c.program, program);
        if (c.expected) {
            EXPECT_EQ(result, found);
            EXPECT_STREQ(c.expected, result);
        } else {
            EXPECT_EQ(nullptr, found);
            EXPECT_EQ(0xCCCC, result[0]) << "result written although nothing was found";
        }
    }

    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Probe.Document");
    SetUnterminatedString(HKEY_CLASSES_ROOT, L"Probe.Document\\shell\\open\\command", L"",
                          L"C:\\A\\" + std::wstring(251, L'x'));
    wchar_t result[kFolderTextSize];
    EXPECT_EQ(nullptr, ReadCommandFolder(HKEY_CLASSES_ROOT, L"Probe.Document", L"shell\\open\\command", result));
}

TEST(CommandProgramTest, TheProgramACommandLineStarts)
{
    // 3 + (kFolderTextSize - 8) + 4 characters is kFolderTextSize - 1, which leaves room for just
    // the terminator; the case with one more character must be refused.
    const std::wstring longest = L"C:\\" + std::wstring(kFolderTextSize - 8, L'p') + L".exe";
    const struct {
        const wchar_t* what;
        std::wstring command;
        std::wstring program; // empty: none
    } cases[] = {
        {L"quoted, with an argument", L"\"C:\\Program Files\\Ed\\ed.exe\" \"%1\"", L"C:\\Program Files\\Ed\\ed.exe"},
        {L"blanks before the quote", L"  \"C:\\Ed\\ed.exe\"", L"C:\\Ed\\ed.exe"},
        {L"unquoted, spaces in the path", L"C:\\Program Files\\Ed\\ed.exe /open %1", L"C:\\Program Files\\Ed\\ed.exe"},
        // The system tries that program first too when it runs the command.
        {L".exe and a blank in a folder's name", L"C:\\Old.exe files\\ed.exe %1", L"C:\\Old.exe"},
        {L".exe inside a folder's name", L"C:\\Old.exes\\ed.exe %1", L"C:\\Old.exes\\ed.exe"},
        {L"no .exe: the whole text", L"C:\\Ed\\editor.bin", L"C:\\Ed\\editor.bin"},
        {L"quote never closed", L"\"C:\\Ed\\ed.exe", L"C:\\Ed\\ed.exe"},
        {L"no drive", L"ed.exe %1", L""},
        {L"network path", L"\"\\\\server\\share\\ed.exe\"", L""},
        {L"empty", L"", L""},
        {L"longest that fits", longest, longest},
        {L"one too long", longest + L"x", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wchar_t program[kFolderTextSize + 8];
        wmemset(program, 0xCCCC, kFolderTextSize + 8);
        // The return value is true exactly when a program is expected. For refusals the buffer
        // must still read as an empty string, so a terminator is written even then.
        EXPECT_EQ(!c.program.empty(), CommandProgram(c.command.c_str(), program));
        EXPECT_EQ(c.program, std::wstring(program));
    }
}

TEST_F(ProbesTest, ReadStringValueStaysInsideItsBuffer)
{
    DWORD number = 1;
    SetValue(HKEY_CURRENT_USER, L"Probe", L"number", REG_DWORD, &number, sizeof number);
    SetUnterminatedString(HKEY_CURRENT_USER, L"Probe", L"full", std::wstring(256, L'f'));
    SetString(HKEY_CURRENT_USER, L"Probe", L"fits", std::wstring(255, L'g'));

    wchar_t buffer[kFolderTextSize];
    auto read = [&](const wchar_t* key, const wchar_t* name) {
        memset(buffer, 0xCC, sizeof buffer);
        return ReadStringValue(HKEY_CURRENT_USER, key, name, buffer);
    };
    auto untouchedFrom = [&](size_t first) {
        for (size_t i = first; i < sizeof buffer / sizeof buffer[0]; ++i)
            if (buffer[i] != 0xCCCC)
                return false;
        return true;
    };

    EXPECT_EQ(ERROR_SUCCESS, read(L"Probe", L"fits"));
    EXPECT_EQ(std::wstring(255, L'g'), std::wstring(buffer));
    // 255 characters and their zero fill indices 0 to 255. Nothing from 256 on may be written,
    // although the buffer holds kFolderTextSize characters.
    EXPECT_TRUE(untouchedFrom(256));

    // The 256 unterminated characters do not fit in those 256 places. The read fails with
    // ERROR_MORE_DATA, leaves an empty string and still writes nothing from index 256.
    EXPECT_EQ(ERROR_MORE_DATA, read(L"Probe", L"full"));
    EXPECT_EQ(L'\0', buffer[0]);
    EXPECT_TRUE(untouchedFrom(256));

    // A value that is no string reads as success with an empty text.
    EXPECT_EQ(ERROR_SUCCESS, read(L"Probe", L"number"));
    EXPECT_EQ(L'\0', buffer[0]);

    // A missing value and a missing key both give ERROR_FILE_NOT_FOUND. Only the read of the
    // missing key is checked for leaving every character untouched.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(L"Probe", L"missing"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(L"No\\Such\\Key", L""));
    EXPECT_TRUE(untouchedFrom(0)) << "a key that cannot be opened leaves the buffer alone";
}

// How discovery lists an existing ASCII folder given in the ANSI code page.
std::wstring S(const std::string& folder)
{
    return Stored(tarn_test::Widen(folder));
}

// One stored path of a settings file: 0x80, length byte, text, zero byte.
std::string Entry(size_t lengthByte, const std::string& path)
{
    // The length byte is passed apart from the path, so cases can make the two disagree. For
    // example, Entry(5, "C:\ab") gives eight bytes: 0x80, 0x05, C, colon, backslash, a, b and a
    // zero.
    return std::string("\x80", 1) + static_cast<char>(lengthByte) + path + std::string(1, '\0');
}

TEST_F(ProbesTest, ScanPainterSettingsTakesTheFirstPathWhoseLengthMatches)
{
    // Brushes and Other exist, but Missing\Deeper does not. path249 and path250 are the tree's
    // folder plus a backslash, padded with q to exactly 249 and 250 characters.
    const std::string folder = tree.MakeDir("Brushes");
    const std::string other = tree.MakeDir("Other");
    const std::string missing = tree / "Missing\\Deeper";
    const std::string base = tree.path() + "\\";
    const std::string path249 = base + std::string(249 - base.size(), 'q');
    const std::string path250 = base + std::string(250 - base.size(), 'q');
    // Keeps the real folders well under 249 characters, so only the limit cases test the length
    // bound.
    ASSERT_LT(folder.size() + 10, 249u);

    // About two megabytes of bytes come from a linear congruential generator with a fixed seed, so
    // they are the same on every run. A path placed after them must still be found.
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 2 * 1024 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 16);
    }
    // Eleven bytes are given with an explicit length because of the embedded zero. The backslash
    // lies five bytes after 0x80, not four, so this near-entry is no pattern.
    const std::string junk("\x01\x80\x05" "ab:\\" "\0" "xyz", 11);

    struct Case {
        const char* what;
        std::string content;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"a path between other bytes", junk + Entry(folder.size(), folder) + junk, {S(folder)}},
        {"a path at the very start", Entry(folder.size(), folder), {S(folder)}},
        {"length byte one short; the scan goes on", Entry(folder.size() - 1, folder) + Entry(other.size(), other),
         {S(other)}},
        {"two paths: only the first", Entry(folder.size(), folder) + Entry(other.size(), other), {S(folder)}},
        {"the first path is refused: the scan ends anyway",
         Entry(missing.size(), missing) + Entry(other.size(), other),
         {}},
        {"249 characters", Entry(249, path249), {S(tree.path())}},
        {"250 characters", Entry(250, path250), {}},
        {"a pattern inside a rejected path is not looked at",
         std::string("\x80\x05" "C:\\", 5) + Entry(folder.size(), folder), {}},
        {"a pattern may begin with the byte that ended an over-long path",
         std::string("\x80\xfa" "C:\\", 5) + std::string(246, 'q') + Entry(folder.size(), folder),
         {S(folder)}},
        {"the file ends inside a path", Entry(folder.size(), folder).substr(0, folder.size()), {}},
        {"the file ends after the colon", std::string("\x80\x05" "C:", 4), {}},
        {"empty file", "", {}},
        {"megabytes of noise, then a path", noise + Entry(folder.size(), folder), {S(folder)}},
        // A pattern needs a letter before the colon, and 0x80 four bytes
        // before the backslash; the first entry that has both ends the scan.
        {"a digit in place of the drive letter", Entry(folder.size(), "1" + folder.substr(1)) + Entry(other.size(), other),
         {S(other)}},
        {"0x7f in place of the marker",
         std::string("\x7f", 1) + static_cast<char>(folder.size()) + folder + std::string(1, '\0') +
             Entry(other.size(), other),
         {S(other)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tables are reset and the same file is rewritten for each case, so Listed shows only
        // what this content produced.
        InitFolderTables();
        const std::wstring file = tree.WriteFile(std::wstring(L"painter.set"), c.content);
        ScanPainterSettings(file.c_str());
        // In the 249-character case the path does not exist, and the folder listed is the tree's
        // own folder, which holds it.
        EXPECT_EQ(c.expected, Listed());
    }

    InitFolderTables();
    ScanPainterSettings((tree / std::wstring(L"no-such.set")).c_str());
    EXPECT_TRUE(Listed().empty());
}

TEST_F(ProbesTest, DiscoverHostFoldersRunsTheSearchesThenTheProbesInOrder)
{
    // folder() creates a directory and records its stored form as expected. Directories made with
    // tree.MakeDir alone, such as Painter, must not be listed.
    std::vector<std::wstring> expected;
    auto folder = [&](const wchar_t* name) {
        std::wstring path = tree.MakeDir(name);
        expected.push_back(Stored(path));
        return path;
    };
    // Written in reverse order of discovery.
    const std::wstring brushes = folder(L"Painter Brushes");
    const std::wstring painter = tree.MakeDir(L"Painter");
    // The settings file beside the painter's program names the brushes folder in a single entry
    // after four leading bytes.
    tree.WriteFile(std::wstring(L"Painter\\painter.set"),
                   "head" + Entry(brushes.size(), tarn_test::Narrow(brushes)));
    SetString(HKEY_CLASSES_ROOT, L"PainterFile\\shell\\open\\command", L"", painter + L"\\painter.exe %1");
    const std::wstring pi3 = folder(L"Pi3 Editor"); // has no plugin sub-folder
    SetString(HKEY_CLASSES_ROOT, L"PI3.Image\\shell\\open\\command", L"", L"\"" + pi3 + L"\\pi3.exe\" \"%1\"");
    // The App Paths entry names only Fw\fireworks.exe, yet the expected folder is its Plug-Ins
    // sub-folder.
    tree.MakeDir(L"Fw\\Plug-Ins");
    folder(L"Fw\\Plug-Ins");
    SetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\fireworks.exe", L"",
              tree / std::wstring(L"Fw\\fireworks.exe"));
    SetString(HKEY_LOCAL_MACHINE, L"software\\xara\\XaraX\\1.0", L"PlugIns", folder(L"Xara"));
    SetString(HKEY_LOCAL_MACHINE, L"software\\jasc\\Paint Shop Pro\\8", L"PlugIns", folder(L"Jasc"));
    SetString(HKEY_USERS, L".default\\software\\corel\\Paint\\9", L"Directory3", folder(L"Corel"));
    SetString(HKEY_LOCAL_MACHINE, L"software\\adobe\\Photoshop\\7.0\\Plug-Ins", L"Path", folder(L"Adobe"));
    // The value names Maker\Tarnwick, which does not exist, while the expected folder is Maker
    // itself.
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\Glimora", L"PlugIns", folder(L"Maker") + L"\\Tarnwick");
    // After reversal the expected order is Maker, Adobe, Corel, Jasc, Xara, Fw\Plug-Ins, Pi3
    // Editor and Painter Brushes.
    std::reverse(expected.begin(), expected.end());

    wchar_t pathBuffer[kFolderTextSize];
    DiscoverHostFolders(pathBuffer);

    EXPECT_EQ(expected, Listed());
    // The probes know the editor's program: it goes with the folder. The
    // settings file's folder belongs to the program beside the file.
    const std::wstring programs[] = {L"", L"", L"", L"", L"", tree / std::wstring(L"Fw\\fireworks.exe"),
                                     pi3 + L"\\pi3.exe", painter + L"\\painter.exe"};
    // programs lines up with expected index by index. The five registry searches know no program,
    // and the last three probes do.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(tarn_test::Narrow(expected[i]));
        EXPECT_EQ(tarn_test::Narrow(programs[i]), tarn_test::Narrow(CandidateList[i].program));
    }
}

TEST_F(ProbesTest, DiscoverHostFoldersFindsNothingOnAnEmptyMachine)
{
    // The buffer starts with known text, so the test can show that a search which finds nothing
    // leaves it as it was.
    wchar_t pathBuffer[kFolderTextSize] = L"untouched";
    DiscoverHostFolders(pathBuffer);
    EXPECT_TRUE(Listed().empty());
    EXPECT_STREQ(L"untouched", pathBuffer);
}

} // namespace
