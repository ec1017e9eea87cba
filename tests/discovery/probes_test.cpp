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

class ProbesTest : public DiscoveryTest {
protected:
    void SetUnterminatedString(HKEY root, const std::string& keyPath, const char* name, const std::string& bytes)
    {
        std::string storage = bytes + "Z"; // a zero here would be stored as a terminator
        SetValue(root, keyPath, name, REG_SZ, storage.data(), static_cast<DWORD>(bytes.size()));
        DWORD type = 0;
        std::vector<unsigned char> stored;
        ASSERT_TRUE(GetValue(root, keyPath, name, &type, &stored));
        ASSERT_EQ(bytes.size(), stored.size());
    }
};

TEST_F(ProbesTest, ReadCommandFolderGivesTheProgramsDrivePathOrNothing)
{
    struct Case {
        const char* what;
        DWORD type; // 0: no value at all
        std::string command;
        const char* expected; // nullptr: nothing found
    } cases[] = {
        {"quoted program and argument", REG_SZ, "\"D:\\Apps\\Editor\\editor.exe\" \"%1\"", "D:\\Apps\\Editor\\"},
        {"plain program path", REG_SZ, "D:\\Apps\\Tool\\tool.exe", "D:\\Apps\\Tool\\"},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, "D:\\Apps\\Tool\\tool.exe", nullptr},
        {"network path", REG_SZ, "\\\\server\\share\\tool.exe", nullptr},
        {"program without a folder", REG_SZ, "tool.exe %1", nullptr},
        {"empty", REG_SZ, "", nullptr},
        {"no value", 0, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "Probe.Document");
        if (c.type)
            SetString(HKEY_CLASSES_ROOT, "Probe.Document\\shell\\open\\command", "", c.command, c.type);
        char result[kFolderTextSize + 16];
        memset(result, 0xCC, sizeof result);
        char* found = ReadCommandFolder(HKEY_CLASSES_ROOT, "Probe.Document", "shell\\open\\command", result);
        if (c.expected) {
            EXPECT_EQ(result, found);
            EXPECT_STREQ(c.expected, result);
        } else {
            EXPECT_EQ(nullptr, found);
            EXPECT_EQ(0xCC, static_cast<unsigned char>(result[0])) << "result written although nothing was found";
        }
    }

    RegDeleteTreeA(HKEY_CLASSES_ROOT, "Probe.Document");
    SetUnterminatedString(HKEY_CLASSES_ROOT, "Probe.Document\\shell\\open\\command", "",
                          "C:\\A\\" + std::string(251, 'x'));
    char result[kFolderTextSize];
    EXPECT_EQ(nullptr, ReadCommandFolder(HKEY_CLASSES_ROOT, "Probe.Document", "shell\\open\\command", result));
}

TEST_F(ProbesTest, ReadStringValueStaysInsideItsBuffer)
{
    DWORD number = 1;
    SetValue(HKEY_CURRENT_USER, "Probe", "number", REG_DWORD, &number, sizeof number);
    SetUnterminatedString(HKEY_CURRENT_USER, "Probe", "full", std::string(256, 'f'));
    SetString(HKEY_CURRENT_USER, "Probe", "fits", std::string(255, 'g'));

    char buffer[kFolderTextSize];
    auto read = [&](const char* key, const char* name) {
        memset(buffer, 0xCC, sizeof buffer);
        return ReadStringValue(HKEY_CURRENT_USER, key, name, buffer);
    };
    auto untouchedFrom = [&](size_t first) {
        for (size_t i = first; i < sizeof buffer; ++i)
            if (static_cast<unsigned char>(buffer[i]) != 0xCC)
                return false;
        return true;
    };

    EXPECT_EQ(ERROR_SUCCESS, read("Probe", "fits"));
    EXPECT_EQ(std::string(255, 'g'), std::string(buffer));
    EXPECT_TRUE(untouchedFrom(256));

    EXPECT_EQ(ERROR_MORE_DATA, read("Probe", "full"));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_TRUE(untouchedFrom(256));

    EXPECT_EQ(ERROR_SUCCESS, read("Probe", "number"));
    EXPECT_EQ('\0', buffer[0]);

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read("Probe", "missing"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read("No\\Such\\Key", ""));
    EXPECT_TRUE(untouchedFrom(0)) << "a key that cannot be opened leaves the buffer alone";
}

// One stored path of a settings file: 0x80, length byte, text, zero byte.
std::string Entry(size_t lengthByte, const std::string& path)
{
    return std::string("\x80", 1) + static_cast<char>(lengthByte) + path + std::string(1, '\0');
}

