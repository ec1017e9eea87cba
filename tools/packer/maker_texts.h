#pragma once
// The maker's texts and their look from profile.ini, checked against the
// places the installer shows them in: the buffer each goes to, the room it
// has on the window (measured in the font the installer draws it with), the
// characters that font can show, and how readable its colour is on the
// pixels of the background under it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "profile/maker_profile.h"
#include "tools/packer/artwork.h"
#include "tools/packer/pack_failure.h"
#include "tools/packer/profile_ini.h"

struct VersionTexts {
    std::wstring company, product, version, copyright, description;
    unsigned short parts[4] = {0, 0, 0, 0}; // version as numbers
};

// The colours of the texts (0x00RRGGBB, in the order of ProfileColour) and
// the completion lines' place; where the profile gives none, today's look.
struct MakerLook {
    std::array<uint32_t, kProfileColourCount> colours;
    int completionX = kDefaultCompletionX;
    int completionY = kDefaultCompletionY;
    bool completionPlaceGiven = false;
    // Whether each value given could be read (a refused one is not checked
    // any further; its problem says why).
    std::array<bool, kProfileColourCount> colourValid;
    bool placeValid = true;
};

struct MakerTexts {
    std::array<std::wstring, kProfileTextCount> text;
    // Whether each text is given, and whether it passed its own checks (a
    // text that did not is not used by checks that build on it, such as the
    // component key's, which would only repeat its problem; its colour is
    // still measured where it stands).
    std::array<bool, kProfileTextCount> given;
    std::array<bool, kProfileTextCount> valid;
    // Whether each drawn text fits its place: the colour of one that does not
    // is measured once it does (where it ends decides what it stands on).
    std::array<bool, kProfileTextCount> fits;
    VersionTexts version;
    MakerLook look;
};

// The profile key of each text, "section.key".
const wchar_t* ProfileKeyOf(ProfileText which);
// The profile key of each colour, "colours.key".
const wchar_t* ProfileKeyOf(ProfileColour which);
// Every key profile.ini may hold.
std::vector<std::wstring> ProfileKeys();

// The window the texts are checked against: the background's size, which the
// window takes, its pixels, and the installer's own texts drawn on it in the
// maker's colours (from the stub's string table).
struct WindowLook {
    const Picture* background = nullptr; // null: the window is not known, no place is checked
    std::wstring backgroundName;         // the background's file (or the stub's bitmap), in problems
    std::wstring noEditorPrompt;         // over the folder list when no editor was found
    std::vector<std::wstring> statusTexts; // the buttons' status-line texts
};

// Takes the texts and the look from the parsed profile and checks each on
// its own, and each drawn text against its place on the window.
MakerTexts CheckMakerTexts(const IniFile& ini, const std::wstring& item, const WindowLook& window,
                           Problems* problems);

// The room on the window for a text (0 when it is not drawn on the window)
// and the font heights it is drawn in, for a window of that width.
struct TextPlace {
    int width;
    int fontHeights[2]; // 0 = unused
    bool underline;
};
TextPlace PlaceOf(ProfileText which, int windowWidth, int completionX = kDefaultCompletionX);

// Width and height in pixels of `text` in the installer's font of that
// height; `missing` receives the characters (code points) the font lacks.
SIZE MeasureTextBox(const std::wstring& text, int fontHeight, bool underline, std::vector<uint32_t>* missing);
// The width alone; `missing` gets the lacking characters as text.
int MeasureText(const std::wstring& text, int fontHeight, bool underline, std::wstring* missing);

// "U+1F3A8 (🎨)" for a character, "U+0009" for a control character: a
// character outside the first plane is named once, by its code point.
std::wstring CharacterName(uint32_t codePoint);

// The VS_VERSIONINFO resource for the texts.
std::vector<unsigned char> VersionResource(const VersionTexts& version);
// The look resource the installer reads (see kProfileLookId).
std::vector<unsigned char> LookResource(const MakerLook& look);
