// The registry tree search, against the real registry functions in a
// private sandbox.
#include "host_folders.h"
#include "reference_walk.h"

#include "discovery/folder_lists.h"
#include "discovery/registry_search.h"

#include <gtest/gtest.h>

#include "iat_patch.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using discovery_test::DiscoveryTest;
using discovery_test::HostFolderTree;
using discovery_test::Listed;
using discovery_test::Stored;

// Adds to the discovery fixture helpers that write awkward registry data. Its Search checks the
// present walk against the reference walk before the real search fills the folder tables.
class RegistrySearchTest : public DiscoveryTest {
protected:
    // Writes a REG_SZ of exactly `text.size()` characters with no terminating
    // zero. The character after the data is non-zero, or the registry would
    // store a terminator.
    void SetUnterminatedString(HKEY root, const std::wstring& keyPath, const wchar_t* name, const std::wstring& text)
    {
        std::wstring storage = text + L"Z";
        SetValue(root, keyPath, name, REG_SZ, storage.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
        DWORD type = 0;
        std::vector<unsigned char> stored;
        ASSERT_TRUE(GetValue(root, keyPath, name, &type, &stored));
        ASSERT_EQ(text.size() * sizeof(wchar_t), stored.size()) << "the fixture value has a terminator";
    }

    // Creates a key below an open parent by a short relative name, for paths
    // that the ANSI calls cannot take in one piece.
    static bool CreateRelative(HKEY root, const std::wstring& parentPath, const std::wstring& name,
                               const wchar_t* valueName = nullptr, const std::wstring& data = L"")
    {
        HKEY parent = nullptr;
        // The parent is opened by its path and the child is created from that handle, so the
        // create call only has to take the child's own name.
        if (RegOpenKeyExW(root, parentPath.c_str(), 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS)
            return false;
        HKEY child = nullptr;
        LONG rc = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
        // The parent handle is released before rc is checked, on success and failure alike.
        RegCloseKey(parent);
        if (rc != ERROR_SUCCESS)
            return false;
        if (valueName)
            rc = RegSetValueExW(child, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(child);
        // Without a value name, rc is still the result of creating the key.
        return rc == ERROR_SUCCESS;
    }

    // Every search in these tests runs the walk of today and the reference
    // walk first and expects the same values from both.
    static void Search(const wchar_t* software, const wchar_t* vendor, const wchar_t* keyPathPattern,
                       const wchar_t* valueNamePattern = nullptr, const wchar_t* suffix = nullptr)
    {
        // WalkBoth runs both walks with CollectFound over HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
        // its 64-bit view where present, and the default user below HKEY_USERS. What Listed shows
        // afterwards comes from SearchRegistryTree.
        const discovery_test::WalkResults walks =
            discovery_test::WalkBoth(software, vendor, keyPathPattern, valueNamePattern, suffix);
        EXPECT_EQ(walks.reference, walks.current) << "the walk differs from the reference walk";
        SearchRegistryTree(software, vendor, keyPathPattern, valueNamePattern, suffix);
    }

    // Searches the maker's tree with an empty key-path pattern and no value-name pattern or
    // suffix.
    static void SearchMaker() { Search(L"software", L"tarnwick", L""); }

    static DWORD WINAPI SearchMakerThread(void*)
    {
        SearchMaker();
        return 0;
    }

    // Runs SearchMaker on a thread and waits at most a minute. A walk that
    // does not end cannot be stopped safely: the test program is ended then.
    static void SearchMakerWithinAMinute()
    {
        HANDLE thread = CreateThread(nullptr, 0, SearchMakerThread, nullptr, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        // Any result other than WAIT_OBJECT_0 after 60000 milliseconds, a timeout included, ends
        // the run.
        if (WaitForSingleObject(thread, 60000) != WAIT_OBJECT_0) {
            fprintf(stderr, "FAILED: the registry search below software\\tarnwick did not end within a minute\n");
            fflush(stderr);
            // TerminateProcess on the current process does not return, so the thread handle is
            // closed only when the thread has ended.
            TerminateProcess(GetCurrentProcess(), 3);
        }
        CloseHandle(thread);
    }
};

TEST_F(RegistrySearchTest, FolderTestDecidesWhichValuesAreHandedOn)
{
    // Each case writes one value below software\<vendor> and searches that vendor, so counts
    // decides whether exactly this folder, or nothing, is listed.
    const std::wstring folder = tree.MakeDir(L"Editor\\Plug-Ins");
    struct Case {
        const wchar_t* what;
        const wchar_t* vendor;
        const wchar_t* pattern;
        std::wstring subKey; // below software\<vendor>
        const wchar_t* valueName;
        DWORD type;
        std::wstring data;
        bool counts;
    } cases[] = {
        {L"name holds plug, in the maker's key itself", L"tarnwick", L"", L"", L"PlugInPath", REG_SZ, folder, true},
        {L"neither key path nor name holds plug", L"tarnwick", L"", L"", L"Path", REG_SZ, folder, false},
        {L"key path holds plug", L"tarnwick", L"", L"Plug-Ins", L"Path", REG_SZ, folder, true},
        {L"drive path in quotes", L"tarnwick", L"", L"", L"PlugIns", REG_SZ, L"\"" + folder + L"\"", true},
        {L"network path", L"tarnwick", L"", L"", L"PlugIns", REG_SZ, L"\\\\server\\share\\plug-ins", false},
        {L"no drive", L"tarnwick", L"", L"", L"PlugIns", REG_SZ, L"plug-ins", false},
        {L"empty", L"tarnwick", L"", L"", L"PlugIns", REG_SZ, L"", false},
        {L"Directory2", L"tarnwick", L"", L"", L"Directory2", REG_SZ, folder, true},
        {L"Directory4", L"tarnwick", L"", L"", L"Directory4", REG_SZ, folder, false},
        {L"Directory4 under a plug key", L"tarnwick", L"", L"PlugIns", L"Directory4", REG_SZ, folder, true},
        {L"REG_EXPAND_SZ", L"tarnwick", L"", L"", L"PlugIns", REG_EXPAND_SZ, folder, false},
        {L"adobe vendor key itself", L"adobe", L"photoshop", L"", L"PlugIns", REG_SZ, folder, false},
        {L"adobe, photoshop key", L"adobe", L"photoshop", L"Photoshop\\7.0", L"PluginPath", REG_SZ, folder, true},
        {L"adobe, other program", L"adobe", L"photoshop", L"Illustrator\\10", L"PluginPath", REG_SZ, folder, false},
        {L"xara, xarax key", L"xara", L"xarax", L"XaraX\\1.0", L"Directory1", REG_SZ, folder, true},
    };
    // The cases show the rules. A value counts when its key path or its name holds plug in any
    // letter case, and its data is a REG_SZ drive path, quoted or not. Directory2 counts in the
    // maker's key itself, while Directory4 counts only under a plug key. With a pattern such as
    // photoshop, only keys whose path holds it count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFolderTables();
        // Deleting all of software under HKEY_CURRENT_USER clears the previous case's value, which
        // may sit under another vendor.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"software");
        // For example, adobe with Photoshop\7.0 gives software\adobe\Photoshop\7.0. An empty
        // subKey writes into the vendor key itself.
        std::wstring key = std::wstring(L"software\\") + c.vendor + (c.subKey.empty() ? L"" : L"\\" + c.subKey);
        SetString(HKEY_CURRENT_USER, key, c.valueName, c.data, c.type);

        Search(L"software", c.vendor, c.pattern);

        EXPECT_EQ(c.counts ? std::vector<std::wstring>{Stored(folder)} : std::vector<std::wstring>{}, Listed());
    }
}

TEST_F(RegistrySearchTest, ValueNamePatternCountsAndTakesTheSuffix)
{
    const std::wstring editor = tree.MakeDir(L"Editor");
    const std::wstring plugins = tree.MakeDir(L"Editor\\Plug-Ins");
    SetString(HKEY_CURRENT_USER, L"software\\corel\\Paint\\8", L"InstallDir", editor + L"\\");

    // The value is found by its name, InstallDir against installdir, and the suffix is joined to
    // its data. The listed folder is therefore Editor\Plug-Ins, not Editor.
    Search(L"software", L"corel", L"paint", L"installdir", L"plug-ins");

    EXPECT_EQ(std::vector<std::wstring>{Stored(plugins)}, Listed());
}

TEST_F(RegistrySearchTest, WalksRootsInOrderAndEachTreeDepthFirst)
{
    // Of the six folders, f[5] is written where the search must not look.
    const std::wstring f[] = {tree.MakeDir(L"F0"), tree.MakeDir(L"F1"), tree.MakeDir(L"F2"), tree.MakeDir(L"F3"),
                             tree.MakeDir(L"F4"), tree.MakeDir(L"F5")};
    // Written in an order unlike the walk's.
    SetString(HKEY_USERS, L".default\\software\\tarnwick", L"PlugIns", f[4]);
    SetString(HKEY_USERS, L"software\\tarnwick", L"PlugIns", f[5]); // not the default user's hive
    SetString(HKEY_LOCAL_MACHINE, L"software\\tarnwick\\x\\plug-ins", L"Path", f[3]);
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\B", L"Plug", f[2]);
    // A is written after B yet is expected first, and the vendor key's own value, written last,
    // comes before both. Each key's values come before its subkeys, and the subkeys follow the
    // registry's name order.
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\A", L"Plug", f[1]);
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick", L"PlugIns", f[0]);

    SearchMaker();

    EXPECT_EQ((std::vector<std::wstring>{Stored(f[0]), Stored(f[1]), Stored(f[2]), Stored(f[3]), Stored(f[4])}),
              Listed());
    // The shared value index is back at zero when the search ends.
    EXPECT_EQ(0u, valueEnumIndex);
}

// Every value name the walk reads, in order.
std::vector<std::wstring> valuesRead;
// A plain function pointer cannot carry state, so the replacement reaches the patch's original
// through this global. It is set only while the patched search runs.
tarn_test::IatPatch* enumValuePatch = nullptr;

LONG WINAPI RecordingEnumValue(HKEY key, DWORD index, wchar_t* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                               BYTE* data, DWORD* dataSize)
{
    const LONG result = enumValuePatch->original<decltype(&RegEnumValueW)>()(key, index, name, nameSize, reserved,
                                                                            type, data, dataSize);
    // A failed call is recorded as its code in angle brackets, for example <259> for
    // ERROR_NO_MORE_ITEMS, so failing reads show up in the list too.
    valuesRead.push_back(result == ERROR_SUCCESS ? std::wstring(name) : L"<" + std::to_wstring(result) + L">");
    return result;
}

// The values of a key whose path lacks the vendor's pattern can name no
// folder, so they are not even read: most keys below a vendor are such keys.
TEST_F(RegistrySearchTest, ValuesAreReadOnlyInKeysWhosePathHasThePattern)
{
    const std::wstring folder = tree.MakeDir(L"Editor");
    SetString(HKEY_CURRENT_USER, L"software\\corel\\Paint\\8", L"PluginDir", folder);
    SetString(HKEY_CURRENT_USER, L"software\\corel\\Paint\\8", L"Language", L"en");
    SetString(HKEY_CURRENT_USER, L"software\\corel\\Draw", L"Language", L"de");
    SetString(HKEY_CURRENT_USER, L"software\\corel\\Draw", L"PluginDir", folder);
    SetString(HKEY_CURRENT_USER, L"software\\corel", L"Version", L"8");

    tarn_test::IatPatch patch("advapi32.dll", "RegEnumValueW", reinterpret_cast<const void*>(&RecordingEnumValue));
    ASSERT_TRUE(patch.installed());
    // The pointer is set only after the patch is installed, and it is cleared right after the
    // search, before the patch object goes out of scope.
    enumValuePatch = &patch;
    valuesRead.clear();
    SearchRegistryTree(L"software", L"corel", L"paint", nullptr, nullptr);
    enumValuePatch = nullptr;

    // Sorted by name: Wine enumerates values in that order.
    std::vector<std::wstring> read = valuesRead;
    std::sort(read.begin(), read.end());
    // Only the two values of Paint\8 appear, each once, and no failed read is recorded. So the
    // values of Draw and of the vendor key are never enumerated, and the enumeration of Paint\8
    // ends without a call that fails.
    EXPECT_EQ((std::vector<std::wstring>{L"Language", L"PluginDir"}), read);
    EXPECT_EQ(std::vector<std::wstring>{Stored(folder)}, Listed());
}

TEST_F(RegistrySearchTest, AValueThatDoesNotFitEndsTheReadingOfItsKey)
{
    const std::wstring before = tree.MakeDir(L"Before");
    const std::wstring middle = tree.MakeDir(L"Middle");
    const std::wstring after = tree.MakeDir(L"After");
    const std::wstring child = tree.MakeDir(L"Child");
    // Each offender starts with an existing folder, so reading any part of it
    // as a path would list that folder.
    const std::wstring prefix = middle + L"\\";
    // The data lengths are exact: prefix plus 255 - prefix.size() x characters gives 255. The long
    // name is 294 b characters followed by _plug.
    struct Case {
        const wchar_t* what;
        std::wstring name;
        std::wstring data;
        bool unterminated;
        bool fits;
    } cases[] = {
        {L"255 characters and the zero: fits", L"b_plug", prefix + std::wstring(255 - prefix.size(), L'x'), false, true},
        {L"300 characters", L"b_plug", prefix + std::wstring(300 - prefix.size(), L'x'), false, false},
        {L"256 characters without a zero", L"b_plug", prefix + std::wstring(256 - prefix.size(), L'x'), true, false},
        {L"name of 300 characters", std::wstring(294, L'b') + L"_plug", middle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFolderTables();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"software");
        // Values are enumerated in name order (Wine) or in creation order.
        SetString(HKEY_CURRENT_USER, L"software\\tarnwick", L"a_plug", before);
        if (c.unterminated)
            SetUnterminatedString(HKEY_CURRENT_USER, L"software\\tarnwick", c.name.c_str(), c.data);
        else
            SetString(HKEY_CURRENT_USER, L"software\\tarnwick", c.name.c_str(), c.data);
        SetString(HKEY_CURRENT_USER, L"software\\tarnwick", L"c_plug", after);
        // Child sits in a subkey, so it shows that the walk goes on below the key whose reading
        // was ended.
        SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\d", L"plug", child);

        SearchMaker();

        // Before is always read, being first in both orders. Middle is the existing folder at the
        // start of the offending data, and it is listed, together with After, only when the value
        // fits.
        std::vector<std::wstring> expected = {Stored(before)};
        if (c.fits) {
            expected.push_back(Stored(middle));
            expected.push_back(Stored(after));
        }
        expected.push_back(Stored(child));
        EXPECT_EQ(expected, Listed());
        // The shared index is reset even when a value ended the key early.
        EXPECT_EQ(0u, valueEnumIndex);
    }
}

TEST_F(RegistrySearchTest, EnumNextValueNeverWritesPastItsBuffers)
{
    const std::wstring key = L"software\\tarnwick";
    DWORD number = 5;
    SetValue(HKEY_CURRENT_USER, key, L"a", REG_DWORD, &number, sizeof number);
    SetUnterminatedString(HKEY_CURRENT_USER, key, L"b", L"C:\\ab");
    const std::wstring exact(255, L'c');
    SetString(HKEY_CURRENT_USER, key, L"c", exact);
    SetUnterminatedString(HKEY_CURRENT_USER, key, L"d", std::wstring(256, L'd'));

    // The name buffer has 32 characters beyond kRegistryNameSize. tailUntouched checks the data
    // from kRegistryDataSize and the name from kRegistryNameSize, so neither may be written past
    // those sizes.
    wchar_t name[kRegistryNameSize + 32];
    wchar_t data[kFolderTextSize];
    auto next = [&]() {
        memset(name, 0xCC, sizeof name);
        memset(data, 0xCC, sizeof data);
        return EnumNextValue(HKEY_CURRENT_USER, key.c_str(), name, data);
    };
    auto tailUntouched = [&]() {
        for (size_t i = kRegistryDataSize; i < sizeof data / sizeof data[0]; ++i)
            if (data[i] != 0xCCCC)
                return false;
        for (size_t i = kRegistryNameSize; i < sizeof name / sizeof name[0]; ++i)
            if (name[i] != 0xCCCC)
                return false;
        return true;
    };

    // The four values a, b, c and d come in that order whether the registry enumerates by name or
    // by creation.
    valueEnumIndex = 0;
    ASSERT_EQ(ERROR_SUCCESS, next());
    EXPECT_STREQ(L"a", name);
    EXPECT_STREQ(L"", data) << "not a string";
    ASSERT_EQ(ERROR_SUCCESS, next());
    EXPECT_STREQ(L"b", name);
    // The five unterminated characters come back as a terminated string.
    EXPECT_STREQ(L"C:\\ab", data);
    ASSERT_EQ(ERROR_SUCCESS, next());
    EXPECT_EQ(exact, std::wstring(data));
    // After three successful reads the index stands at 3, the next value to read.
    EXPECT_EQ(3u, valueEnumIndex);
    // 256 unterminated characters do not fit. The result is ERROR_MORE_DATA, an empty data string
    // and the index back at 0.
    EXPECT_EQ(ERROR_MORE_DATA, next());
    EXPECT_STREQ(L"", data);
    EXPECT_TRUE(tailUntouched());
    EXPECT_EQ(0u, valueEnumIndex);

    // Starting past the last value gives ERROR_NO_MORE_ITEMS, and a key that does not exist gives
    // ERROR_FILE_NOT_FOUND. Both reset the index to 0.
    valueEnumIndex = 4;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, next());
    EXPECT_EQ(0u, valueEnumIndex);
    valueEnumIndex = 2;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, EnumNextValue(HKEY_CURRENT_USER, L"software\\missing", name, data));
    EXPECT_EQ(0u, valueEnumIndex);
}

TEST(RegistryWalkStackTest, PushRefusesTheTwentiethLevelAndTooLongAPath)
{
    RegistryWalkStack stack;
    wchar_t path[kFolderTextSize + 32];
    // path has 32 spare characters after kFolderTextSize, each reading 0xCCCC.
    memset(path, 0xCC, sizeof path);
    lstrcpyW(path, L"software\\tarnwick");
    int32_t index = 0;
    // Nineteen pushes succeed. Each keeps the caller's index, here level + 3, and sets it to 0 for
    // the new level.
    for (int level = 0; level < 19; ++level) {
        SCOPED_TRACE(level);
        index = level + 3;
        ASSERT_TRUE(PushLevel(stack, path, L"k", index));
        EXPECT_EQ(0, index);
    }
    const std::wstring deepest = path;
    index = 9;
    // The twentieth push is refused and changes nothing: index, path and top, which stays at 18
    // for nineteen levels.
    EXPECT_FALSE(PushLevel(stack, path, L"k", index));
    EXPECT_EQ(9, index);
    EXPECT_EQ(deepest, std::wstring(path));
    EXPECT_EQ(18, stack.top);

    // Pops return the saved indices in reverse order and take the path back to the vendor key. A
    // pop on the empty stack returns -1 and leaves the path alone.
    for (int level = 18; level >= 0; --level)
        EXPECT_EQ(level + 3, PopLevel(stack, path));
    EXPECT_STREQ(L"software\\tarnwick", path);
    EXPECT_EQ(-1, PopLevel(stack, path));
    EXPECT_STREQ(L"software\\tarnwick", path);

    // 17 + 1 + 381 = 399 characters fit; one more does not.
    const std::wstring fits(381, L'n');
    const std::wstring tooLong(382, L'n');
    index = 4;
    EXPECT_FALSE(PushLevel(stack, path, tooLong.c_str(), index));
    EXPECT_EQ(4, index);
    EXPECT_EQ(-1, stack.top);
    EXPECT_STREQ(L"software\\tarnwick", path);
    ASSERT_TRUE(PushLevel(stack, path, fits.c_str(), index));
    EXPECT_EQ(399u, wcslen(path));
    // The 399 characters and their zero fill kFolderTextSize places exactly, and the spare
    // characters after them stay at their fill value.
    for (size_t i = kFolderTextSize; i < sizeof path / sizeof path[0]; ++i)
        ASSERT_EQ(0xCCCC, path[i]) << i;
}

TEST_F(RegistrySearchTest, TheTwentiethLevelIsSkippedAndTheWalkGoesOn)
{
    const std::wstring deepest = tree.MakeDir(L"Level19");
    const std::wstring tooDeep = tree.MakeDir(L"Level20");
    const std::wstring sibling = tree.MakeDir(L"Sibling");
    std::wstring key = L"software\\tarnwick";
    // Keys named L are nested 21 deep below the vendor key. The values sit at depths 19 and 20,
    // and CreateKey adds the 21st.
    for (int depth = 1; depth <= 21; ++depth) {
        key += L"\\L";
        if (depth == 19)
            SetString(HKEY_CURRENT_USER, key, L"plug", deepest);
        if (depth == 20)
            SetString(HKEY_CURRENT_USER, key, L"plug", tooDeep);
    }
    CreateKey(HKEY_CURRENT_USER, key);
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\M", L"plug", sibling);

    // Depth 19 is the deepest key the nineteen pushes reach, so its value is listed. Depth 20 is
    // not entered, but the sibling M still is.
    SearchMaker();

    EXPECT_EQ((std::vector<std::wstring>{Stored(deepest), Stored(sibling)}), Listed());
}

TEST_F(RegistrySearchTest, KeysBeyondThePathLimitAreSkippedAndTheWalkGoesOn)
{
    const std::wstring middleFolder = tree.MakeDir(L"Middle");
    const std::wstring lastFolder = tree.MakeDir(L"Last");
    const std::wstring nextFolder = tree.MakeDir(L"Next");
    const std::wstring parent = L"software\\tarnwick\\" + std::wstring(230, L'p'); // 248 characters
    CreateKey(HKEY_CURRENT_USER, parent);
    // 449 characters: never entered.
    ASSERT_TRUE(CreateRelative(HKEY_CURRENT_USER, parent, std::wstring(200, L'a'), L"plug", nextFolder));
    // 349 characters: entered. (Under Wine the ANSI calls could not open a
    // path longer than 260 characters; the wide calls can.)
    const std::wstring middle = parent + L"\\" + std::wstring(100, L'b');
    // The b key comes after a in name order. If a were entered, Next would be listed before
    // Middle.
    ASSERT_TRUE(CreateRelative(HKEY_CURRENT_USER, parent, std::wstring(100, L'b'), L"plug", middleFolder));
    ASSERT_TRUE(CreateRelative(HKEY_CURRENT_USER, parent, L"c", L"plug", lastFolder));
    // q is a sibling of the long parent, so Next is listed once, after the parent's subtree.
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\q", L"plug", nextFolder);

    SearchMaker();

    // Opening the 349-character key by its full path shows that the fixture key exists and that
    // the wide calls can open it.
    HKEY probe = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, middle.c_str(), 0, KEY_READ, &probe));
    RegCloseKey(probe);
    EXPECT_EQ((std::vector<std::wstring>{Stored(middleFolder), Stored(lastFolder), Stored(nextFolder)}), Listed());
}