TEST_F(ProbesTest, ScanPainterSettingsTakesTheFirstPathWhoseLengthMatches)
{
    const std::string folder = tree.MakeDir("Brushes");
    const std::string other = tree.MakeDir("Other");
    const std::string missing = tree / "Missing\\Deeper";
    const std::string base = tree.path() + "\\";
    const std::string path249 = base + std::string(249 - base.size(), 'q');
    const std::string path250 = base + std::string(250 - base.size(), 'q');
    ASSERT_LT(folder.size() + 10, 249u);

    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 2 * 1024 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 16);
    }
    const std::string junk("\x01\x80\x05" "ab:\\" "\0" "xyz", 11);

    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> expected;
    } cases[] = {
        {"a path between other bytes", junk + Entry(folder.size(), folder) + junk, {Stored(folder)}},
        {"a path at the very start", Entry(folder.size(), folder), {Stored(folder)}},
        {"length byte one short; the scan goes on", Entry(folder.size() - 1, folder) + Entry(other.size(), other),
         {Stored(other)}},
        {"two paths: only the first", Entry(folder.size(), folder) + Entry(other.size(), other), {Stored(folder)}},
        {"the first path is refused: the scan ends anyway",
         Entry(missing.size(), missing) + Entry(other.size(), other),
         {}},
        {"249 characters", Entry(249, path249), {Stored(tree.path())}},
        {"250 characters", Entry(250, path250), {}},
        {"a pattern inside a rejected path is not looked at",
         std::string("\x80\x05" "C:\\", 5) + Entry(folder.size(), folder), {}},
        {"a pattern may begin with the byte that ended an over-long path",
         std::string("\x80\xfa" "C:\\", 5) + std::string(246, 'q') + Entry(folder.size(), folder),
         {Stored(folder)}},
        {"the file ends inside a path", Entry(folder.size(), folder).substr(0, folder.size()), {}},
        {"the file ends after the colon", std::string("\x80\x05" "C:", 4), {}},
        {"empty file", "", {}},
        {"megabytes of noise, then a path", noise + Entry(folder.size(), folder), {Stored(folder)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFolderTables();
        std::string file = tree.WriteFile("painter.set", c.content);
        ScanPainterSettings(file.c_str());
        EXPECT_EQ(c.expected, Listed());
    }

    InitFolderTables();
    ScanPainterSettings((tree / "no-such.set").c_str());
    EXPECT_TRUE(Listed().empty());
}

TEST_F(ProbesTest, DiscoverHostFoldersRunsTheSearchesThenTheProbesInOrder)
{
    std::vector<std::string> expected;
    auto folder = [&](const char* name) {
        std::string path = tree.MakeDir(name);
        expected.push_back(Stored(path));
        return path;
    };
    // Written in reverse order of discovery.
    const std::string brushes = folder("Painter Brushes");
    const std::string painter = tree.MakeDir("Painter");
    tree.WriteFile("Painter\\painter.set", "head" + Entry(brushes.size(), brushes));
    SetString(HKEY_CLASSES_ROOT, "PainterFile\\shell\\open\\command", "", painter + "\\painter.exe %1");
    const std::string pi3 = folder("Pi3 Editor"); // has no plugin sub-folder
    SetString(HKEY_CLASSES_ROOT, "PI3.Image\\shell\\open\\command", "", "\"" + pi3 + "\\pi3.exe\" \"%1\"");
    tree.MakeDir("Fw\\Plug-Ins");
    folder("Fw\\Plug-Ins");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\fireworks.exe", "",
              tree / "Fw\\fireworks.exe");
    SetString(HKEY_LOCAL_MACHINE, "software\\xara\\XaraX\\1.0", "PlugIns", folder("Xara"));
    SetString(HKEY_LOCAL_MACHINE, "software\\jasc\\Paint Shop Pro\\8", "PlugIns", folder("Jasc"));
    SetString(HKEY_USERS, ".default\\software\\corel\\Paint\\9", "Directory3", folder("Corel"));
    SetString(HKEY_LOCAL_MACHINE, "software\\adobe\\Photoshop\\7.0\\Plug-Ins", "Path", folder("Adobe"));
    SetString(HKEY_CURRENT_USER, "software\\tarnwick\\Glimora", "PlugIns", folder("Maker") + "\\Tarnwick");
    std::reverse(expected.begin(), expected.end());

    char pathBuffer[kFolderTextSize];
    DiscoverHostFolders(pathBuffer);

    EXPECT_EQ(expected, Listed());
}

TEST_F(ProbesTest, DiscoverHostFoldersFindsNothingOnAnEmptyMachine)
{
    char pathBuffer[kFolderTextSize] = "untouched";
    DiscoverHostFolders(pathBuffer);
    EXPECT_TRUE(Listed().empty());
    EXPECT_STREQ("untouched", pathBuffer);
}

} // namespace
