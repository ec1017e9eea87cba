// Prints, for an empty registry and two crowded ones (written here and
// removed again): the registry calls that discovery makes, by kind, for the
// walk by full paths (kept in the tests as the reference) and for today's
// walk (exact counts, the same on every machine: each call is counted through
// this program's import table); and the installer's start-up time, from
// process start until its window is shown, as medians of several runs
// interleaved with a trivial window program, and as the ratio of the two.
// Then the sizes of the installer's sections and file.
//
// bench_installer [runs]   (default 7 runs per registry; 0: calls only)
#include "iat_patch.h"
#include "reference_walk.h"

#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "discovery/registry_search.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The title that FindInstallerWindow searches for; trivial_window.exe gives its window the same
// text, so one search finds either program.
constexpr char WindowTitle[] = "Tarnwick Plugins : Installation";
// The large registry: spread over the five searched vendor keys.
const char* const Vendors[] = {"Tarnwick", "Adobe", "Corel", "Jasc", "Xara"};
constexpr int KeysPerVendor = 4000; // 20,000 keys in all
constexpr int ValuesPerKey = 3;     // 60,000 values in all
// Every hundred keys share one Branch key: k = 1234 goes under Branch12 as leaf 1234, so a vendor
// gets 40 branches; with five InstallerBench keys and five vendor keys that is the 20,210 of
// main's label.
constexpr int KeysPerBranch = 100;

// The path of a program in this executable's folder: rfind keeps the folder up to its last
// backslash, and with no backslash npos + 1 wraps to 0 so only the name is left.
std::string SiblingProgram(const char* name)
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    return path.substr(0, path.rfind('\\') + 1) + name;
}

// Turns two QueryPerformanceCounter readings into seconds; the frequency is asked again on each
// call.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Passing the last match back to FindWindowExA walks every top-level window with the title in
// turn; only a visible one of the given process counts, so a window created but not yet shown does
// not end the timing.
HWND FindInstallerWindow(DWORD processId)
{
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, nullptr, WindowTitle)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// One start: milliseconds until the window is shown, or a negative value.
double TimeOneStart(const std::string& installer)
{
    // CreateProcessA may write into its command line, hence the writable string; the quotes keep a
    // path with spaces one argument.
    std::string line = "\"" + installer + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER start, shown;
    // The clock starts before CreateProcessA, so process creation is part of the time.
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    HWND window = nullptr;
    DWORD begun = GetTickCount();
    // Polls about once a millisecond for up to 120 s (unsigned GetTickCount subtraction stays
    // right across its wrap), and gives up early once the process has ended without a visible
    // window.
    while (!(window = FindInstallerWindow(pi.dwProcessId)) && GetTickCount() - begun < 120000) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(1);
    }
    QueryPerformanceCounter(&shown);
    double ms = window ? Seconds(start, shown) * 1000.0 : -1;
    // Closes the window as its Cancel would; the trivial program destroys its window on this
    // command.
    if (window)
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    // Up to 20 s for a clean exit, then the process is killed and given 5 s more, so no run leaves
    // a process behind to load the machine for the next.
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

// Takes a copy so the caller's order stays; with an even count it takes the upper middle value,
// e.g. four times give index 2.
double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Starts the installer and the trivial window program in turn, so that both
// see the same machine load, and prints the installer's median and its ratio
// to the trivial program's.
void Report(const char* label, int runs, const std::string& installer)
{
    const std::string trivial = SiblingProgram("trivial_window.exe");
    std::vector<double> times, trivialTimes;
    // The two programs alternate within each run so both see the same load; a failed installer
    // start is printed and left out, a failed trivial start is dropped silently, so the two
    // medians may rest on different counts.
    for (int i = 0; i < runs; ++i) {
        double ms = TimeOneStart(installer);
        if (ms < 0)
            std::printf("%s: run %d failed\n", label, i + 1);
        else
            times.push_back(ms);
        ms = TimeOneStart(trivial);
        if (ms >= 0)
            trivialTimes.push_back(ms);
    }
    if (times.empty())
        return;
    // Sorted once so that median, min and max are read off by index: with 7 runs the median is
    // times[3].
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f   (%zu runs)", label, times[times.size() / 2],
                times.front(), times.back(), times.size());
    // E.g. a 300 ms median against a 60 ms trivial median prints 5.00 x.
    if (!trivialTimes.empty())
        std::printf("   %.2f x a trivial window (%.1f ms)", times[times.size() / 2] / Median(trivialTimes),
                    Median(trivialTimes));
    std::printf("\n");
    std::fflush(stdout);
}

