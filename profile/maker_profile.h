#pragma once
// The texts that belong to the plug-in's maker rather than to the program:
// window title, web link, component, maker folder, prompts. The packer
// stores a maker's texts in the installer's string table under fixed ids; an
// installer without them shows its built-in texts (the Tarnwick demo).
#include <windows.h>

#include <cstddef>

// Which text; also the offset of its string id from kProfileStringBase.
enum class ProfileText : int {
    WindowTitle,
    WebAddress,       // the web link's caption
    HelpPage,         // opened when the link is clicked
    LinkHelp,         // status line while the mouse is over the link
    ComponentCaption,
    ComponentHelp,
    ComponentKey,     // carried files whose names hold it belong to the component
    MakerFolder,      // appended to each offered folder; no backslash
    BrowseTitle,      // the folder browser's title
    ListPrompt,       // above the folder list
    Completion1,      // the three lines of the completion screen
    Completion2,
    Completion3,
};
constexpr int kProfileTextCount = 13;

// String ids kProfileStringBase + ProfileText; all in one string table block.
constexpr UINT kProfileStringBase = 4000;
static_assert(kProfileStringBase % 16 == 0 && kProfileTextCount <= 16, "one string table block");

struct MakerProfile {
    // Capacities are those of the places the texts go to (the skin's caption,
    // help and key buffers; folder texts leave room for the path in front).
    wchar_t windowTitle[100];
    wchar_t webAddress[60];
    wchar_t helpPage[260];
    wchar_t linkHelp[80];
    wchar_t componentCaption[40];
    wchar_t componentHelp[80];
    wchar_t componentKey[40];
    wchar_t makerFolder[64];
    wchar_t browseTitle[100];
    wchar_t listPrompt[100];
    wchar_t completion[3][80];
};

// Where one text lives in MakerProfile, its capacity in UTF-16 units with the
// terminating zero, and the built-in text.
struct ProfileTextSlot {
    unsigned short offset;
    unsigned short capacity;
    const char* builtIn; // plain ASCII, kept narrow: half the bytes in the program
};
extern const ProfileTextSlot kProfileTextSlots[kProfileTextCount];

inline wchar_t* ProfileTextOf(MakerProfile* profile, ProfileText which)
{
    return reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(profile) +
                                      kProfileTextSlots[static_cast<int>(which)].offset);
}

// Fills every text with the module's string of its id, or with the built-in
// text where the module has none (or an empty one).
void LoadMakerProfile(HINSTANCE module, MakerProfile* profile);
