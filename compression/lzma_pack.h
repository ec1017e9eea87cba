#pragma once
// The packer's side of compression: LZMA at its strongest setting, for the
// BlockUnpacker to read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compression/lzma_unpack.h"

// Packs `size` bytes into the SDK's raw LZMA stream (no end mark) and
// writes its five property bytes. The dictionary is as large as the data
// (at least 4 KiB), at most kLargestDictionary. Returns false only when
// memory runs out.
bool PackWithLzma(const uint8_t* data, size_t size, std::vector<uint8_t>* packed,
                  uint8_t properties[kLzmaPropertiesSize]);
