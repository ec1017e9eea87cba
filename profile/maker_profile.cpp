#include "profile/maker_profile.h"

#include <cstddef>

#define PROFILE_SLOT(field, text) \
    {static_cast<unsigned short>(offsetof(MakerProfile, field)), \
     static_cast<unsigned short>(sizeof(MakerProfile::field) / sizeof(wchar_t)), text}

const ProfileTextSlot kProfileTextSlots[kProfileTextCount] = {
    PROFILE_SLOT(windowTitle, L"Tarnwick Plugins : Installation"),
    PROFILE_SLOT(webAddress, L"www.tarnwick-plugins.example"),
    PROFILE_SLOT(helpPage, L"https://www.tarnwick-plugins.example/help/install.html"),
    PROFILE_SLOT(linkHelp, L"Visit Tarnwick Plugins Home Page"),
    PROFILE_SLOT(componentCaption, L"Swirlen Glimora demo"),
    PROFILE_SLOT(componentHelp, L"Select to install Swirlen Glimora filter"),
    PROFILE_SLOT(componentKey, L"Glimora"),
    PROFILE_SLOT(makerFolder, L"Tarnwick"),
    PROFILE_SLOT(browseTitle, L"Please Select Your Plug-Ins Folder"),
    PROFILE_SLOT(listPrompt, L"Select folder where setup will install files:"),
    PROFILE_SLOT(completion[0], L"   Installation completed. Please"),
    PROFILE_SLOT(completion[1], L"restart your image editor to"),
    PROFILE_SLOT(completion[2], L"activate the plug-ins installed."),
};

#undef PROFILE_SLOT

void LoadMakerProfile(HINSTANCE module, MakerProfile* profile)
{
    for (int i = 0; i < kProfileTextCount; ++i) {
        const ProfileTextSlot& slot = kProfileTextSlots[i];
        wchar_t* text = ProfileTextOf(profile, static_cast<ProfileText>(i));
        // The packer refuses texts that do not fit, so LoadStringW never cuts one.
        if (LoadStringW(module, kProfileStringBase + i, text, slot.capacity) > 0)
            continue;
        lstrcpynW(text, slot.builtIn, slot.capacity);
    }
}
