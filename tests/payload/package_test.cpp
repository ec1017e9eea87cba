// The packaging path end to end: the build carries the demo plug-in in this
// program through the payload generator, and the installed file is the very
// module the build made, loadable and intact.
#include "payload_fixture.h"

#include "child_process.h"

namespace {

using payload_test::FolderEntries;
using payload_test::PayloadInstallTest;

TEST_F(PayloadInstallTest, InstallsTheDemoPlugInAsALoadableModule)
{
    EXPECT_TRUE(Install(folder_.slash()));
    EXPECT_EQ(std::set<std::string>({"SwirlenGlimoraDemo.8bf"}), FolderEntries(folder_.path()));

    std::string built;
    std::string installed;
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf"), &built));
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(folder_ / "SwirlenGlimoraDemo.8bf", &installed));
    EXPECT_GT(built.size(), 1024u);
    EXPECT_TRUE(built == installed) << built.size() << " bytes built, " << installed.size() << " installed";

    HMODULE plugin = LoadLibraryA((folder_ / "SwirlenGlimoraDemo.8bf").c_str());
    ASSERT_NE(nullptr, plugin) << GetLastError();
    typedef int (*Describe)(char*, int);
    Describe describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(GetProcAddress(plugin, "DescribeSwirlenPlugin")));
    ASSERT_NE(nullptr, describe);
    char text[16];
    memset(text, 0xCC, sizeof text);
    int length = describe(text, sizeof text);
    EXPECT_STREQ("Swirlen Glimora", text);
    EXPECT_GT(length, 15);
    FreeLibrary(plugin);
}

// This program carries the demo plug-in uncompressed, so one build: the one
// its header names. A 64-bit editor's folder gets nothing of it.
TEST_F(PayloadInstallTest, TheUncompressedPlugInIsForItsHeadersMachineOnly)
{
    CarriedMachines carried;
    memset(&carried, 0xCC, sizeof carried);
    ListCarriedMachines(GetModuleHandleW(nullptr), &carried);
    ASSERT_EQ(1, carried.count);
    EXPECT_EQ(IMAGE_FILE_MACHINE_I386, carried.machine[0]);
    EXPECT_TRUE(CarriesBuildFor(carried, IMAGE_FILE_MACHINE_I386));
    EXPECT_FALSE(CarriesBuildFor(carried, IMAGE_FILE_MACHINE_AMD64));

    EXPECT_TRUE(InstallPayloads(GetModuleHandleW(nullptr), folder_.wslash().c_str(), IMAGE_FILE_MACHINE_AMD64,
                                &outcome_));
    EXPECT_TRUE(NoFailure(outcome_.file));
    EXPECT_TRUE(FolderEntries(folder_.path()).empty());
}

// An editor that has the plug-in loaded holds it as a mapped image: the
// install says "in use", keeps the loaded file, and works once it is unloaded.
TEST_F(PayloadInstallTest, PlugInLoadedByAnEditorIsReportedInUseAndReplacedOnceUnloaded)
{
    // A different build of the plug-in stands there: the same module with one
    // byte of its DOS stub changed, which still loads.
    std::string older;
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf"), &older));
    older[0x40] ^= 0x55;
    std::wstring installed = folder_.WriteFile(std::wstring(L"SwirlenGlimoraDemo.8bf"), older);
    HMODULE plugin = LoadLibraryW(installed.c_str());
    ASSERT_NE(nullptr, plugin) << GetLastError();

    EXPECT_FALSE(Install(folder_.slash()));
    EXPECT_STREQ(L"SwirlenGlimoraDemo.8bf", outcome_.file.item);
    EXPECT_EQ(installed, outcome_.file.target);
    EXPECT_EQ(static_cast<unsigned long>(ERROR_SHARING_VIOLATION), outcome_.file.systemError);
    FreeLibrary(plugin);
    std::string kept;
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(installed, &kept));
    EXPECT_TRUE(kept == older);
    EXPECT_EQ(std::set<std::string>({"SwirlenGlimoraDemo.8bf"}), FolderEntries(folder_.path()));

    EXPECT_TRUE(Install(folder_.slash()));
    std::string built;
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf"), &built));
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(installed, &kept));
    EXPECT_TRUE(kept == built);
}

TEST_F(PayloadInstallTest, LeavesTheDemoPlugInOutWhenItsComponentIsUnticked)
{
    AddExclusion(L"Glimora");
    EXPECT_TRUE(Install(folder_.slash()));
    EXPECT_TRUE(FolderEntries(folder_.path()).empty());
}

} // namespace
