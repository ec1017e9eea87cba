// The installer restricts the DLL search before anything else. The effect is
// process-wide and cannot be undone, so the in-process check is one test that
// looks before and after.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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

} // namespace
