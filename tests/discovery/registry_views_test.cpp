// The machine's two registry views on 64-bit Windows: folders registered only
// in the 64-bit view (by 64-bit editors) and only in the 32-bit view are both
// found, in that order; the user's keys are read once. Runs against the real
// registry of the test bed's prefix, since the views exist only there.
#include "host_folders.h"
#include "iat_patch.h"

#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "discovery/registry_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using discovery_test::CurrentDirectoryGuard;
using discovery_test::HostFolderTree;
using discovery_test::Listed;
using discovery_test::Stored;
using tarn_test::RealRegistryKeys;

// A failed IsWow64Process call counts as not running under WOW64, so the tests that need two views
// skip rather than fail.
bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The skip message shared by the three tests that need HKEY_LOCAL_MACHINE to have separate 32-bit
// and 64-bit views.
constexpr const char* kNeedsWow64 =
    "HKEY_LOCAL_MACHINE has a single view here (32-bit Windows or a 32-bit Wine prefix); "
    "run in a 64-bit prefix (WINEARCH=win64) to check both views";

class RegistryViewsTest : public ::testing::Test {
protected:
    void SetUp() override { InitFolderTables(); }

    // The process id and tick count keep one run's keys apart from another's in the real registry.
    // The buffer holds 64 characters, and the two numbers and dashes can take up to 22 of them, so
    // `what` must stay short.
    static std::wstring UniqueName(const wchar_t* what)
    {
        wchar_t name[64];
        wsprintfW(name, L"%ls-%lu-%lu", what, GetCurrentProcessId(), GetTickCount());
        return name;
    }

    HostFolderTree tree;
    CurrentDirectoryGuard directoryGuard;
};

TEST_F(RegistryViewsTest, FoldersRegisteredInEitherMachineViewAreBothFound)
{
    if (!RunsUnderWow64())
        GTEST_SKIP() << kNeedsWow64;
    const std::wstring user = tree.MakeDir(L"User Editor");
    const std::wstring only32 = tree.MakeDir(L"Editor32\\Plug-Ins");
    const std::wstring only64 = tree.MakeDir(L"Editor64\\Plug-Ins");
    // Each source gets its own key, with the suffix "64", "32" or "User", so each folder can come
    // from only one place.
    const std::wstring base = L"Software\\Tarnwick\\" + UniqueName(L"Views");
    RealRegistryKeys registry;
    ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, base + L"64", L"PlugIns", only64));
    ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, base + L"32", L"PlugIns", only32));
    ASSERT_TRUE(registry.SetString(HKEY_CURRENT_USER, 0, base + L"User", L"PlugIns", user));
    // A 32-bit process opens the 32-bit view when it passes no view flag. So a key written with
    // KEY_WOW64_64KEY must not show up there, and the next check tests the other direction.
    // Without these checks, the test could not tell which view a folder came from.
    ASSERT_FALSE(RealRegistryKeys::Exists(HKEY_LOCAL_MACHINE, 0, base + L"64")) << "the views are not apart";
    ASSERT_FALSE(RealRegistryKeys::Exists(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, base + L"32"))
        << "the views are not apart";

    // Searches below "software" for the vendor "tarnwick" with an empty pattern, which takes in
    // all three unique keys.
    SearchRegistryTree(L"software", L"tarnwick", L"");

    // The expected order is the user's keys first, then the 32-bit machine view, then the 64-bit
    // one.
    EXPECT_EQ((std::vector<std::wstring>{Stored(user), Stored(only32), Stored(only64)}), Listed());
    // The view each was found in is the evidence of its editor's machine
    // type; the user's keys are one in both views and tell nothing.
    EXPECT_EQ(0u, CandidateList[0].registryView);
    EXPECT_EQ(static_cast<REGSAM>(KEY_WOW64_32KEY), CandidateList[1].registryView);
    EXPECT_EQ(static_cast<REGSAM>(KEY_WOW64_64KEY), CandidateList[2].registryView);
}

// Registered in both views, a folder tells nothing of its editor by its view.
TEST_F(RegistryViewsTest, AFolderRegisteredInBothViewsHasBoth)
{
    if (!RunsUnderWow64())
        GTEST_SKIP() << kNeedsWow64;
    const std::wstring both = tree.MakeDir(L"Editor\\Plug-Ins");
    const std::wstring base = L"Software\\Tarnwick\\" + UniqueName(L"Both");
    RealRegistryKeys registry;
    ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, base, L"PlugIns", both));
    ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, base, L"PlugIns", both));
    SearchRegistryTree(L"software", L"tarnwick", L"");
    EXPECT_EQ((std::vector<std::wstring>{Stored(both)}), Listed());
    // One folder found in both views is listed once, and its view holds both flags ORed together.
    EXPECT_EQ(static_cast<REGSAM>(KEY_WOW64_32KEY | KEY_WOW64_64KEY), CandidateList[0].registryView);
}

