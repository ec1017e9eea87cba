#pragma once
// The branch transform for x86 and x64 code, applied before LZMA. A call
// (E8) or jump (E9) holds its target as a 32-bit offset from the end of the
// instruction, so calls to one function from different places all differ.
// Packing replaces the offset by the target's position in the file (offset
// plus the position after the operand); every call to the same function then
// carries the same four bytes, which LZMA finds as repeats.
//
// Only operands from -2^24 to 2^24 - 1 are changed (that is, every branch
// within 16 MiB), and the result is taken modulo 2^25 into that same range.
// An operand is therefore in the range after packing exactly when it was
// before, so unpacking finds the very operands that packing changed. Both
// directions step over the four operand bytes after every E8 or E9, changed
// or not, so they see the same opcodes.
#include <cstddef>
#include <cstdint>

enum class BranchDirection { Pack, Unpack };

// Converts the operands of the branches in `bytes` (`size` bytes that start
// at `position` of the file) and returns how many leading bytes are final:
// everything before the first E8 or E9 whose operand runs past the end. The
// caller hands the rest in again, followed by the next bytes; at the end of
// the file the rest is left as it is (packing never converts a branch whose
// operand the file does not hold).
size_t ConvertX86Branches(uint8_t* bytes, size_t size, uint32_t position, BranchDirection direction);
