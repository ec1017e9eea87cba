// Prints the installer's start-up time, from process start until its window
// is shown, with no editors in the registry and with a large registry under
// the searched vendor keys (written here and removed again), as medians of
// several runs; then the sizes of the installer's sections and file.
//
// bench_installer [runs]   (default 7 runs per registry)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char WindowTitle[] = "Tarnwick Plugins : Installation";
// The large registry: spread over the five searched vendor keys.
const char* const Vendors[] = {"Tarnwick", "Adobe", "Corel", "Jasc", "Xara"};
constexpr int KeysPerVendor = 4000; // 20,000 keys in all
constexpr int ValuesPerKey = 3;     // 60,000 values in all
constexpr int KeysPerBranch = 100;

std::string SiblingProgram(const char* name)
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    return path.substr(0, path.rfind('\\') + 1) + name;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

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
    std::string line = "\"" + installer + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER start, shown;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    HWND window = nullptr;
    DWORD begun = GetTickCount();
    while (!(window = FindInstallerWindow(pi.dwProcessId)) && GetTickCount() - begun < 120000) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(1);
    }
    QueryPerformanceCounter(&shown);
    double ms = window ? Seconds(start, shown) * 1000.0 : -1;
    if (window)
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

void Report(const char* label, int runs, const std::string& installer)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double ms = TimeOneStart(installer);
        if (ms < 0) {
            std::printf("%s: run %d failed\n", label, i + 1);
            continue;
        }
        times.push_back(ms);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f   (%zu runs)\n", label, times[times.size() / 2],
                times.front(), times.back(), times.size());
    std::fflush(stdout);
}

std::string BenchKey(const char* vendor) { return std::string("Software\\") + vendor + "\\InstallerBench"; }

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
        if (!KeyExists(vendorKey))
            createdVendors->push_back(vendorKey);
        for (int k = 0; k < KeysPerVendor; ++k) {
            char path[300];
            wsprintfA(path, "%s\\Branch%02d\\Photoshop Paint XaraX %04d", BenchKey(vendor).c_str(),
                      k / KeysPerBranch, k);
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
                return false;
            for (int v = 0; v < ValuesPerKey; ++v) {
                char name[32], data[64];
                wsprintfA(name, v == 0 ? "PlugSetting%d" : "Setting%d", v);
                wsprintfA(data, "value %d of key %d, not a folder", v, k);
                RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), lstrlenA(data) + 1);
            }
            RegCloseKey(key);
        }
    }
    return true;
}

void RemoveLargeRegistry(const std::vector<std::string>& createdVendors)
{
    for (const char* vendor : Vendors)
        RegDeleteTreeA(HKEY_CURRENT_USER, BenchKey(vendor).c_str());
    for (const std::string& vendorKey : createdVendors)
        RegDeleteKeyA(HKEY_CURRENT_USER, vendorKey.c_str());
}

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
        char name[9] = {};
        memcpy(name, section->Name, 8);
        std::printf("  section %-8s %9lu bytes in memory, %9lu in the file\n", name, section->Misc.VirtualSize,
                    section->SizeOfRawData);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (runs < 1)
        runs = 1;
    std::string installer = SiblingProgram("installer.exe");

    // One start first, so that the prefix's first-start costs are not counted.
    TimeOneStart(installer);
    Report("start-up, no editors in the registry", runs, installer);

    std::vector<std::string> createdVendors;
    LARGE_INTEGER start, written;
    QueryPerformanceCounter(&start);
    bool ok = WriteLargeRegistry(&createdVendors);
    QueryPerformanceCounter(&written);
    std::printf("wrote %d keys and %d values under the five vendor keys in %.1f s\n",
                KeysPerVendor * 5, KeysPerVendor * 5 * ValuesPerKey, Seconds(start, written));
    if (ok)
        Report("start-up, 20,000 keys and 60,000 values", runs, installer);
    else
        std::printf("writing the large registry failed\n");
    RemoveLargeRegistry(createdVendors);

    ReportSizes(installer);
    return ok ? 0 : 1;
}
