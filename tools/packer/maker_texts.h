#pragma once
// The maker's texts from profile.ini, checked against the places the
// installer shows them in: the buffer each goes to, the room it has on the
// window (measured in the font the installer draws it with), and the
// characters that font can show.
#include <array>
#include <string>
#include <vector>

#include "profile/maker_profile.h"
#include "tools/packer/profile_ini.h"

struct VersionTexts {
    std::wstring company, product, version, copyright, description;
    unsigned short parts[4] = {0, 0, 0, 0}; // version as numbers
};

struct MakerTexts {
    std::array<std::wstring, kProfileTextCount> text;
    VersionTexts version;
};

// The profile key of each text, "section.key".
const wchar_t* ProfileKeyOf(ProfileText which);
// Every key profile.ini may hold.
std::vector<std::wstring> ProfileKeys();

// Takes the texts from the parsed profile and checks them; `windowWidth` is
// the background's width, which the window takes. `item` names the file.
MakerTexts CheckMakerTexts(const IniFile& ini, const std::wstring& item, int windowWidth);

// The room on the window for a text (0 when it is not drawn on the window)
// and the font heights it is drawn in, for a window of that width.
struct TextPlace {
    int width;
    int fontHeights[2]; // 0 = unused
    bool underline;
};
TextPlace PlaceOf(ProfileText which, int windowWidth);

// Width in pixels of `text` in the installer's font of that height, and
// whether the font has every character.
int MeasureText(const std::wstring& text, int fontHeight, bool underline, std::wstring* missing);

// The VS_VERSIONINFO resource for the texts.
std::vector<unsigned char> VersionResource(const VersionTexts& version);
