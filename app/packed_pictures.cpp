/*
 * Turns a packed picture resource into a bitmap: it reads the 14-byte header, unpacks the data
 * into a heap buffer of the size the header gives, checks the CRC-32, and makes a
 * screen-compatible bitmap from the header and pixels in that buffer.
 */
#include "app/packed_pictures.h"

#include "compression/crc32.h"
#include "compression/lzma_unpack.h"

namespace {

// Reads four bytes little-endian, lowest byte first.
DWORD Read32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<DWORD>(at[3]) << 24; }

} // namespace

HBITMAP LoadPackedPicture(HINSTANCE instance, WORD id)
{
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kPackedPictureResourceType));
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    const BYTE* packed = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD packedSize = resource ? SizeofResource(instance, resource) : 0;
    if (!packed || packedSize < kPackedPictureHeaderSize)
        return nullptr;
    const DWORD size = Read32(packed);
    // Too small a size cannot hold a BITMAPINFOHEADER; too large a one is refused before any
    // allocation.
    if (size < sizeof(BITMAPINFOHEADER) || size > kLargestPackedPicture)
        return nullptr;
    BYTE* data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!data)
        return nullptr;
    HBITMAP bitmap = nullptr;
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(data);
    // packed[8] is the method and the five bytes from packed + 9 are the LZMA properties.
    if (UnpackInMemory(packed + kPackedPictureHeaderSize, packedSize - kPackedPictureHeaderSize, packed[8],
                       packed + 9, data, size) &&
        Crc32(0, data, size) == Read32(packed + 4)) {
        const BITMAPINFOHEADER& header = info->bmiHeader;
        DWORD colours = header.biClrUsed;
        // With biClrUsed at 0, a picture of 8 bits or fewer has a full table: at 8 bits, 256
        // entries of 4 bytes, so the pixels begin at biSize + 1024.
        if (colours == 0 && header.biBitCount <= 8)
            colours = 1u << header.biBitCount;
        const DWORD bitsAt = header.biSize + colours * sizeof(RGBQUAD);
        // As LoadBitmapW makes it: compatible with the screen, pixels set
        // from the data.
        HDC screen = GetDC(nullptr);
        // Pixels that would begin at or past the data's end give no bitmap.
        if (bitsAt < size)
            bitmap = CreateDIBitmap(screen, &header, CBM_INIT, data + bitsAt, info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
    }
    // The buffer is freed whether or not a bitmap was made.
    HeapFree(GetProcessHeap(), 0, data);
    return bitmap;
}