// Registry calls by kind, counted while a Counting object lives.
enum CallKind { Open, Close, ValueRead, SubKeyRead, KeyInfo, KindCount };
// In the order of CallKind, for ReportCalls' rows.
const char* const KindNames[KindCount] = {"opens", "closes", "value reads", "sub-key reads", "key counts"};
// Global because the hooks have the registry functions' exact signatures and cannot carry state;
// Counting's constructor zeroes them.
long long calls[KindCount];

// Filled by Counting's constructor with the addresses of its members, so the slots mean something
// only while a Counting lives.
tarn_test::IatPatch* patches[6];

// The function that patch Slot replaced, as type F, so that each hook forwards with its arguments
// unchanged.
template <int Slot, typename F>
F Original()
{
    return patches[Slot]->original<F>();
}

// Each hook adds one call of its kind, then calls the replaced function and returns its result.
LONG WINAPI CountOpen(HKEY a, LPCWSTR b, DWORD c, REGSAM d, PHKEY e)
{
    ++calls[Open];
    return Original<0, decltype(&RegOpenKeyExW)>()(a, b, c, d, e);
}
LONG WINAPI CountClose(HKEY a)
{
    ++calls[Close];
    return Original<1, decltype(&RegCloseKey)>()(a);
}
LONG WINAPI CountEnumValue(HKEY a, DWORD b, LPWSTR c, LPDWORD d, LPDWORD e, LPDWORD f, LPBYTE g, LPDWORD h)
{
    ++calls[ValueRead];
    return Original<2, decltype(&RegEnumValueW)>()(a, b, c, d, e, f, g, h);
}
LONG WINAPI CountQueryValue(HKEY a, LPCWSTR b, LPDWORD c, LPDWORD d, LPBYTE e, LPDWORD f)
{
    // RegQueryValueExW and RegEnumValueW are both counted as value reads.
    ++calls[ValueRead];
    return Original<3, decltype(&RegQueryValueExW)>()(a, b, c, d, e, f);
}
LONG WINAPI CountEnumKey(HKEY a, DWORD b, LPWSTR c, LPDWORD d, LPDWORD e, LPWSTR f, LPDWORD g, PFILETIME h)
{
    ++calls[SubKeyRead];
    return Original<4, decltype(&RegEnumKeyExW)>()(a, b, c, d, e, f, g, h);
}
LONG WINAPI CountQueryInfo(HKEY a, LPWSTR b, LPDWORD c, LPDWORD d, LPDWORD e, LPDWORD f, LPDWORD g, LPDWORD h,
                           LPDWORD i, LPDWORD j, LPDWORD k, PFILETIME l)
{
    ++calls[KeyInfo];
    return Original<5, decltype(&RegQueryInfoKeyW)>()(a, b, c, d, e, f, g, h, i, j, k, l);
}

// While it lives, six advapi32 registry imports of this program lead to the counting hooks; its
// members hold the patches, and copying is deleted since the patches array points at them.
class Counting {
public:
    Counting()
        : open_("advapi32.dll", "RegOpenKeyExW", reinterpret_cast<const void*>(&CountOpen)),
          close_("advapi32.dll", "RegCloseKey", reinterpret_cast<const void*>(&CountClose)),
          enumValue_("advapi32.dll", "RegEnumValueW", reinterpret_cast<const void*>(&CountEnumValue)),
          queryValue_("advapi32.dll", "RegQueryValueExW", reinterpret_cast<const void*>(&CountQueryValue)),
          enumKey_("advapi32.dll", "RegEnumKeyExW", reinterpret_cast<const void*>(&CountEnumKey)),
          queryInfo_("advapi32.dll", "RegQueryInfoKeyW", reinterpret_cast<const void*>(&CountQueryInfo))
    {
        patches[0] = &open_;
        patches[1] = &close_;
        patches[2] = &enumValue_;
        patches[3] = &queryValue_;
        patches[4] = &enumKey_;
        patches[5] = &queryInfo_;
        // Counts start at zero for each Counting, so each walk is counted on its own.
        for (long long& count : calls)
            count = 0;
    }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;
    // queryValue_ is left out: a walk with no probe linked in still counts.
    bool installed() const
    {
        // RegQueryValueExW is imported only when a probe is linked in.
        return open_.installed() && close_.installed() && enumValue_.installed() && enumKey_.installed() &&
               queryInfo_.installed();
    }

private:
    tarn_test::IatPatch open_, close_, enumValue_, queryValue_, enumKey_, queryInfo_;
};

