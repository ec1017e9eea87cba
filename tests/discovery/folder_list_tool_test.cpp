// End to end: folder-list.exe against fixtures for all eight sources in the
// test bed prefix's real registry (removed again afterwards) and real folders.
#include "child_process.h"
#include "host_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using discovery_test::HostFolderTree;

// How the tool prints an existing ASCII folder (before the maker folder).
std::string Stored(const std::string& folder)
{
    return tarn_test::Narrow(discovery_test::Stored(tarn_test::Widen(folder)));
}

// Writes string values into the real registry and removes, at the end, every
// key it had to create (and every value it wrote into a key that existed).
class RealRegistryWrites {
public:
    RealRegistryWrites() = default;
    RealRegistryWrites(const RealRegistryWrites&) = delete;
    RealRegistryWrites& operator=(const RealRegistryWrites&) = delete;
    ~RealRegistryWrites()
    {
        for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(it->root, it->path.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, it->name.c_str());
                RegCloseKey(key);
            }
        }
        for (auto it = createdKeys_.rbegin(); it != createdKeys_.rend(); ++it)
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(it->root, it->path.c_str())) << it->path;
    }

    void SetString(HKEY root, const std::string& path, const char* name, const std::string& data)
    {
        std::string sofar;
        bool created = false;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string::npos)
                end = path.size();
            sofar = path.substr(0, end);
            HKEY key = nullptr;
            DWORD disposition = 0;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, sofar.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                     &key, &disposition))
                << sofar;
            RegCloseKey(key);
            if (disposition == REG_CREATED_NEW_KEY && !created) {
                createdKeys_.push_back({root, sofar, ""});
                created = true;
            }
            start = end + 1;
        }
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, &key));
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                                static_cast<DWORD>(data.size() + 1)));
        RegCloseKey(key);
        if (!created)
            values_.push_back({root, path, name});
    }

private:
    struct Written {
        HKEY root;
        std::string path;
        std::string name;
    };
    std::vector<Written> createdKeys_;
    std::vector<Written> values_;
};

std::string RunFolderList()
{
    tarn_test::ChildProcess tool;
    const std::string program = tarn_test::SiblingProgram("folder-list.exe");
    EXPECT_TRUE(tool.Start("\"" + program + "\"", true)) << program;
    DWORD exitCode = 0xDEADBEEF;
    EXPECT_TRUE(tool.Wait(30000, &exitCode)) << "folder-list.exe did not end";
    EXPECT_EQ(0u, exitCode);
    return tool.output();
}

// The list's end: the browse entry and the language, both as the installer
// would choose them here (the test bed's user speaks English).
const char kListEnd[] = "******** BROWSE ********\nLanguage: English (en)\n";

bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// After each folder: its editor's machine type and the evidence. This test
// runs with administrator rights, where no program is read: a folder from the
// machine's keys was found in the 32-bit view of 64-bit Windows; nothing is
// known of any other but the machine type of this Windows.
std::string Native()
{
    return std::string(RunsUnderWow64() ? "\tx64" : "\tx86") + "\tthis Windows' own machine type\n";
}
std::string MachineKeys() { return RunsUnderWow64() ? "\tx86\tregistry 32-bit view\n" : Native(); }

std::string Settings(const std::string& path)
{
    return std::string("PSET\x01\x80", 6) + static_cast<char>(path.size()) + path + std::string(1, '\0') + "tail";
}

TEST(FolderListToolTest, PrintsOnlyTheBrowseEntryWhenNothingIsFound)
{
    EXPECT_EQ(kListEnd, RunFolderList());
}

