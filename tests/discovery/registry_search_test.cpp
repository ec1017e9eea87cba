// The registry tree search, against the real registry functions in a
// private sandbox.
#include "host_folders.h"

#include "discovery/folder_lists.h"
#include "discovery/registry_search.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

using discovery_test::DiscoveryTest;
using discovery_test::HostFolderTree;
using discovery_test::Listed;
using discovery_test::Stored;

class RegistrySearchTest : public DiscoveryTest {
protected:
    // Writes a REG_SZ of exactly `bytes.size()` bytes with no terminating zero.
    // The byte after the data is non-zero, or the registry would store one
    // byte more.
    void SetUnterminatedString(HKEY root, const std::string& keyPath, const char* name, const std::string& bytes)
    {
        std::string storage = bytes + "Z";
        SetValue(root, keyPath, name, REG_SZ, storage.data(), static_cast<DWORD>(bytes.size()));
        DWORD type = 0;
        std::vector<unsigned char> stored;
        ASSERT_TRUE(GetValue(root, keyPath, name, &type, &stored));
        ASSERT_EQ(bytes.size(), stored.size()) << "the fixture value has a terminator";
    }

    // Creates a key below an open parent by a short relative name, for paths
    // that the ANSI calls cannot take in one piece.
    static bool CreateRelative(HKEY root, const std::string& parentPath, const std::string& name,
                               const char* valueName = nullptr, const std::string& data = "")
    {
        HKEY parent = nullptr;
        if (RegOpenKeyExA(root, parentPath.c_str(), 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS)
            return false;
        HKEY child = nullptr;
        LONG rc = RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
        RegCloseKey(parent);
        if (rc != ERROR_SUCCESS)
            return false;
        if (valueName)
            rc = RegSetValueExA(child, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>(data.size() + 1));
        RegCloseKey(child);
        return rc == ERROR_SUCCESS;
    }

    static void SearchMaker() { SearchRegistryTree("software", "tarnwick", ""); }
};

TEST_F(RegistrySearchTest, FolderTestDecidesWhichValuesAreHandedOn)
{
    const std::string folder = tree.MakeDir("Editor\\Plug-Ins");
    struct Case {
        const char* what;
        const char* vendor;
        const char* pattern;
        std::string subKey; // below software\<vendor>
        const char* valueName;
        DWORD type;
        std::string data;
        bool counts;
    } cases[] = {
        {"name holds plug, in the maker's key itself", "tarnwick", "", "", "PlugInPath", REG_SZ, folder, true},
        {"neither key path nor name holds plug", "tarnwick", "", "", "Path", REG_SZ, folder, false},
        {"key path holds plug", "tarnwick", "", "Plug-Ins", "Path", REG_SZ, folder, true},
        {"drive path in quotes", "tarnwick", "", "", "PlugIns", REG_SZ, "\"" + folder + "\"", true},
        {"network path", "tarnwick", "", "", "PlugIns", REG_SZ, "\\\\server\\share\\plug-ins", false},
        {"no drive", "tarnwick", "", "", "PlugIns", REG_SZ, "plug-ins", false},
        {"empty", "tarnwick", "", "", "PlugIns", REG_SZ, "", false},
        {"Directory2", "tarnwick", "", "", "Directory2", REG_SZ, folder, true},
        {"Directory4", "tarnwick", "", "", "Directory4", REG_SZ, folder, false},
        {"Directory4 under a plug key", "tarnwick", "", "PlugIns", "Directory4", REG_SZ, folder, true},
        {"REG_EXPAND_SZ", "tarnwick", "", "", "PlugIns", REG_EXPAND_SZ, folder, false},
        {"adobe vendor key itself", "adobe", "photoshop", "", "PlugIns", REG_SZ, folder, false},
        {"adobe, photoshop key", "adobe", "photoshop", "Photoshop\\7.0", "PluginPath", REG_SZ, folder, true},
        {"adobe, other program", "adobe", "photoshop", "Illustrator\\10", "PluginPath", REG_SZ, folder, false},
        {"xara, xarax key", "xara", "xarax", "XaraX\\1.0", "Directory1", REG_SZ, folder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFolderTables();
        RegDeleteTreeA(HKEY_CURRENT_USER, "software");
        std::string key = std::string("software\\") + c.vendor + (c.subKey.empty() ? "" : "\\" + c.subKey);
        SetString(HKEY_CURRENT_USER, key, c.valueName, c.data, c.type);

        SearchRegistryTree("software", c.vendor, c.pattern);

        EXPECT_EQ(c.counts ? std::vector<std::string>{Stored(folder)} : std::vector<std::string>{}, Listed());
    }
}

TEST_F(RegistrySearchTest, ValueNamePatternCountsAndTakesTheSuffix)
{
    const std::string editor = tree.MakeDir("Editor");
    const std::string plugins = tree.MakeDir("Editor\\Plug-Ins");
    SetString(HKEY_CURRENT_USER, "software\\corel\\Paint\\8", "InstallDir", editor + "\\");

    SearchRegistryTree("software", "corel", "paint", "installdir", "plug-ins");

    EXPECT_EQ(std::vector<std::string>{Stored(plugins)}, Listed());
}

TEST_F(RegistrySearchTest, WalksRootsInOrderAndEachTreeDepthFirst)
{
    const std::string f[] = {tree.MakeDir("F0"), tree.MakeDir("F1"), tree.MakeDir("F2"), tree.MakeDir("F3"),
                             tree.MakeDir("F4"), tree.MakeDir("F5")};
    // Written in an order unlike the walk's.
    SetString(HKEY_USERS, ".default\\software\\tarnwick", "PlugIns", f[4]);
    SetString(HKEY_USERS, "software\\tarnwick", "PlugIns", f[5]); // not the default user's hive
    SetString(HKEY_LOCAL_MACHINE, "software\\tarnwick\\x\\plug-ins", "Path", f[3]);
    SetString(HKEY_CURRENT_USER, "software\\tarnwick\\B", "Plug", f[2]);
    SetString(HKEY_CURRENT_USER, "software\\tarnwick\\A", "Plug", f[1]);
    SetString(HKEY_CURRENT_USER, "software\\tarnwick", "PlugIns", f[0]);

    SearchMaker();

    EXPECT_EQ((std::vector<std::string>{Stored(f[0]), Stored(f[1]), Stored(f[2]), Stored(f[3]), Stored(f[4])}),
              Listed());
    EXPECT_EQ(0u, valueEnumIndex);
}

TEST_F(RegistrySearchTest, AValueThatDoesNotFitEndsTheReadingOfItsKey)
{
    const std::string before = tree.MakeDir("Before");
    const std::string middle = tree.MakeDir("Middle");
    const std::string after = tree.MakeDir("After");
    const std::string child = tree.MakeDir("Child");
    // Each offender starts with an existing folder, so reading any part of it
    // as a path would list that folder.
    const std::string prefix = middle + "\\";
    struct Case {
        const char* what;
        std::string name;
        std::string data;
        bool unterminated;
        bool fits;
    } cases[] = {
        {"255 characters and the zero: fits", "b_plug", prefix + std::string(255 - prefix.size(), 'x'), false, true},
        {"300 characters", "b_plug", prefix + std::string(300 - prefix.size(), 'x'), false, false},
        {"256 bytes without a zero", "b_plug", prefix + std::string(256 - prefix.size(), 'x'), true, false},
        {"name of 300 characters", std::string(294, 'b') + "_plug", middle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFolderTables();
        RegDeleteTreeA(HKEY_CURRENT_USER, "software");
        // Values are enumerated in name order (Wine) or in creation order.
        SetString(HKEY_CURRENT_USER, "software\\tarnwick", "a_plug", before);
        if (c.unterminated)
            SetUnterminatedString(HKEY_CURRENT_USER, "software\\tarnwick", c.name.c_str(), c.data);
        else
            SetString(HKEY_CURRENT_USER, "software\\tarnwick", c.name.c_str(), c.data);
        SetString(HKEY_CURRENT_USER, "software\\tarnwick", "c_plug", after);
        SetString(HKEY_CURRENT_USER, "software\\tarnwick\\d", "plug", child);

        SearchMaker();

        std::vector<std::string> expected = {Stored(before)};
        if (c.fits) {
            expected.push_back(Stored(middle));
            expected.push_back(Stored(after));
        }
        expected.push_back(Stored(child));
        EXPECT_EQ(expected, Listed());
        EXPECT_EQ(0u, valueEnumIndex);
    }
}

TEST_F(RegistrySearchTest, EnumNextValueNeverWritesPastItsBuffers)
{
    const std::string key = "software\\tarnwick";
    DWORD number = 5;
    SetValue(HKEY_CURRENT_USER, key, "a", REG_DWORD, &number, sizeof number);
    SetUnterminatedString(HKEY_CURRENT_USER, key, "b", "C:\\ab");
    const std::string exact(255, 'c');
    SetString(HKEY_CURRENT_USER, key, "c", exact);
    SetUnterminatedString(HKEY_CURRENT_USER, key, "d", std::string(256, 'd'));

    char name[kRegistryNameSize + 32];
    char data[kFolderTextSize];
    auto next = [&]() {
        memset(name, 0xCC, sizeof name);
        memset(data, 0xCC, sizeof data);
        return EnumNextValue(HKEY_CURRENT_USER, key.c_str(), name, data);
    };
    auto tailUntouched = [&]() {
        for (size_t i = kRegistryDataSize; i < sizeof data; ++i)
            if (static_cast<unsigned char>(data[i]) != 0xCC)
                return false;
        for (size_t i = kRegistryNameSize; i < sizeof name; ++i)
            if (static_cast<unsigned char>(name[i]) != 0xCC)
                return false;
        return true;
    };

    valueEnumIndex = 0;
    ASSERT_EQ(ERROR_SUCCESS, next());
    EXPECT_STREQ("a", name);
    EXPECT_STREQ("", data) << "not a string";
    ASSERT_EQ(ERROR_SUCCESS, next());
    EXPECT_STREQ("b", name);
    EXPECT_STREQ("C:\\ab", data);
    ASSERT_EQ(ERROR_SUCCESS, next());
    EXPECT_EQ(exact, std::string(data));
    EXPECT_EQ(3u, valueEnumIndex);
    EXPECT_EQ(ERROR_MORE_DATA, next());
    EXPECT_STREQ("", data);
    EXPECT_TRUE(tailUntouched());
    EXPECT_EQ(0u, valueEnumIndex);

    valueEnumIndex = 4;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, next());
    EXPECT_EQ(0u, valueEnumIndex);
    valueEnumIndex = 2;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, EnumNextValue(HKEY_CURRENT_USER, "software\\missing", name, data));
    EXPECT_EQ(0u, valueEnumIndex);
}

TEST(RegistryWalkStackTest, PushRefusesTheTwentiethLevelAndTooLongAPath)
{
    RegistryWalkStack stack;
    char path[kFolderTextSize + 32];
    memset(path, 0xCC, sizeof path);
    lstrcpyA(path, "software\\tarnwick");
    int32_t index = 0;
    for (int level = 0; level < 19; ++level) {
        SCOPED_TRACE(level);
        index = level + 3;
        ASSERT_TRUE(PushLevel(stack, path, "k", index));
        EXPECT_EQ(0, index);
    }
    const std::string deepest = path;
    index = 9;
    EXPECT_FALSE(PushLevel(stack, path, "k", index));
    EXPECT_EQ(9, index);
    EXPECT_EQ(deepest, std::string(path));
    EXPECT_EQ(18, stack.top);

    for (int level = 18; level >= 0; --level)
        EXPECT_EQ(level + 3, PopLevel(stack, path));
    EXPECT_STREQ("software\\tarnwick", path);
    EXPECT_EQ(-1, PopLevel(stack, path));
    EXPECT_STREQ("software\\tarnwick", path);

    // 17 + 1 + 381 = 399 characters fit; one more does not.
    const std::string fits(381, 'n');
    const std::string tooLong(382, 'n');
    index = 4;
    EXPECT_FALSE(PushLevel(stack, path, tooLong.c_str(), index));
    EXPECT_EQ(4, index);
    EXPECT_EQ(-1, stack.top);
    EXPECT_STREQ("software\\tarnwick", path);
    ASSERT_TRUE(PushLevel(stack, path, fits.c_str(), index));
    EXPECT_EQ(399u, strlen(path));
    for (size_t i = kFolderTextSize; i < sizeof path; ++i)
        ASSERT_EQ(0xCC, static_cast<unsigned char>(path[i])) << i;
}

TEST_F(RegistrySearchTest, TheTwentiethLevelIsSkippedAndTheWalkGoesOn)
{
    const std::string deepest = tree.MakeDir("Level19");
    const std::string tooDeep = tree.MakeDir("Level20");
    const std::string sibling = tree.MakeDir("Sibling");
    std::string key = "software\\tarnwick";
    for (int depth = 1; depth <= 21; ++depth) {
        key += "\\L";
        if (depth == 19)
            SetString(HKEY_CURRENT_USER, key, "plug", deepest);
        if (depth == 20)
            SetString(HKEY_CURRENT_USER, key, "plug", tooDeep);
    }
    CreateKey(HKEY_CURRENT_USER, key);
    SetString(HKEY_CURRENT_USER, "software\\tarnwick\\M", "plug", sibling);

    SearchMaker();

    EXPECT_EQ((std::vector<std::string>{Stored(deepest), Stored(sibling)}), Listed());
}

TEST_F(RegistrySearchTest, KeysBeyondThePathLimitAreSkippedAndTheWalkGoesOn)
{
    const std::string middleFolder = tree.MakeDir("Middle");
    const std::string lastFolder = tree.MakeDir("Last");
    const std::string nextFolder = tree.MakeDir("Next");
    const std::string parent = "software\\tarnwick\\" + std::string(230, 'p'); // 248 characters
    CreateKey(HKEY_CURRENT_USER, parent);
    // 449 characters: never entered.
    ASSERT_TRUE(CreateRelative(HKEY_CURRENT_USER, parent, std::string(200, 'a'), "plug", nextFolder));
    // 349 characters: entered, but under Wine the ANSI calls cannot open a
    // path longer than 260 characters (error 234), so it yields nothing there.
    const std::string middle = parent + "\\" + std::string(100, 'b');
    ASSERT_TRUE(CreateRelative(HKEY_CURRENT_USER, parent, std::string(100, 'b'), "plug", middleFolder));
    ASSERT_TRUE(CreateRelative(HKEY_CURRENT_USER, parent, "c", "plug", lastFolder));
    SetString(HKEY_CURRENT_USER, "software\\tarnwick\\q", "plug", nextFolder);

    SearchMaker();

    std::vector<std::string> expected;
    HKEY probe = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, middle.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        expected.push_back(Stored(middleFolder));
    }
    expected.push_back(Stored(lastFolder));
    expected.push_back(Stored(nextFolder));
    EXPECT_EQ(expected, Listed());
}

TEST_F(RegistrySearchTest, ASubKeyWhoseNameDoesNotFitIsSkipped)
{
    const std::string folder = tree.MakeDir("Sibling");
    CreateKey(HKEY_CURRENT_USER, "software\\tarnwick");
    if (!CreateRelative(HKEY_CURRENT_USER, "software\\tarnwick", std::string(256, 'a')))
        GTEST_SKIP() << "this registry refuses key names of 256 characters";
    SetString(HKEY_CURRENT_USER, "software\\tarnwick\\b", "plug", folder);

    SearchMaker();

    EXPECT_EQ(std::vector<std::string>{Stored(folder)}, Listed());
}

} // namespace
