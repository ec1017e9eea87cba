#pragma once
// CRC-32 as zip, PNG and Ethernet compute it (the reflected polynomial
// 0xEDB88320), from the system's own implementation.
#include <cstddef>
#include <cstdint>

// Continues `crc` (0 to start) over `size` bytes.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t size);