TEST(FolderListToolTest, PrintsEveryFoundFolderInDiscoveryOrderThenTheBrowseEntry)
{
    HostFolderTree tree;
    const std::string maker = tree.MakeDir("Maker Editor\\Plug-Ins");
    const std::string adobe = tree.MakeDir("Adobe PS\\Plug-ins");
    const std::string corel = tree.MakeDir("Corel Paint");
    const std::string jasc = tree.MakeDir("vizuzu studio\\plug-ins");
    const std::string xara = tree.MakeDir("XaraX\\Plug-Ins");
    const std::string fireworks = tree.MakeDir("Fireworks\\Plug-Ins");
    const std::string pi3 = tree.MakeDir("PI3\\Plugin");
    const std::string brushes = tree.MakeDir("Painter\\Brush Plugins");
    tree.WriteFile("Painter\\painter.set", Settings(brushes));
    {
        RealRegistryWrites registry;
        registry.SetString(HKEY_CURRENT_USER, "Software\\Tarnwick\\Glimora", "PlugInFolder", maker + "\\Tarnwick");
        registry.SetString(HKEY_LOCAL_MACHINE, "Software\\Adobe\\Photoshop\\7.0", "PluginPath", "\"" + adobe + "\"");
        registry.SetString(HKEY_USERS, ".DEFAULT\\Software\\Corel\\Paint\\9", "Directory2", corel);
        registry.SetString(HKEY_CURRENT_USER, "Software\\Jasc\\Paint Shop Pro\\8", "PlugIns", jasc);
        registry.SetString(HKEY_LOCAL_MACHINE, "Software\\Xara\\XaraX\\1.0\\Plug-ins", "Path", xara);
        registry.SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\fireworks.exe",
                           "", tree / "Fireworks\\fireworks.exe");
        registry.SetString(HKEY_CLASSES_ROOT, "PI3.Image\\shell\\open\\command", "",
                           "\"" + (tree / "PI3\\pi3.exe") + "\" \"%1\"");
        registry.SetString(HKEY_CLASSES_ROOT, "PainterFile\\shell\\open\\command", "",
                           (tree / "Painter\\painter.exe") + " %1");
        ASSERT_FALSE(::testing::Test::HasFailure());

        // Wine keeps one App Paths key for both views: found in both, the
        // folder tells nothing by its view.
        const std::string expected = Stored(maker) + "Tarnwick\\" + Native() + Stored(adobe) + "Tarnwick\\" +
                                     MachineKeys() + Stored(corel) + "Tarnwick\\" + Native() + Stored(jasc) +
                                     Native() + Stored(xara) + "Tarnwick\\" + MachineKeys() + Stored(fireworks) +
                                     "Tarnwick\\" + Native() + Stored(pi3) + "Tarnwick\\" + Native() +
                                     Stored(brushes) + "Tarnwick\\" + Native() + kListEnd;
        EXPECT_EQ(expected, RunFolderList());
    }
    EXPECT_EQ(kListEnd, RunFolderList()) << "fixtures left in the registry";
}

TEST(FolderListToolTest, PrintsFolderNamesInAnyScriptAsUtf8)
{
    HostFolderTree tree;
    const std::wstring name = L"\u041f\u043b\u0430\u0433\u0438\u043d\u044b \u8868\u30bd \U0001F3A8";
    const std::wstring folder = tree.MakeDir(name + L"\\Plug-Ins");
    {
        tarn_test::RealRegistryKeys registry;
        ASSERT_TRUE(registry.SetString(HKEY_CURRENT_USER, 0, L"Software\\Tarnwick\\Unicode", L"PlugIns", folder));
        const std::string expected = Stored(tree.path()) +
                                     "\xd0\x9f\xd0\xbb\xd0\xb0\xd0\xb3\xd0\xb8\xd0\xbd\xd1\x8b "
                                     "\xe8\xa1\xa8\xe3\x82\xbd \xf0\x9f\x8e\xa8\\Plug-Ins\\Tarnwick\\" +
                                     Native() + kListEnd;
        EXPECT_EQ(expected, RunFolderList());
    }
    EXPECT_EQ(kListEnd, RunFolderList()) << "fixtures left in the registry";
}

} // namespace
