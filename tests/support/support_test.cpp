// The test harness itself: if the registry redirection leaked, every registry
// test would write into the prefix's real hives.
#include "registry_sandbox.h"
#include "temp_dir.h"

namespace {

// The fixture adds nothing: the tests only use what the sandbox gives.
class SandboxTest : public tarn_test::RegistrySandbox {};

TEST_F(SandboxTest, WritesToPredefinedRootsLandInsideTheSandbox)
{
    SetString(HKEY_LOCAL_MACHINE, "Software\\Probe", "v", "machine");
    SetString(HKEY_CLASSES_ROOT, "Probe", "", "classes");

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(sandbox(), "HKLM\\Software\\Probe", 0, KEY_READ, &key));
    char data[32];
    // Filling the buffer first means the string comparison passes only if the query wrote the text
    // and its terminator.
    memset(data, 0xCC, sizeof data);
    DWORD size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size));
    EXPECT_STREQ("machine", data);
    RegCloseKey(key);

    // The empty value name written to the classes root sets the key's default value; opening the
    // key is enough to show it landed here.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(sandbox(), "HKCR\\Probe", 0, KEY_READ, &key));
    RegCloseKey(key);
}

TEST(TempDirTest, RemovesItsTreeIncludingReadOnlyFiles)
{
    std::string kept;
    {
        tarn_test::TempDir dir;
        kept = dir.path();
        dir.MakeDir("a\\b");
        // Three bytes with a zero inside, so the read-back must keep the whole length.
        std::string file = dir.WriteFile("a\\b\\f.bin", std::string("x\0y", 3));
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
        std::string back;
        ASSERT_TRUE(tarn_test::TempDir::ReadFile(file, &back));
        EXPECT_EQ(std::string("x\0y", 3), back);
    }
    // The folder's scope has ended, so its removal must have cleared the read-only file.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kept.c_str()));
}

} // namespace
