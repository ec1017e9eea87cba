/*
 * Fills a MakerProfile from the module's resources and falls back to built-in values.
 * kProfileTextSlots holds one entry per ProfileText in enum order: the field's offset, its
 * capacity and its ASCII text. LoadMakerProfile walks that table by index and tries string id
 * kProfileStringBase + i first. LoadLook then sets the default colours and completion position,
 * and replaces them only from a data resource of exactly kProfileLookSize bytes.
 */
#include "profile/maker_profile.h"

#include <cstddef>

// The capacity counts the terminating zero: webAddress[60] gives 60.
#define PROFILE_SLOT(field, text) \
    {static_cast<unsigned short>(offsetof(MakerProfile, field)), \
     static_cast<unsigned short>(sizeof(MakerProfile::field) / sizeof(wchar_t)), text}

// Entries must follow the ProfileText order, because the loading loop uses each index both as the
// enum value and as the string id offset.
const ProfileTextSlot kProfileTextSlots[kProfileTextCount] = {
    PROFILE_SLOT(windowTitle, "Tarnwick Plugins : Installation"),
    PROFILE_SLOT(webAddress, "www.tarnwick-plugins.example"),
    PROFILE_SLOT(helpPage, "https://www.tarnwick-plugins.example/help/install.html"),
    PROFILE_SLOT(linkHelp, "Visit Tarnwick Plugins Home Page"),
    PROFILE_SLOT(componentCaption, "Swirlen Glimora demo"),
    PROFILE_SLOT(componentHelp, "Select to install Swirlen Glimora filter"),
    PROFILE_SLOT(componentKey, "Glimora"),
    PROFILE_SLOT(makerFolder, "Tarnwick"),
    PROFILE_SLOT(browseTitle, "Please Select Your Plug-Ins Folder"),
    PROFILE_SLOT(listPrompt, "Select folder where setup will install files:"),
    PROFILE_SLOT(completion[0], "   Installation completed. Please"),
    PROFILE_SLOT(completion[1], "restart your image editor to"),
    PROFILE_SLOT(completion[2], "activate the plug-ins installed."),
};

#undef PROFILE_SLOT

// The order follows ProfileColour: Link, VisitedLink, Prompt, ComponentCaption, Completion,
// Status.
const COLORREF kProfileColourDefaults[kProfileColourCount] = {
    RGB(0, 0, 255), RGB(128, 0, 128), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255),
};

namespace {

void LoadLook(HINSTANCE module, MakerProfile* profile)
{
    // Defaults are set first, so a missing or wrongly sized resource still leaves a complete look.
    for (int i = 0; i < kProfileColourCount; ++i)
        profile->colours[i] = kProfileColourDefaults[i];
    profile->completionX = kDefaultCompletionX;
    profile->completionY = kDefaultCompletionY;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kProfileLookId), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (!found || SizeofResource(module, found) != kProfileLookSize)
        return;
    HGLOBAL loaded = LoadResource(module, found);
    const unsigned char* look = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    if (!look)
        return;
    // Each colour takes 4 bytes and the fourth is ignored. Afterwards `look` points at byte 24,
    // where x and y begin; bytes 0x12 0x01 give x = 274.
    for (int i = 0; i < kProfileColourCount; ++i, look += 4)
        profile->colours[i] = static_cast<COLORREF>(look[0] | look[1] << 8 | look[2] << 16);
    profile->completionX = look[0] | look[1] << 8;
    profile->completionY = look[2] | look[3] << 8;
}

} // namespace

void LoadMakerProfile(HINSTANCE module, MakerProfile* profile)
{
    for (int i = 0; i < kProfileTextCount; ++i) {
        const ProfileTextSlot& slot = kProfileTextSlots[i];
        wchar_t* text = ProfileTextOf(profile, static_cast<ProfileText>(i));
        // The packer refuses texts that do not fit, so LoadStringW never cuts one.
        if (LoadStringW(module, kProfileStringBase + i, text, slot.capacity) > 0)
            continue;
        // The built-in texts are ASCII: each byte is the character's number.
        int k = 0;
        // The copy stops one short of the capacity to leave room for the zero.
        for (; slot.builtIn[k] && k + 1 < slot.capacity; ++k)
            text[k] = static_cast<wchar_t>(static_cast<unsigned char>(slot.builtIn[k]));
        text[k] = L'\0';
    }
    LoadLook(module, profile);
}
