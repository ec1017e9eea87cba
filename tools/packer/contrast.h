#pragma once
// Readability of a text colour on a maker's picture, as the Web Content
// Accessibility Guidelines (WCAG 2) measure it: the contrast ratio of two
// colours' relative luminances, (lighter + 0.05) / (darker + 0.05), from 1
// (the same) to 21 (black on white). Normal text needs at least 4.5.
#include <windows.h>

#include <cstdint>

#include "tools/packer/artwork.h"

constexpr double kMinimumContrast = 4.5;

// Relative luminance of a colour given as 0x00RRGGBB, from 0 to 1.
double RelativeLuminance(uint32_t rgb);
double ContrastRatio(uint32_t rgb1, uint32_t rgb2);

// The picture's pixel within `box` (right and bottom exclusive, clipped to
// the picture) on which `textRgb` has the least contrast, and that contrast;
// ratio 0 when the box holds no pixel of the picture.
struct WorstContrast {
    double ratio = 0;
    int x = 0, y = 0;
    uint32_t pixel = 0;
};
WorstContrast WorstContrastIn(const Picture& picture, RECT box, uint32_t textRgb);