struct CallCounts {
    long long byKind[KindCount] = {};
    // Sum of all kinds, for the table's "all" row.
    long long total() const
    {
        long long sum = 0;
        for (long long count : byKind)
            sum += count;
        return sum;
    }
};

// The five vendor searches of discovery, with the walk by full paths.
void ReferenceSearches()
{
    // Each row gives ReferenceWalk the vendor and the product pattern, then two null arguments.
    static const wchar_t* const searches[][4] = {
        {L"tarnwick", L"", nullptr, nullptr},
        {L"adobe", L"photoshop", nullptr, nullptr},
        {L"corel", L"paint", nullptr, nullptr},
        {L"jasc", L"paint", nullptr, nullptr},
        {L"xara", L"xarax", nullptr, nullptr},
    };
    struct Root {
        HKEY key;
        REGSAM view;
        const wchar_t* prefix;
    };
    // The order of roots and searches is the order in which candidates are added, and ReportCalls
    // compares the two lists in order; the 64-bit view of the local machine is walked only where
    // HasSixtyFourBitRegistryView says it exists.
    std::vector<Root> roots = {{HKEY_CURRENT_USER, 0, L""}, {HKEY_LOCAL_MACHINE, 0, L""}};
    if (HasSixtyFourBitRegistryView())
        roots.push_back({HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L""});
    roots.push_back({HKEY_USERS, 0, L".default\\"});
    // Ignores the context pointer and hands each folder to AddCandidate, the list that
    // CurrentSearches fills too.
    auto add = [](wchar_t* folder, void*) { AddCandidate(folder); };
    for (const auto& search : searches)
        for (const Root& root : roots)
            discovery_test::ReferenceWalk(root.key, root.view, root.prefix, L"software", search[0], search[1],
                                          search[2], search[3], add, nullptr);
}

// The five vendor searches as discovery makes them today.
void CurrentSearches()
{
    // The same five vendor and pattern pairs as ReferenceSearches, in the same order.
    SearchRegistryTree(L"software", L"tarnwick", L"");
    SearchRegistryTree(L"software", L"adobe", L"photoshop");
    SearchRegistryTree(L"software", L"corel", L"paint");
    SearchRegistryTree(L"software", L"jasc", L"paint");
    SearchRegistryTree(L"software", L"xara", L"xarax");
}

bool CountCalls(void (*searches)(), CallCounts* counts, std::vector<std::wstring>* listed, double* ms)
{
    // Runs before the hooks are in place, so any registry calls it makes are not counted.
    InitFolderTables();
    {
        // The block ends Counting's life before the list is read; the counts are copied inside it.
        // When a required hook is missing, false comes back with counts and *ms untouched.
        Counting counting;
        if (!counting.installed())
            return false;
        LARGE_INTEGER from, to;
        QueryPerformanceCounter(&from);
        searches();
        QueryPerformanceCounter(&to);
        *ms = Seconds(from, to) * 1000.0;
        for (int kind = 0; kind < KindCount; ++kind)
            counts->byKind[kind] = calls[kind];
    }
    listed->clear();
    // Copies the candidates up to the first entry whose path starts with a null character.
    for (const CandidateFolder& entry : CandidateList) {
        if (entry.path[0] == L'\0')
            break;
        listed->push_back(entry.path);
    }
    return true;
}

