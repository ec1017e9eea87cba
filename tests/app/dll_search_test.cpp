// The installer restricts the DLL search before anything else. The effect is
// process-wide and cannot be undone, so the in-process check is one test that
// looks before and after.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/dll_search.h"
#include "child_process.h"
#include "installer_driver.h"
#include "temp_dir.h"

namespace {

using tarn_test::SiblingProgram;
using tarn_test::TempDir;

bool Loads(const char* name)
{
    HMODULE module = LoadLibraryA(name);
    if (!module)
        return false;
    FreeLibrary(module);
    return true;
}

TEST(RestrictDllSearchPath, PlantedDllsAreNoLongerLoadedByName)
{
    // One planted next to this program (the installer's folder is often the
    // Downloads folder), one in the current folder.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(SiblingProgram("tarn-planted.dll").c_str()));
    TempDir current;
    ASSERT_TRUE(CopyFileA(SiblingProgram("tarn-planted.dll").c_str(), (current / "tarn-planted-cwd.dll").c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryA(current.path().c_str()));

    ASSERT_TRUE(Loads("tarn-planted.dll")) << "the planted DLL does not load even without the restriction";
    ASSERT_TRUE(Loads("tarn-planted-cwd.dll"));

    DllSearch result = RestrictDllSearchPath();
    EXPECT_EQ(DllSearch::SystemFolderOnly, result) << "SetDefaultDllDirectories is missing or failed";

    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(Loads("tarn-planted.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_FALSE(Loads("tarn-planted-cwd.dll"));
    // System DLLs still load by name.
    EXPECT_TRUE(Loads("version.dll"));

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    SetCurrentDirectoryA(temp);
}

// Prefers a DLL planted next to the named program over Wine's own, through
// Wine's per-program overrides in the registry; removed again at the end.
class PreferNativeDll {
public:
    PreferNativeDll(const char* program, const char* dll)
        : key_(std::string("Software\\Wine\\AppDefaults\\") + program)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), 0, nullptr,
                                                 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const char order[] = "native,builtin";
        RegSetValueExA(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
        RegCloseKey(key);
    }
    ~PreferNativeDll() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }
    PreferNativeDll(const PreferNativeDll&) = delete;
    PreferNativeDll& operator=(const PreferNativeDll&) = delete;

private:
    std::string key_;
};

// Under Wine a window program loads uxtheme.dll by name when it makes its
// first window, after WinMain has started. With native DLLs preferred for it,
// a copy planted next to the program is what a program without the
// restriction loads; the installer must load the system's own.
TEST(RestrictDllSearchPath, InstallerIgnoresDllPlantedNextToIt)
{
    installer_test::ScratchFolder folder;
    const std::string installerCopy = "tarn-plant-probe-installer.exe";
    const std::string plainCopy = "tarn-plant-probe-plain.exe";
    ASSERT_TRUE(CopyFileA(SiblingProgram("installer.exe").c_str(), (folder / installerCopy).c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(SiblingProgram("tarn-plain-window.exe").c_str(), (folder / plainCopy).c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(SiblingProgram("tarn-planted.dll").c_str(), (folder / "uxtheme.dll").c_str(), FALSE));
    PreferNativeDll plainPrefers(plainCopy.c_str(), "uxtheme");
    PreferNativeDll installerPrefers(installerCopy.c_str(), "uxtheme");

    const std::string controlMarker = folder / "loaded-by-plain.txt";
    SetEnvironmentVariableA("TARN_PLANT_MARKER", controlMarker.c_str());
    {
        tarn_test::ChildProcess plain;
        ASSERT_TRUE(plain.Start("\"" + (folder / plainCopy) + "\""));
        DWORD code = 0;
        ASSERT_TRUE(plain.Wait(20000, &code));
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(controlMarker.c_str()))
        << "the planted DLL is not picked up even without the restriction; the check below would prove nothing";

    const std::string installerMarker = folder / "loaded-by-installer.txt";
    SetEnvironmentVariableA("TARN_PLANT_MARKER", installerMarker.c_str());
    tarn_test::ChildProcess installer;
    ASSERT_TRUE(installer.Start("\"" + (folder / installerCopy) + "\""));
    HWND window = installer_test::WaitForInstallerWindow(installer.id(), 20000);
    EXPECT_NE(nullptr, window);
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    DWORD code = 0xFFFFFFFF;
    EXPECT_TRUE(installer.Wait(15000, &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(installerMarker.c_str()))
        << "the installer loaded the DLL planted next to it";
    SetEnvironmentVariableA("TARN_PLANT_MARKER", nullptr);
}

// Names a program may load by name at some point of its life, planted next
// to the installer. Under Wine some of them are loaded by Wine's own system
// DLLs while the installer's imports are resolved, before its first line
// runs, so that no restriction of the search can keep them out: shcore
// (user32 loads it) and, with native DLLs preferred, imm32, version, zlib1
// and comctl32. On Windows these never come from the program's folder:
// imm32 is a known DLL, shcore one from Windows 8.1 on (and missing before),
// zlib1 is Wine's own, and comctl32 and version are loaded at start only
// because Wine's own system DLLs import them. Every other planted name must
// stay unloaded.
const char* const LoadedByWineBeforeTheProgram[] = {"shcore.dll", "imm32.dll", "version.dll", "zlib1.dll",
                                                    "comctl32.dll"};
const char* const MustNotBeLoaded[] = {"uxtheme.dll", "mpr.dll", "dwmapi.dll", "propsys.dll", "winmm.dll"};

TEST(RestrictDllSearchPath, OnlyDllsWineLoadsBeforeTheInstallerComeFromItsFolder)
{
    for (const bool nativeFirst : {false, true}) {
        SCOPED_TRACE(nativeFirst ? "native DLLs preferred" : "Wine's own load order");
        installer_test::ScratchFolder folder;
        const std::string installerCopy = "tarn-plant-probe-installer.exe";
        ASSERT_TRUE(CopyFileA(SiblingProgram("installer.exe").c_str(), (folder / installerCopy).c_str(), FALSE));
        std::vector<std::unique_ptr<PreferNativeDll>> preferences;
        auto plant = [&](const char* name) {
            ASSERT_TRUE(CopyFileA(SiblingProgram("tarn-planted.dll").c_str(), (folder / name).c_str(), FALSE));
            if (nativeFirst) {
                std::string stem = name;
                stem.resize(stem.size() - 4);
                preferences.push_back(std::make_unique<PreferNativeDll>(installerCopy.c_str(), stem.c_str()));
            }
        };
        for (const char* name : LoadedByWineBeforeTheProgram)
            plant(name);
        for (const char* name : MustNotBeLoaded)
            plant(name);

        const std::string marker = folder / "loaded.txt";
        SetEnvironmentVariableA("TARN_PLANT_MARKER", marker.c_str());
        tarn_test::ChildProcess installer;
        ASSERT_TRUE(installer.Start("\"" + (folder / installerCopy) + "\""));
        HWND window = installer_test::WaitForInstallerWindow(installer.id(), 20000);
        EXPECT_NE(nullptr, window) << "the installer did not start with the planted DLLs beside it";
        if (window)
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        DWORD code = 0xFFFFFFFF;
        EXPECT_TRUE(installer.Wait(15000, &code));
        SetEnvironmentVariableA("TARN_PLANT_MARKER", nullptr);

        std::string loaded;
        TempDir::ReadFile(marker, &loaded);
        std::vector<std::string> names;
        for (size_t start = 0, end; (end = loaded.find("\r\n", start)) != std::string::npos; start = end + 2)
            names.push_back(loaded.substr(start, end - start));
        EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                [](const std::string& name) { return lstrcmpiA(name.c_str(), "shcore.dll") == 0; }))
            << "Wine took none of the planted copies, not even its shcore: the check below would prove nothing";
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(std::any_of(std::begin(LoadedByWineBeforeTheProgram), std::end(LoadedByWineBeforeTheProgram),
                                    [&](const char* w) { return lstrcmpiA(w, name.c_str()) == 0; }))
                << "the installer loaded " << name << " from its own folder";
        }
    }
}

// The search restriction acts only on what is loaded after the installer has
// started. The DLLs in its import table are loaded before its first line
// runs; a planted copy of one of them would win unless Windows takes that DLL
// from the system folder whatever the search order. It does so for the
// KnownDLLs (the Session Manager's KnownDLLs list; 32-bit programs on 64-bit
// Windows get the 32-bit copies of the same list). These names are on that
// list in every Windows from 7 to 11. Left out on purpose: DLLs that were
// known only in some versions (lpk, usp10, urlmon, wininet, iertutil up to
// Windows 8; combase, coml2, gdiplus, shcore from Windows 8 or 10), and
// comctl32, which is never one.
const char* const KnownDllsOnWindows7To11[] = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll",    "imagehlp.dll",
    "imm32.dll",    "kernel32.dll", "msctf.dll",   "msvcrt.dll",  "normaliz.dll", "nsi.dll",
    "ole32.dll",    "oleaut32.dll", "psapi.dll",   "rpcrt4.dll",  "sechost.dll",  "setupapi.dll",
    "shell32.dll",  "shlwapi.dll",  "user32.dll",  "wldap32.dll", "ws2_32.dll",
    // Not on the list, but mapped into every process by the system itself
    // before any search.
    "ntdll.dll",
};

bool IsKnownDll(const std::string& name)
{
    for (const char* known : KnownDllsOnWindows7To11)
        if (lstrcmpiA(known, name.c_str()) == 0)
            return true;
    return false;
}

// The DLL names in a 32-bit PE file's import and delay-import tables, read
// from the file's bytes. False, with the reason, for a file that is not one.
bool ImportedDlls(const std::string& bytes, std::vector<std::string>* names, std::string* error)
{
    auto fits = [&](size_t offset, size_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };
    IMAGE_DOS_HEADER dos;
    if (!fits(0, sizeof dos)) {
        *error = "shorter than a DOS header";
        return false;
    }
    std::memcpy(&dos, bytes.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 || !fits(dos.e_lfanew, sizeof nt)) {
        *error = "no PE header";
        return false;
    }
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        *error = "not a 32-bit PE file";
        return false;
    }
    const size_t sectionsAt = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    if (!fits(sectionsAt, sections.size() * sizeof(IMAGE_SECTION_HEADER))) {
        *error = "section table outside the file";
        return false;
    }
    if (!sections.empty())
        std::memcpy(sections.data(), bytes.data() + sectionsAt, sections.size() * sizeof(IMAGE_SECTION_HEADER));
    // File offset of an address relative to the image, or npos.
    auto offsetOf = [&](DWORD rva) -> size_t {
        for (const IMAGE_SECTION_HEADER& section : sections)
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData)
                return section.PointerToRawData + (rva - section.VirtualAddress);
        return std::string::npos;
    };
    auto nameAt = [&](DWORD rva, std::string* name) {
        size_t at = offsetOf(rva);
        if (at == std::string::npos || at >= bytes.size())
            return false;
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            return false;
        name->assign(bytes, at, end - at);
        return !name->empty();
    };
    const IMAGE_DATA_DIRECTORY* directories = nt.OptionalHeader.DataDirectory;
    const DWORD directoryCount = nt.OptionalHeader.NumberOfRvaAndSizes;

    if (directoryCount > IMAGE_DIRECTORY_ENTRY_IMPORT && directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress) {
        size_t at = offsetOf(directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
        for (;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            IMAGE_IMPORT_DESCRIPTOR entry;
            if (at == std::string::npos || !fits(at, sizeof entry)) {
                *error = "import table outside the file";
                return false;
            }
            std::memcpy(&entry, bytes.data() + at, sizeof entry);
            if (entry.Name == 0)
                break;
            std::string name;
            if (!nameAt(entry.Name, &name)) {
                *error = "import entry without a readable name";
                return false;
            }
            names->push_back(name);
        }
    }
    if (directoryCount > IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT &&
        directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress) {
        // Attributes, DllNameRVA, ... ; old tools wrote addresses instead of RVAs.
        size_t at = offsetOf(directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress);
        for (;; at += 8 * sizeof(DWORD)) {
            DWORD entry[8];
            if (at == std::string::npos || !fits(at, sizeof entry)) {
                *error = "delay-import table outside the file";
                return false;
            }
            std::memcpy(entry, bytes.data() + at, sizeof entry);
            if (entry[1] == 0)
                break;
            DWORD rva = (entry[0] & 1) ? entry[1] : entry[1] - nt.OptionalHeader.ImageBase;
            std::string name;
            if (!nameAt(rva, &name)) {
                *error = "delay-import entry without a readable name";
                return false;
            }
            names->push_back(name);
        }
    }
    return true;
}

