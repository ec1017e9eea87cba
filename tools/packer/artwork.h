#pragma once
// A maker's replacement pictures: reading BMP and ICO files, checking them
// against the places the installer gives them, and storing bitmaps in their
// smallest exact form.
#include <cstdint>
#include <string>
#include <vector>

// Pixels of a picture, top row first, 0x00RRGGBB each.
struct Picture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // as stored in the file
    std::vector<uint32_t> pixels;
};

// Reads a picture file by what it holds, whatever its name: a BMP or a PNG.
// Other formats fail naming the format found and what to save instead.
Picture ReadPicture(const std::vector<unsigned char>& file, const std::wstring& item);

// Reads a BMP file: 4, 8 or 24 bits per pixel, uncompressed or run-length
// encoded (1 bit is refused: the installer loads it as a black-and-white
// picture, whatever its palette). Fails naming `item`.
Picture ReadBmp(const std::vector<unsigned char>& file, const std::wstring& item);

// Reads a PNG file through the system's imaging component (WIC): any depth
// of 8 bits per channel or less, with or without a palette; every pixel must
// be fully opaque, since the installer draws no transparency.
Picture ReadPng(const std::vector<unsigned char>& file, const std::wstring& item);

// What a file holds, by its first bytes: "a PNG picture", "a GIF picture",
// ..., or "not a picture format the packer knows".
std::wstring FileFormatName(const std::vector<unsigned char>& file);

// The same, from a bitmap resource's data (a BMP without its file header).
Picture ReadBitmapResource(const std::vector<unsigned char>& data, const std::wstring& item);

// The smallest of the exact forms that the installer's bitmap loading draws
// identically (4 or 8 bits with a palette, plain or run-length encoded, or 24
// bits), as bitmap resource data.
std::vector<unsigned char> SmallestBitmapResource(const Picture& picture);

// One image of an icon file.
struct IconImage {
    int size; // width and height in pixels
    int bitsPerPixel;
    std::vector<unsigned char> data; // as stored: a DIB or a PNG
};

// Reads an ICO file; each image must be square and as large as its entry says.
std::vector<IconImage> ReadIcon(const std::vector<unsigned char>& file, const std::wstring& item);

// The group resource that lists the images under ids firstId, firstId + 1, ...
std::vector<unsigned char> IconGroupResource(const std::vector<IconImage>& images, int firstId);