void ReportCalls(const char* label)
{
    CallCounts reference, current;
    std::vector<std::wstring> referenceList, currentList;
    double referenceMs = 0, currentMs = 0;
    // The walk by paths is counted first; if either walk cannot be counted, only the one line is
    // printed.
    if (!CountCalls(ReferenceSearches, &reference, &referenceList, &referenceMs) ||
        !CountCalls(CurrentSearches, &current, &currentList, &currentMs)) {
        std::printf("%s: the registry calls cannot be counted (import table not patched)\n", label);
        return;
    }
    std::printf("registry calls of the five vendor searches, %s:\n", label);
    std::printf("  %-16s %12s %12s %8s\n", "kind", "by path", "now", "now/by");
    for (int kind = 0; kind < KindCount; ++kind)
        std::printf("  %-16s %12lld %12lld\n", KindNames[kind], reference.byKind[kind], current.byKind[kind]);
    // E.g. 1,000 calls by path and 250 now print 25.0%; a zero reference prints 0.0 instead of
    // dividing by zero.
    std::printf("  %-16s %12lld %12lld %7.1f%%\n", "all", reference.total(), current.total(),
                reference.total() ? 100.0 * double(current.total()) / double(reference.total()) : 0.0);
    // The vectors are compared element by element, so the same folders in another order show as
    // differing.
    std::printf("  folders found: %zu by path, %zu now, %s\n", referenceList.size(), currentList.size(),
                referenceList == currentList ? "the same list" : "LISTS DIFFER");
    // One run each, on a machine shared with other work: a figure to look
    // at, not to compare closely (Wine's cost per call depends on the load).
    std::printf("  time of one search: %.0f ms by path, %.0f ms now\n", referenceMs, currentMs);
    std::fflush(stdout);
}

// Everything the benchmark writes lies under this key of each vendor, so one tree delete per
// vendor removes it.
std::string BenchKey(const char* vendor) { return std::string("Software\\") + vendor + "\\InstallerBench"; }

// Asked before writing, so that only vendor keys this program creates are deleted afterwards.
bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Keys and values that the search walks but never takes as folders: the
// names say "plug" now and then, the data is never a drive path.
bool WriteLargeRegistry(std::vector<std::string>* createdVendors)
{
    for (const char* vendor : Vendors) {
        std::string vendorKey = std::string("Software\\") + vendor;
        // Recorded before the first key is written, so a write that fails part way still leaves
        // the vendor key to be removed.
        if (!KeyExists(vendorKey))
            createdVendors->push_back(vendorKey);
        for (int k = 0; k < KeysPerVendor; ++k) {
            char path[300];
            wsprintfA(path, "%s\\Branch%02d\\Photoshop Paint XaraX %04d", BenchKey(vendor).c_str(),
                      k / KeysPerBranch, k);
            HKEY key = nullptr;
            // A nonzero result is an error; main then removes what was written so far.
            if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
                return false;
            for (int v = 0; v < ValuesPerKey; ++v) {
                char name[32], data[64];
                // Value 0 is named PlugSetting0, values 1 and 2 Setting1 and Setting2.
                wsprintfA(name, v == 0 ? "PlugSetting%d" : "Setting%d", v);
                wsprintfA(data, "value %d of key %d, not a folder", v, k);
                RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), lstrlenA(data) + 1);
            }
            RegCloseKey(key);
        }
    }
    return true;
}

// Realistic names: under most vendors nearly every key lacks the pattern that
// the search looks for (only the editors' own keys hold it), and the maker's
// own tree is small.
struct RealisticVendor {
    const char* vendor;
    int keys;
    // The product at index 0 holds the vendor's searched pattern; the others do not.
    const char* const* products; // the first holds the searched pattern
    int productCount;
};
const char* const AdobeProducts[] = {"Photoshop", "Acrobat Reader", "Illustrator", "InDesign", "Bridge",
                                     "Common Files", "Lightroom", "Premiere Pro", "After Effects",
                                     "Audition", "Dreamweaver", "Animate", "Media Encoder", "XD", "Fresco",
                                     "Dimension", "Camera Raw", "CoreSync", "Creative Cloud", "Fonts"};
const char* const CorelProducts[] = {"Paint Shop", "CorelDRAW", "WordPerfect", "VideoStudio", "Designer",
                                     "Capture", "Font Manager", "Connect", "AfterShot", "Painter Essentials",
                                     "WinDVD", "WinZip", "Quattro", "Presentations", "Photo-Paint Shared",
                                     "Graphics Suite", "Knowledge Base", "Updates", "Licensing", "Common"};
const char* const JascProducts[] = {"Paint Shop Pro", "Animation Shop", "Media Center", "After Shot",
                                    "Image Robot", "WebDraw", "Trial", "Registration", "Help", "Updates"};
const char* const XaraProducts[] = {"XaraX", "Xara3D", "Webstyle", "Menumaker", "Designer Pro", "Photo & Graphic",
                                    "Page & Layout", "Web Designer", "Cloud", "Updates"};
