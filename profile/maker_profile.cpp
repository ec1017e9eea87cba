#include "profile/maker_profile.h"

#include <cstddef>

#define PROFILE_SLOT(field, text) \
    {static_cast<unsigned short>(offsetof(MakerProfile, field)), \
     static_cast<unsigned short>(sizeof(MakerProfile::field) / sizeof(wchar_t)), text}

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
        for (; slot.builtIn[k] && k + 1 < slot.capacity; ++k)
            text[k] = static_cast<wchar_t>(static_cast<unsigned char>(slot.builtIn[k]));
        text[k] = L'\0';
    }
}
