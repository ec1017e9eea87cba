/*
 * Compresses a buffer in one call through the LZMA SDK encoder, using a malloc-based allocator for
 * the encoder and its working memory. It sizes the dictionary to the input, writes the five
 * property bytes, then encodes into a vector that is trimmed to the encoded length.
 */
#include "compression/lzma_pack.h"

#include <cstdlib>

#include "LzmaEnc.h"

namespace {

void* Allocate(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
ISzAlloc Allocator = {Allocate, Free};

} // namespace

bool PackWithLzma(const uint8_t* data, size_t size, std::vector<uint8_t>* packed,
                  uint8_t properties[kLzmaPropertiesSize])
{
    CLzmaEncProps settings;
    LzmaEncProps_Init(&settings);
    settings.level = 9;
    // A dictionary larger than the data only costs the installer memory.
    uint32_t dictionary = 1u << 12;
    // The dictionary doubles from 4 KiB until it covers the data or reaches the cap. For 10000
    // bytes it goes 4096, 8192, 16384.
    while (dictionary < size && dictionary < kLargestDictionary)
        dictionary <<= 1;
    settings.dictSize = dictionary;
    settings.fb = 273;
    settings.numThreads = 1;
    settings.writeEndMark = 0;

    CLzmaEncHandle encoder = LzmaEnc_Create(&Allocator);
    if (!encoder)
        return false;
    SizeT propertiesSize = kLzmaPropertiesSize;
    bool ok = LzmaEnc_SetProps(encoder, &settings) == SZ_OK &&
              LzmaEnc_WriteProperties(encoder, properties, &propertiesSize) == SZ_OK;
    if (ok) {
        // LZMA grows data that does not compress by a small fraction at most.
        packed->assign(size + size / 8 + 4096, 0);
        SizeT packedSize = packed->size();
        ok = LzmaEnc_MemEncode(encoder, packed->data(), &packedSize, data, size, 0, nullptr, &Allocator,
                               &Allocator) == SZ_OK;
        packed->resize(ok ? packedSize : 0);
    }
    LzmaEnc_Destroy(encoder, &Allocator, &Allocator);
    return ok;
}