const char* const MakerProducts[] = {"Glimora", "Settings"};
// 16,040 panels in all: 40 + 6000 + 4000 + 3000 + 3000.
const RealisticVendor RealisticVendors[] = {
    {"Tarnwick", 40, MakerProducts, 2},
    {"Adobe", 6000, AdobeProducts, 20},
    {"Corel", 4000, CorelProducts, 20},
    {"Jasc", 3000, JascProducts, 10},
    {"Xara", 3000, XaraProducts, 10},
};

// Writes `count` string values named <name>1.. (or the given names) into a key.
void SetValues(HKEY key, const char* const* names, int count, const char* what, int* valueCount)
{
    for (int i = 0; i < count; ++i) {
        char name[32], data[96];
        // The names cycle through four, bare for i < 4 and then with i / 4 appended: i = 5 gives
        // names[1] with 1, i = 9 names[1] with 2.
        wsprintfA(name, "%s", names[i % 4]);
        if (i >= 4)
            wsprintfA(name, "%s%d", names[i % 4], i / 4);
        // The data is a file path, not a folder.
        wsprintfA(data, "C:\\Users\\Public\\Documents\\%s %d.dat", what, i);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), lstrlenA(data) + 1);
        // Counted per call, whether or not RegSetValueExA succeeded.
        ++*valueCount;
    }
}

// Creates `path` (a vendor's product, version, section or panel key) and, when
// it is new, gives it the values such a key holds.
bool CreateWithValues(const std::string& path, int valueCount, const char* what, int* keyCount, int* values)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition))
        return false;
    // Only a new key gets values and is counted, so a product or version key that later panels
    // reach again is filled once; parents that RegCreateKeyExA makes on the way are not counted.
    if (disposition == REG_CREATED_NEW_KEY) {
        static const char* const names[] = {"InstallPath", "Version", "Language", "LastUsed"};
        ++*keyCount;
        SetValues(key, names, valueCount, what, values);
    }
    RegCloseKey(key);
    return true;
}

