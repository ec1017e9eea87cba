#pragma once
// What belongs to the plug-in's maker rather than to the program: window
// title, web link, component, maker folder, prompts, and the look of the
// texts on the maker's pictures (their colours, where the completion lines
// stand). The packer stores a maker's texts in the installer's string table
// under fixed ids and the look in a small data resource; an installer
// without them shows its built-in texts and today's look (the Tarnwick demo).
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

// The colours of the texts, in this order in MakerProfile and in the look
// resource (the skin's text roles, in the same order).
enum class ProfileColour : int {
    Link,             // the web link
    VisitedLink,      // the web link once it has been clicked
    Prompt,           // the text over the folder list
    ComponentCaption, // beside the component's check box
    Completion,       // the completion screen's lines
    Status,           // the status line on the bottom band
};
constexpr int kProfileColourCount = 6;

// The look resource: RT_RCDATA with this id, exactly kProfileLookSize bytes,
// little-endian: kProfileColourCount colours as COLORREF (0x00BBGGRR), then
// the completion lines' x and the first line's y as 16-bit numbers. Any other
// size is not this program's look and leaves the built-in one.
constexpr UINT kProfileLookId = 4000;
constexpr int kProfileLookSize = kProfileColourCount * 4 + 2 * 2;

// Today's look: link blue, visited link purple, black texts, a white status
// line; the completion lines at (274, 100), 16 pixels apart.
extern const COLORREF kProfileColourDefaults[kProfileColourCount];
constexpr int kDefaultCompletionX = 274;
constexpr int kDefaultCompletionY = 100;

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
    COLORREF colours[kProfileColourCount];
    int completionX; // left edge of the completion lines
    int completionY; // top of the first; each next one 16 pixels lower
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
// text where the module has none (or an empty one), and the look with the
// module's look resource, or today's look where it has none of the right size.
void LoadMakerProfile(HINSTANCE module, MakerProfile* profile);