// With a single view there is no view evidence.
TEST_F(RegistryViewsTest, OnThirtyTwoBitWindowsTheMachineKeysTellNoView)
{
    // The reverse of the other tests: this case runs only where the machine keys have a single
    // view.
    if (RunsUnderWow64())
        GTEST_SKIP() << "HKEY_LOCAL_MACHINE has two views here";
    const std::wstring folder = tree.MakeDir(L"Editor\\Plug-Ins");
    RealRegistryKeys registry;
    ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, 0, L"Software\\Tarnwick\\" + UniqueName(L"One"), L"PlugIns",
                                   folder));
    SearchRegistryTree(L"software", L"tarnwick", L"");
    EXPECT_EQ((std::vector<std::wstring>{Stored(folder)}), Listed());
    // With one view, a machine key carries no view flag, just like a user key.
    EXPECT_EQ(0u, CandidateList[0].registryView);
}

// Wine makes the 32-bit view's App Paths a registry link to the 64-bit one
// (Windows keeps them apart). For the life of this object the link is
// replaced by a key of its own, and put back afterwards.
class SeparateAppPaths {
public:
    // Opens the link key itself, not its target, in the 64-bit view. If its SymbolicLinkValue is a
    // REG_LINK, the target is kept and the link is deleted through NtDeleteKey. An ordinary key
    // then takes its place. If any step finds nothing, target_ stays empty and the registry is
    // left as it was.
    SeparateAppPaths()
    {
        HKEY link = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, REG_OPTION_OPEN_LINK, KEY_READ | DELETE | KEY_WOW64_64KEY,
                          &link) != ERROR_SUCCESS)
            return; // no such key: nothing to separate
        wchar_t target[512] = {};
        DWORD type = 0;
        // One character is held back so the buffer stays zero-terminated. 512 characters is 1024
        // bytes, so size starts at 1022.
        DWORD size = sizeof target - sizeof(wchar_t);
        if (RegQueryValueExW(link, L"SymbolicLinkValue", nullptr, &type, reinterpret_cast<BYTE*>(target), &size) ==
                ERROR_SUCCESS &&
            type == REG_LINK) {
            // The target keeps exactly the returned byte count, halved. For example, 100 bytes
            // becomes 50 characters, with no terminating zero added.
            target_.assign(target, size / sizeof(wchar_t));
            // NtDeleteKey returns an NTSTATUS, where 0 means success.
            EXPECT_EQ(0, NtDeleteKey()(link)) << "removing the App Paths link";
        }
        RegCloseKey(link);
        HKEY key = nullptr;
        // The plain key is made only when a link was actually removed, so a prefix without the
        // link is left untouched.
        if (!target_.empty() && RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0,
                                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    // Deletes the plain key and everything the test left under it, then recreates the link. The
    // target is written back with the same byte length that was read.
    ~SeparateAppPaths()
    {
        if (target_.empty())
            return;
        HKEY parent = nullptr;
        const std::wstring path = kPath;
        // Splits the path at its last backslash. For example, "...\\CurrentVersion" is the parent
        // and "App Paths" is the child that RegDeleteTreeW removes.
        const size_t cut = path.rfind(L'\\');
        LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                &parent);
        EXPECT_EQ(ERROR_SUCCESS, rc) << "opening the parent of App Paths";
        if (rc != ERROR_SUCCESS)
            return;
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(parent, path.substr(cut + 1).c_str()));
        RegCloseKey(parent);
        HKEY link = nullptr;
        rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, REG_OPTION_CREATE_LINK,
                             KEY_ALL_ACCESS | KEY_CREATE_LINK | KEY_WOW64_64KEY, nullptr, &link, nullptr);
        EXPECT_EQ(ERROR_SUCCESS, rc) << "putting the App Paths link back";
        if (rc != ERROR_SUCCESS)
            return;
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                                reinterpret_cast<const BYTE*>(target_.c_str()),
                                                static_cast<DWORD>(target_.size() * sizeof(wchar_t))));
        RegCloseKey(link);
    }
    SeparateAppPaths(const SeparateAppPaths&) = delete;
    SeparateAppPaths& operator=(const SeparateAppPaths&) = delete;

private:
    // The path is opened with KEY_WOW64_64KEY, so Wow6432Node is addressed literally as the key
    // behind the 32-bit view.
    static constexpr const wchar_t* kPath = L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    using DeleteKey = LONG(WINAPI*)(HANDLE);
    static DeleteKey NtDeleteKey()
    {
        return reinterpret_cast<DeleteKey>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    }
    // Empty means nothing was separated, and the destructor then does nothing.
    std::wstring target_;
};

