/*
 * Computes the WCAG 2 relative luminance of a 0x00RRGGBB colour, the contrast ratio of two
 * colours, and the pixel inside a box of a picture where a text colour has the least contrast.
 * WorstContrastIn calls ContrastRatio for each pixel, and ContrastRatio calls RelativeLuminance on
 * both colours.
 */
#include "tools/packer/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// One sRGB channel (0..255) made linear, with the threshold WCAG 2 gives.
double Linear(unsigned channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(uint32_t rgb)
{
    // Red is bits 16 to 23, green 8 to 15 and blue 0 to 7. For example, white 0xFFFFFF gives
    // 0.2126 + 0.7152 + 0.0722 = 1, and black gives 0.
    return 0.2126 * Linear(rgb >> 16 & 0xFF) + 0.7152 * Linear(rgb >> 8 & 0xFF) + 0.0722 * Linear(rgb & 0xFF);
}

double ContrastRatio(uint32_t rgb1, uint32_t rgb2)
{
    const double a = RelativeLuminance(rgb1), b = RelativeLuminance(rgb2);
    // The order of the two arguments does not matter. White against black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

WorstContrast WorstContrastIn(const Picture& picture, RECT box, uint32_t textRgb)
{
    WorstContrast worst;
    // The box is clipped to the picture, so a box wholly outside it runs no loop and the ratio
    // stays 0.
    const int left = std::max(0, static_cast<int>(box.left));
    const int top = std::max(0, static_cast<int>(box.top));
    const int right = std::min(picture.width, static_cast<int>(box.right));
    const int bottom = std::min(picture.height, static_cast<int>(box.bottom));
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            const double ratio = ContrastRatio(textRgb, pixel);
            // Every real ratio is at least 1, so the first pixel always replaces the 0 default. On
            // a tie the earlier pixel (top row first, then left) is kept.
            if (worst.ratio == 0 || ratio < worst.ratio)
                worst = {ratio, x, y, pixel};
        }
    }
    return worst;
}
