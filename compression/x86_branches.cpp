#include "compression/x86_branches.h"

size_t ConvertX86Branches(uint8_t* bytes, size_t size, uint32_t position, BranchDirection direction)
{
    size_t i = 0;
    while (i + 5 <= size) {
        if ((bytes[i] & 0xFE) != 0xE8) {
            ++i;
            continue;
        }
        uint8_t* operand = bytes + i + 1;
        uint32_t value = operand[0] | operand[1] << 8 | operand[2] << 16 | static_cast<uint32_t>(operand[3]) << 24;
        // In range: the top eight bits all equal to bit 24 (0x00 or 0xFF).
        if (value + 0x01000000u < 0x02000000u) {
            const uint32_t after = position + static_cast<uint32_t>(i) + 5;
            value = direction == BranchDirection::Pack ? value + after : value - after;
            value = ((value + 0x01000000u) & 0x01FFFFFFu) - 0x01000000u;
            operand[0] = static_cast<uint8_t>(value);
            operand[1] = static_cast<uint8_t>(value >> 8);
            operand[2] = static_cast<uint8_t>(value >> 16);
            operand[3] = static_cast<uint8_t>(value >> 24);
        }
        i += 5;
    }
    // The last four bytes: final up to an opcode whose operand is cut off.
    while (i < size && (bytes[i] & 0xFE) != 0xE8)
        ++i;
    return i;
}
