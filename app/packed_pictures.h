#pragma once
// The installer's pictures in packed form. The packer keeps every picture
// that packing makes smaller as a resource of type 3002 with the number of
// the bitmap resource it replaces; the skin asks LoadPackedPicture first and
// falls back to bitmap resources (the stub's own, and pictures that did not
// pack smaller).
//
// The resource, little-endian:
//   0   4   size of the bitmap resource data it holds (BITMAPINFOHEADER,
//           colour table, pixels), at most kLargestPackedPicture
//   4   4   CRC-32 of that data
//   8   1   method (PackMethod: 0 stored, 1 LZMA)
//   9   5   LZMA properties
//   14      the packed data
#include <windows.h>

constexpr WORD kPackedPictureResourceType = 3002;
constexpr unsigned kPackedPictureHeaderSize = 14;
// The largest picture the packer takes: a background at twice the size of
// the largest one, 2048 x 1536 at 24 bits, with room for its header and
// colour table.
constexpr DWORD kLargestPackedPicture = 2048 * 1536 * 3 + 2048;

// The bitmap of picture `id` made as LoadBitmapW makes one from a bitmap
// resource (a bitmap compatible with the screen, its pixels set from the
// unpacked data), or null when the module has no packed picture of that
// number or it is damaged (the skin then draws it as missing).
HBITMAP LoadPackedPicture(HINSTANCE instance, WORD id);
