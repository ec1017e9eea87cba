#include "translations/packed_texts.h"

#include "compression/crc32.h"
#include "compression/lzma_unpack.h"

namespace {

DWORD Read32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<DWORD>(at[3]) << 24; }

// The unpacked blocks of the last packed resource asked about, known by its
// place, size and checksum: a run asks about its own module only, so they are
// unpacked once and kept.
const BYTE* cachedPacked;
DWORD cachedPackedSize;
DWORD cachedCrc;
BYTE* unpacked;
DWORD unpackedSize;

// The module's unpacked blocks, or null where it has none or they are
// damaged (a size out of bounds, a stream that does not unpack, another CRC).
const BYTE* Unpacked(HMODULE module, DWORD* size)
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kPackedTextsResourceType));
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const BYTE* packed = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD packedSize = resource ? SizeofResource(module, resource) : 0;
    *size = 0;
    if (!packed || packedSize < kPackedTextsHeaderSize)
        return nullptr;
    if (packed != cachedPacked || packedSize != cachedPackedSize || Read32(packed + 4) != cachedCrc) {
        if (unpacked)
            HeapFree(GetProcessHeap(), 0, unpacked);
        unpacked = nullptr;
        unpackedSize = 0;
        cachedPacked = packed;
        cachedPackedSize = packedSize;
        cachedCrc = Read32(packed + 4);
        const DWORD wanted = Read32(packed);
        BYTE* data = wanted && wanted <= kLargestPackedTexts
                         ? static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, wanted))
                         : nullptr;
        if (data && UnpackInMemory(packed + kPackedTextsHeaderSize, packedSize - kPackedTextsHeaderSize, packed[8],
                                   packed + 9, data, wanted) &&
            Crc32(0, data, wanted) == cachedCrc) {
            unpacked = data;
            unpackedSize = wanted;
        } else if (data) {
            HeapFree(GetProcessHeap(), 0, data);
        }
    }
    *size = unpackedSize;
    return unpacked;
}

bool HasPackedTexts(HMODULE module)
{
    return FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kPackedTextsResourceType)) != nullptr;
}

// Walks the blocks; stops at the first one whose size runs past the end.
template <class Visit>
bool ForEachBlock(HMODULE module, Visit visit)
{
    DWORD size = 0;
    const BYTE* at = Unpacked(module, &size);
    if (!at)
        return false;
    const BYTE* const end = at + size;
    while (at && end - at >= 8 && Read32(at + 4) <= static_cast<DWORD>(end - at - 8)) {
        const DWORD blockSize = Read32(at + 4);
        if (visit(static_cast<LANGID>(at[0] | at[1] << 8), static_cast<UINT>(at[2] | at[3] << 8), at + 8, blockSize))
            break;
        at += 8 + blockSize;
    }
    return true;
}

} // namespace

const BYTE* FindPackedBlock(HMODULE module, LANGID language, UINT block, DWORD* size)
{
    const BYTE* found = nullptr;
    *size = 0;
    ForEachBlock(module, [&](LANGID blockLanguage, UINT number, const BYTE* bytes, DWORD blockSize) {
        if (blockLanguage != language || number != block)
            return false;
        found = bytes;
        *size = blockSize;
        return true;
    });
    return found;
}

bool PackedTextsDamaged(HMODULE module)
{
    DWORD size = 0;
    return HasPackedTexts(module) && !Unpacked(module, &size);
}

bool ForEachPackedBlock(HMODULE module,
                        bool (*visit)(LANGID language, UINT block, const BYTE* bytes, DWORD size, void* context),
                        void* context)
{
    return ForEachBlock(module, [&](LANGID language, UINT block, const BYTE* bytes, DWORD size) {
        return visit(language, block, bytes, size, context);
    });
}

void EnumPackedLanguages(HMODULE module, UINT block, void (*found)(LANGID language, void* context), void* context)
{
    ForEachBlock(module, [&](LANGID language, UINT number, const BYTE*, DWORD) {
        if (number == block)
            found(language, context);
        return false;
    });
}
