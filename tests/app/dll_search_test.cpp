// The installer restricts the DLL search before anything else. The effect is
// process-wide and cannot be undone, so the in-process check is one test that
// looks before and after.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/dll_search.h"
#include "child_process.h"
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

} // namespace