TEST_F(RegistryViewsTest, TheProgramPathProbeReadsBothMachineViews)
{
    if (!RunsUnderWow64())
        GTEST_SKIP() << kNeedsWow64;
    // Must outlive the whole case loop, so the link comes back only after the test ends.
    SeparateAppPaths separate;
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\fireworks.exe";
    ASSERT_FALSE(RealRegistryKeys::Exists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key)) << "left from elsewhere";
    ASSERT_FALSE(RealRegistryKeys::Exists(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, key)) << "left from elsewhere";
    const std::wstring folder32 = tree.MakeDir(L"Fw32\\Plug-Ins");
    const std::wstring folder64 = tree.MakeDir(L"Fw64\\Plug-Ins");
    const std::wstring program32 = tree / std::wstring(L"Fw32\\fireworks.exe");
    const std::wstring program64 = tree / std::wstring(L"Fw64\\fireworks.exe");
    struct Case {
        const char* what;
        bool in32;
        bool in64;
        std::vector<std::wstring> expected;
        // What goes with each folder: the program and the view.
        std::vector<std::wstring> programs;
        std::vector<REGSAM> views;
    } cases[] = {
        {"64-bit view only", false, true, {Stored(folder64)}, {program64}, {KEY_WOW64_64KEY}},
        {"32-bit view only", true, false, {Stored(folder32)}, {program32}, {KEY_WOW64_32KEY}},
        {"both: the 32-bit view first", true, true, {Stored(folder32), Stored(folder64)}, {program32, program64},
         {KEY_WOW64_32KEY, KEY_WOW64_64KEY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFolderTables();
        RealRegistryKeys registry;
        if (c.in32) {
            // The program path goes in the key's default value, which has an empty name.
            ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, L"",
                                           program32));
        }
        if (c.in64) {
            ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, key, L"",
                                           program64));
        }
        // When only one view was written, this confirms that the other view does not see the key.
        if (c.in32 != c.in64) {
            ASSERT_FALSE(RealRegistryKeys::Exists(HKEY_LOCAL_MACHINE, c.in32 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY,
                                                  key))
                << "the views are not apart";
        }

        wchar_t pathBuffer[kFolderTextSize];
        DiscoverHostFolders(pathBuffer);

        EXPECT_EQ(c.expected, Listed());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // For each listed folder, the program recorded must be the one registered in the view
            // it was found in.
            EXPECT_EQ(tarn_test::Narrow(c.programs[i]), tarn_test::Narrow(CandidateList[i].program));
            EXPECT_EQ(c.views[i], CandidateList[i].registryView);
        }
    }
}

// Every key the search opens straight below a predefined root, with the view
// it asked for.
struct RootOpen {
    // The predefined root the key was opened under.
    HKEY root;
    // Only the view bits of the requested access, which is 0 when no view was asked for.
    REGSAM view;
};
// Filled by RecordingOpen and read after discovery. The test clears it first.
std::vector<RootOpen> rootOpens;
// Set only while discovery runs, so the hook can reach the real RegOpenKeyExW.
tarn_test::IatPatch* openPatch = nullptr;

// Records only opens directly below a predefined root. Opens relative to an already-open key are
// not counted. Every call is then passed on unchanged.
LONG WINAPI RecordingOpen(HKEY root, const wchar_t* path, DWORD options, REGSAM access, HKEY* key)
{
    if (root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE || root == HKEY_USERS || root == HKEY_CLASSES_ROOT)
        rootOpens.push_back({root, access & (KEY_WOW64_32KEY | KEY_WOW64_64KEY)});
    return openPatch->original<decltype(&RegOpenKeyExW)>()(root, path, options, access, key);
}

TEST_F(RegistryViewsTest, OnlyTheMachineKeysAreReadInASecondView)
{
    tarn_test::IatPatch patch("advapi32.dll", "RegOpenKeyExW", reinterpret_cast<const void*>(&RecordingOpen));
    ASSERT_TRUE(patch.installed());
    // Must be set before discovery runs, because RecordingOpen forwards through it.
    openPatch = &patch;
    rootOpens.clear();
    wchar_t pathBuffer[kFolderTextSize];
    DiscoverHostFolders(pathBuffer);
    openPatch = nullptr;

    // Counts the 64-bit opens of HKEY_LOCAL_MACHINE. Any other open with a view flag fails, such
    // as HKEY_CURRENT_USER opened with KEY_WOW64_64KEY, or HKEY_LOCAL_MACHINE opened with
    // KEY_WOW64_32KEY.
    int machine64 = 0;
    for (const RootOpen& open : rootOpens) {
        if (open.root == HKEY_LOCAL_MACHINE && open.view == KEY_WOW64_64KEY)
            ++machine64;
        else
            EXPECT_EQ(0u, open.view) << "a key outside the machine's view read with a view flag";
    }
    // Under WOW64 there must be at least one 64-bit machine open. Without WOW64 there must be
    // none.
    EXPECT_EQ(RunsUnderWow64(), machine64 > 0) << machine64 << " opens in the machine's 64-bit view";
}

} // namespace
