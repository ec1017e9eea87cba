// The installer's reading of the maker's texts: built-in texts without a
// string table, the table's texts where it has them, each in its own buffer.
#include "profile/maker_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "child_process.h"

namespace {

// The texts the installer showed before makers could change them.
const wchar_t* const kTodaysTexts[kProfileTextCount] = {
    L"Tarnwick Plugins : Installation",
    L"www.tarnwick-plugins.example",
    L"https://www.tarnwick-plugins.example/help/install.html",
    L"Visit Tarnwick Plugins Home Page",
    L"Swirlen Glimora demo",
    L"Select to install Swirlen Glimora filter",
    L"Glimora",
    L"Tarnwick",
    L"Please Select Your Plug-Ins Folder",
    L"Select folder where setup will install files:",
    L"   Installation completed. Please",
    L"restart your image editor to",
    L"activate the plug-ins installed.",
};

class ResourceModule {
public:
    explicit ResourceModule(const std::string& path)
        : module_(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;
    ~ResourceModule()
    {
        if (module_)
            FreeLibrary(module_);
    }
    HINSTANCE get() const { return module_; }

private:
    HMODULE module_;
};

MakerProfile Canaried()
{
    MakerProfile profile;
    memset(&profile, 0xCC, sizeof profile);
    return profile;
}

TEST(MakerProfile, WithoutStringTableShowsTodaysTexts)
{
    MakerProfile profile = Canaried();
    LoadMakerProfile(GetModuleHandleW(nullptr), &profile);
    for (int i = 0; i < kProfileTextCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(kTodaysTexts[i], ProfileTextOf(&profile, static_cast<ProfileText>(i)));
    }
}

TEST(MakerProfile, SlotsCoverEveryBufferOnce)
{
    // Each text has its own buffer, and its capacity is the buffer's.
    size_t total = 0;
    for (int i = 0; i < kProfileTextCount; ++i) {
        SCOPED_TRACE(i);
        const ProfileTextSlot& slot = kProfileTextSlots[i];
        EXPECT_LT(static_cast<size_t>(lstrlenA(slot.builtIn)), slot.capacity);
        total += slot.capacity * sizeof(wchar_t);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(kProfileTextSlots[j].offset, slot.offset);
    }
    EXPECT_EQ(sizeof(MakerProfile), total);
}

// profile_strings.dll: strings for some ids, one of them filling its buffer
// exactly, one with characters outside any code page; 4003 and 4012 absent.
TEST(MakerProfile, ReadsTheStringTableAndKeepsBuiltInTextsForMissingIds)
{
    ResourceModule strings(tarn_test::SiblingProgram("profile_strings.dll"));
    ASSERT_NE(nullptr, strings.get());
    MakerProfile profile = Canaried();
    LoadMakerProfile(strings.get(), &profile);
    const wchar_t* expected[kProfileTextCount] = {
        L"Corvane Studio : Setup",
        L"www.a-web-address-of-exactly-fifty-nine-characterss.example",
        L"https://corvane.example/help",
        kTodaysTexts[3],
        L"Lumetric Haze \u00e9\u0416\u8868",
        L"Tick to install",
        L"Haze",
        L"Corvane \U0001F600 Studio",
        L"Pick a folder",
        L"Where to?",
        L"Done.",
        L"Restart",
        kTodaysTexts[12],
    };
    ASSERT_EQ(59u, wcslen(expected[1]));
    for (int i = 0; i < kProfileTextCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(expected[i], ProfileTextOf(&profile, static_cast<ProfileText>(i)));
    }
}

} // namespace
