// The installer's reading of the maker's texts: built-in texts without a
// string table, the table's texts where it has them, each in its own buffer.
#include "profile/maker_profile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "child_process.h"
#include "resource_module.h"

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

MakerProfile Canaried()
{
    MakerProfile profile;
    memset(&profile, 0xCC, sizeof profile);
    return profile;
}

// Link blue, visited purple, black texts, a white status line; the
// completion lines at (274, 100).
const COLORREF kTodaysColours[kProfileColourCount] = {RGB(0, 0, 255), RGB(128, 0, 128), 0, 0, 0, RGB(255, 255, 255)};

void ExpectTodaysLook(const MakerProfile& profile)
{
    for (int i = 0; i < kProfileColourCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kTodaysColours[i], profile.colours[i]);
    }
    EXPECT_EQ(274, profile.completionX);
    EXPECT_EQ(100, profile.completionY);
}

// This program has no string table of the maker's, and its look resource
// (short_look.rc) is a byte short of the installer's.
TEST(MakerProfile, WithoutStringTableOrLookShowsTodaysTextsAndLook)
{
    HRSRC look = FindResourceW(nullptr, MAKEINTRESOURCEW(kProfileLookId), MAKEINTRESOURCEW(10));
    ASSERT_NE(nullptr, look);
    ASSERT_EQ(static_cast<DWORD>(kProfileLookSize - 1), SizeofResource(nullptr, look));
    MakerProfile profile = Canaried();
    LoadMakerProfile(GetModuleHandleW(nullptr), LANG_NEUTRAL, &profile);
    for (int i = 0; i < kProfileTextCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(kTodaysTexts[i], ProfileTextOf(&profile, static_cast<ProfileText>(i)));
    }
    ExpectTodaysLook(profile);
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
    // The texts come first, the look after them.
    EXPECT_EQ(offsetof(MakerProfile, colours), total);
}

// profile_strings.dll: strings for some ids, one of them filling its buffer
// exactly, one with characters outside any code page; 4003 and 4012 absent.
TEST(MakerProfile, ReadsTheStringTableAndKeepsBuiltInTextsForMissingIds)
{
    ResourceModule strings(tarn_test::SiblingProgram("profile_strings.dll"));
    ASSERT_NE(nullptr, strings.get());
    MakerProfile profile = Canaried();
    LoadMakerProfile(strings.get(), LANG_NEUTRAL, &profile);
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
    const COLORREF colours[kProfileColourCount] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
    for (int i = 0; i < kProfileColourCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(colours[i], profile.colours[i]);
    }
    EXPECT_EQ(40, profile.completionX);
    EXPECT_EQ(120, profile.completionY);
}

} // namespace