// The reader itself: every DLL that this test program's own file imports is
// loaded in this process, and the list is not empty.
TEST(ImportedDlls, ReadsTheImportsThatTheLoaderLoaded)
{
    char self[MAX_PATH] = "";
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, self, MAX_PATH));
    std::string bytes, error;
    ASSERT_TRUE(TempDir::ReadFile(self, &bytes)) << self;
    std::vector<std::string> names;
    ASSERT_TRUE(ImportedDlls(bytes, &names, &error)) << self << ": " << error;
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(nullptr, GetModuleHandleA(name.c_str())) << "read as imported, but not loaded";
    }
    // A file that is no PE file is refused with a reason.
    names.clear();
    EXPECT_FALSE(ImportedDlls(std::string("MZ not a program"), &names, &error));
    EXPECT_FALSE(error.empty());
}

// Each DLL imported is loaded, with what it loads in turn, by every run
// before its first line: only DLLs that Windows takes from the system folder,
// and of those not the ones that only the window, a screen reader, a network
// folder or the install record need; they are loaded when first used (under
// Wine, ole32 and oleaut32 alone were 2 MiB of an unattended install's
// working set).
TEST(RestrictDllSearchPath, InstallerImportsOnlyKnownDllsThatEveryRunNeeds)
{
    const std::string installer = SiblingProgram("installer.exe");
    std::string bytes, error;
    ASSERT_TRUE(TempDir::ReadFile(installer, &bytes)) << installer;
    std::vector<std::string> names;
    ASSERT_TRUE(ImportedDlls(bytes, &names, &error)) << installer << ": " << error;
    ASSERT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const std::string& n) { return lstrcmpiA(n.c_str(), "kernel32.dll") == 0; }))
        << "the import table of " << installer << " was not read";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsKnownDll(name)) << installer << " imports " << name
                                      << ", which Windows may load from the installer's own folder";
    }
    for (const char* late : {"ole32.dll", "oleaut32.dll", "oleacc.dll", "mpr.dll", "bcrypt.dll", "comctl32.dll"}) {
        SCOPED_TRACE(late);
        EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                                 [&](const std::string& n) { return lstrcmpiA(n.c_str(), late) == 0; }))
            << installer << " imports it";
    }
}

} // namespace
