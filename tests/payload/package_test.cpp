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

TEST_F(PayloadInstallTest, LeavesTheDemoPlugInOutWhenItsComponentIsUnticked)
{
    AddExclusion(L"Glimora");
    EXPECT_TRUE(Install(folder_.slash()));
    EXPECT_TRUE(FolderEntries(folder_.path()).empty());
}

} // namespace