bool WriteRealisticRegistry(std::vector<std::string>* createdVendors, int* keyCount, int* valueCount)
{
    *keyCount = *valueCount = 0;
    static const char* const versions[] = {"5.0", "6.0", "7.0"};
    // Sections and how many values each holds.
    static const struct {
        const char* name;
        int values;
    } sections[] = {{"Settings", 6}, {"Recent Files", 10}, {"Window Layout", 4}};
    for (const RealisticVendor& v : RealisticVendors) {
        std::string vendorKey = std::string("Software\\") + v.vendor;
        if (!KeyExists(vendorKey))
            createdVendors->push_back(vendorKey);
        for (int k = 0; k < v.keys; ++k) {
            // One panel in twenty belongs to the product that holds the pattern.
            const int product = k % 20 == 0 ? 0 : 1 + k % (v.productCount - 1);
            const std::string productKey = BenchKey(v.vendor) + "\\" + v.products[product];
            const std::string versionKey = productKey + "\\" + versions[k % 3];
            // k = 0..2 take the first section, 3..5 the second, 6..8 the third, then again.
            const auto& section = sections[(k / 3) % 3];
            const std::string sectionKey = versionKey + "\\" + section.name;
            char panel[32];
            wsprintfA(panel, "\\Panel %04d", k);
            // Parent first down to the panel, each with its own value count; any failure ends the
            // whole write with false.
            if (!CreateWithValues(productKey, 3, "product", keyCount, valueCount) ||
                !CreateWithValues(versionKey, 2, "version", keyCount, valueCount) ||
                !CreateWithValues(sectionKey, section.values, section.name, keyCount, valueCount) ||
                !CreateWithValues(sectionKey + panel, 3, "panel", keyCount, valueCount))
                return false;
            // k = 0, 20 and 40 fall in product 0, and k % 3 gives them versions 5.0, 7.0 and 6.0,
            // so each pattern product gets a plug-in folder in all three versions; the 40-key
            // vendor reaches only k = 0 and 20.
            if (product == 0 && k < 60) {
                // The editor's own plug-in folder, so that both walks have
                // something to find: the Windows folder exists in every prefix.
                HKEY key = nullptr;
                if (RegCreateKeyExA(HKEY_CURRENT_USER, versionKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key, nullptr) == ERROR_SUCCESS) {
                    char folder[MAX_PATH];
                    // The Windows folder is used because it exists on every machine, so both walks
                    // find something real.
                    GetWindowsDirectoryA(folder, MAX_PATH);
                    RegSetValueExA(key, "PluginPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                                   lstrlenA(folder) + 1);
                    RegCloseKey(key);
                    ++*valueCount;
                }
            }
        }
    }
    return true;
}

// Serves both registries, since both write under BenchKey; RegDeleteKeyA removes a vendor key only
// if nothing else is left under it.
void RemoveLargeRegistry(const std::vector<std::string>& createdVendors)
{
    for (const char* vendor : Vendors)
        RegDeleteTreeA(HKEY_CURRENT_USER, BenchKey(vendor).c_str());
    for (const std::string& vendorKey : createdVendors)
        RegDeleteKeyA(HKEY_CURRENT_USER, vendorKey.c_str());
}

// Reads the whole file, checks the DOS signature and that 32-bit NT headers fit, then prints each
// section header that lies within the bytes read; any failed check prints nothing.
void ReportSizes(const std::string& installer)
{
    HANDLE file = CreateFileA(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD size = GetFileSize(file, nullptr);
    std::vector<unsigned char> bytes(size);
    DWORD got = 0;
    ReadFile(file, bytes.data(), size, &got, nullptr);
    CloseHandle(file);
    if (got != size || size < sizeof(IMAGE_DOS_HEADER))
        return;
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || DWORD(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > size)
        return;
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    std::printf("installer.exe file size: %lu bytes\n", size);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (reinterpret_cast<const unsigned char*>(section + 1) > bytes.data() + size)
            break;
        // A section name fills eight bytes without a terminator; the ninth zero byte ends it.
        char name[9] = {};
        memcpy(name, section->Name, 8);
        std::printf("  section %-8s %9lu bytes in memory, %9lu in the file\n", name, section->Misc.VirtualSize,
                    section->SizeOfRawData);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // atoi turns a non-number into 0, so any bad argument means registry calls only; a negative
    // count is raised to 0.
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (runs < 0)
        runs = 0;
    std::string installer = SiblingProgram("installer.exe");
    // Without the installer only timing is skipped; the call counts come from discovery linked
    // into this program.
    if (GetFileAttributesA(installer.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("%s not found: registry calls only\n", installer.c_str());
        runs = 0;
    }

    ReportCalls("no editors in the registry");
    if (runs > 0) {
        // One start first, so that the prefix's first-start costs are not counted.
        TimeOneStart(installer);
        Report("start-up, no editors in the registry", runs, installer);
    }

    std::vector<std::string> createdVendors;
    LARGE_INTEGER start, written;
    QueryPerformanceCounter(&start);
    bool ok = WriteLargeRegistry(&createdVendors);
    QueryPerformanceCounter(&written);
    // The counts printed come from the constants, even when writing stopped early.
    std::printf("wrote %d keys and %d values under the five vendor keys in %.1f s\n",
                KeysPerVendor * 5, KeysPerVendor * 5 * ValuesPerKey, Seconds(start, written));
    if (ok) {
        ReportCalls("every key name holds every pattern (20,210 keys, 60,000 values)");
        if (runs > 0)
            Report("start-up, 20,000 keys and 60,000 values", runs, installer);
    } else {
        std::printf("writing the large registry failed\n");
    }
    // Runs whether or not writing succeeded, so a partial write is removed too.
    RemoveLargeRegistry(createdVendors);

    std::vector<std::string> realisticVendors;
    int keys = 0, values = 0;
    QueryPerformanceCounter(&start);
    bool realistic = WriteRealisticRegistry(&realisticVendors, &keys, &values);
    QueryPerformanceCounter(&written);
    std::printf("wrote %d keys and %d values with realistic names in %.1f s\n", keys, values,
                Seconds(start, written));
    if (realistic) {
        char label[160];
        wsprintfA(label, "realistic names, most keys without their vendor's pattern (%d keys, %d values)", keys,
                  values);
        ReportCalls(label);
        if (runs > 0)
            Report("start-up, realistic names", runs, installer);
    } else {
        std::printf("writing the realistic registry failed\n");
    }
    RemoveLargeRegistry(realisticVendors);
    // The exit code is 1 when either registry could not be written; failed starts do not change
    // it.
    ok = ok && realistic;

    ReportSizes(installer);
    return ok ? 0 : 1;
}
