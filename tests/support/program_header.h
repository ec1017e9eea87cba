#pragma once
// Program files (PE images) made up for tests: only the DOS header and the
// PE header's signature and machine field are real, which is all that
// anything here reads of a program it does not run. An "editor" of any
// machine type, ARM64 included, is such a file.
#include <windows.h>

#include <string>

namespace tarn_test {

// `size` bytes: "MZ", the offset `headerAt` at 0x3C, and "PE\0\0" followed by
// `machine` at that offset (as far as the bytes reach); the rest is zeros.
inline std::string ProgramHeader(WORD machine, unsigned long headerAt = 0x80, size_t size = 0x200)
{
    std::string bytes(size, '\0');
    auto put = [&](size_t at, unsigned char value) {
        if (at < bytes.size())
            bytes[at] = static_cast<char>(value);
    };
    put(0, 'M');
    put(1, 'Z');
    for (int i = 0; i < 4; ++i)
        put(0x3C + i, static_cast<unsigned char>(headerAt >> (8 * i)));
    put(headerAt, 'P');
    put(headerAt + 1, 'E');
    put(headerAt + 4, static_cast<unsigned char>(machine));
    put(headerAt + 5, static_cast<unsigned char>(machine >> 8));
    return bytes;
}

} // namespace tarn_test