TEST_F(RegistrySearchTest, ARegistryLinkBelowTheVendorKeyIsNotFollowed)
{
    const std::wstring linked = tree.MakeDir(L"Linked");
    const std::wstring child = tree.MakeDir(L"Child");
    // Counts only when read through a key path that holds "plug".
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick", L"Path", linked);
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\z", L"plug", child);
    tarn_test::RegistryLinks links;
    // The link named plug leads back to software\tarnwick. Reading Path through it checks the
    // fixture before the search.
    ASSERT_TRUE(links.Create(HKEY_CURRENT_USER, L"software\\tarnwick\\plug", NativeUserKeyPath(L"software\\tarnwick")));
    DWORD type = 0;
    std::vector<unsigned char> data;
    ASSERT_TRUE(GetValue(HKEY_CURRENT_USER, L"software\\tarnwick\\plug", L"Path", &type, &data))
        << "the fixture link does not lead to its parent";

    SearchMaker();

    // Only Child is listed, so the search did not enter the link.
    EXPECT_EQ(std::vector<std::wstring>{Stored(child)}, Listed());
}

TEST_F(RegistrySearchTest, LinksThatLeadBackToTheirParentEndTheWalkAtOnce)
{
    const std::wstring first = tree.MakeDir(L"First");
    const std::wstring second = tree.MakeDir(L"Second");
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick", L"PlugIns", first);
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\m", L"plug", second);
    tarn_test::RegistryLinks links;
    // Three links back to the vendor key make paths that repeat without end, such as
    // loop2\loop3\m, which GetValue below reads.
    for (const wchar_t* name : {L"loop1", L"loop2", L"loop3"})
        ASSERT_TRUE(links.Create(HKEY_CURRENT_USER, std::wstring(L"software\\tarnwick\\") + name,
                                 NativeUserKeyPath(L"software\\tarnwick")));
    DWORD type = 0;
    std::vector<unsigned char> data;
    ASSERT_TRUE(GetValue(HKEY_CURRENT_USER, L"software\\tarnwick\\loop2\\loop3\\m", L"plug", &type, &data))
        << "the fixture links do not lead back to their parent";

    // The search runs on a thread with a one-minute limit, so a walk that followed the links
    // forever ends the test program instead of hanging.
    SearchMakerWithinAMinute();

    // Each folder is listed once, so the links add nothing.
    EXPECT_EQ((std::vector<std::wstring>{Stored(first), Stored(second)}), Listed());
}

TEST_F(RegistrySearchTest, ASubKeyWhoseNameDoesNotFitIsSkipped)
{
    const std::wstring folder = tree.MakeDir(L"Sibling");
    CreateKey(HKEY_CURRENT_USER, L"software\\tarnwick");
    // The 256-character name is created from an open parent, and the test is skipped where the
    // registry refuses it.
    if (!CreateRelative(HKEY_CURRENT_USER, L"software\\tarnwick", std::wstring(256, L'a')))
        GTEST_SKIP() << "this registry refuses key names of 256 characters";
    SetString(HKEY_CURRENT_USER, L"software\\tarnwick\\b", L"plug", folder);

    SearchMaker();

    // The long name is skipped, and its sibling b is still searched.
    EXPECT_EQ(std::vector<std::wstring>{Stored(folder)}, Listed());
}

} // namespace
