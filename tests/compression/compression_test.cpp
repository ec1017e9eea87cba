// The pieces the installer unpacks with and the packer packs with: CRC-32,
// the x86 branch transform in both directions and across pieces, and LZMA
// blocks read back through readers of any window size, whole or damaged.
#include "compression/crc32.h"
#include "compression/lzma_pack.h"
#include "compression/lzma_unpack.h"
#include "compression/x86_branches.h"

#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like bytes that compress well, then bytes that do not.
Bytes MixedData(size_t text, size_t noise)
{
    Bytes data;
    const char* words[] = {"swirl ", "glimmer ", "filter ", "plug-in ", "editor ", "\r\n"};
    for (size_t i = 0; data.size() < text; ++i)
        for (const char* c = words[(i * 7 + i / 3) % 6]; *c; ++c)
            data.push_back(static_cast<uint8_t>(*c));
    data.resize(text);
    uint32_t state = 12345;
    for (size_t i = 0; i < noise; ++i) {
        state = state * 1103515245u + 12345u;
        data.push_back(static_cast<uint8_t>(state >> 23));
    }
    return data;
}

Bytes DemoPlugIn()
{
    std::string bytes;
    EXPECT_TRUE(tarn_test::TempDir::ReadFile(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf"), &bytes));
    return Bytes(bytes.begin(), bytes.end());
}

// Hands out packed bytes in windows of a fixed size.
struct SlicedReader : PackedReader {
    SlicedReader(const Bytes& bytes, size_t window) : PackedReader{Next}, bytes(bytes), window(window) {}
    static const uint8_t* Next(PackedReader* reader, size_t* size)
    {
        SlicedReader* self = static_cast<SlicedReader*>(reader);
        if (self->at >= self->bytes.size())
            return nullptr;
        *size = std::min(self->window, self->bytes.size() - self->at);
        const uint8_t* window = self->bytes.data() + self->at;
        self->at += *size;
        ++self->calls;
        return window;
    }
    const Bytes& bytes;
    size_t window;
    size_t at = 0;
    int calls = 0;
};

TEST(Crc32, MatchesTheStandardCheckValueAndContinuesAcrossPieces)
{
    const char* text = "123456789";
    EXPECT_EQ(0xCBF43926u, Crc32(0, text, 9));
    EXPECT_EQ(0xCBF43926u, Crc32(Crc32(0, text, 4), text + 4, 5));
    EXPECT_EQ(0u, Crc32(0, text, 0));
}

TEST(X86Branches, ConvertsOperandsWithinRangeToTargetsAndBack)
{
    struct Case {
        const char* name;
        Bytes input;
        uint32_t position;
        Bytes packed;
        size_t final; // bytes returned as final
    } cases[] = {
        {"call forward", {0xE8, 0x10, 0, 0, 0}, 0, {0xE8, 0x15, 0, 0, 0}, 5},
        {"jump backward", {0x90, 0xE9, 0xF0, 0xFF, 0xFF, 0xFF}, 99, {0x90, 0xE9, 0x59, 0, 0, 0}, 6},
        {"operand out of range", {0xE8, 0x78, 0x56, 0x34, 0x12}, 0, {0xE8, 0x78, 0x56, 0x34, 0x12}, 5},
        {"target wraps past 2^24", {0xE8, 0xF0, 0xFF, 0xFF, 0x00}, 0x20, {0xE8, 0x15, 0x00, 0x00, 0xFF}, 5},
        {"operand cut off at the end", {0x90, 0x90, 0xE8, 0x10, 0x00}, 0, {0x90, 0x90, 0xE8, 0x10, 0x00}, 2},
        {"no branch", {0x55, 0x89, 0xE5}, 0, {0x55, 0x89, 0xE5}, 3},
        // The operand bytes of a branch are never taken for an opcode.
        {"E8 inside an operand", {0xE8, 0xE8, 0x00, 0x00, 0x00, 0x90}, 0, {0xE8, 0xED, 0x00, 0x00, 0x00, 0x90}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.input;
        EXPECT_EQ(c.final, ConvertX86Branches(data.data(), data.size(), c.position, BranchDirection::Pack));
        EXPECT_EQ(c.packed, data);
        EXPECT_EQ(c.final, ConvertX86Branches(data.data(), data.size(), c.position, BranchDirection::Unpack));
        EXPECT_EQ(c.input, data);
    }
}

// Unpacking piece by piece, with the cut-off rest handed in again, gives the
// program back whatever the pieces' size; packing changed it.
TEST(X86Branches, UnpackingInPiecesRestoresARealProgram)
{
    const Bytes program = DemoPlugIn();
    ASSERT_GT(program.size(), 4096u);
    Bytes packed = program;
    EXPECT_EQ(packed.size(), ConvertX86Branches(packed.data(), packed.size(), 0, BranchDirection::Pack));
    size_t changed = 0;
    for (size_t i = 0; i < program.size(); ++i)
        changed += program[i] != packed[i];
    EXPECT_GT(changed, 100u) << "the program's calls should have been converted";

    for (size_t piece : {1u, 3u, 5u, 7u, 4096u}) {
        SCOPED_TRACE(piece);
        Bytes out;
        Bytes carry;
        for (size_t at = 0; at < packed.size();) {
            const size_t take = std::min(piece, packed.size() - at);
            carry.insert(carry.end(), packed.begin() + at, packed.begin() + at + take);
            at += take;
            size_t done = ConvertX86Branches(carry.data(), carry.size(), static_cast<uint32_t>(out.size()),
                                             BranchDirection::Unpack);
            if (at == packed.size())
                done = carry.size();
            out.insert(out.end(), carry.begin(), carry.begin() + done);
            carry.erase(carry.begin(), carry.begin() + done);
        }
        EXPECT_TRUE(out == program);
    }
}

TEST(Lzma, BlocksReadBackThroughAnyWindowsAndPieces)
{
    const Bytes data = MixedData(200000, 50000);
    Bytes packed;
    uint8_t properties[kLzmaPropertiesSize];
    ASSERT_TRUE(PackWithLzma(data.data(), data.size(), &packed, properties));
    EXPECT_LT(packed.size(), data.size() * 2 / 3);
    // A dictionary as large as the data: 256 KiB for 250,000 bytes.
    uint32_t dictionary;
    std::memcpy(&dictionary, properties + 1, 4);
    EXPECT_EQ(256u * 1024, dictionary);

    struct Case {
        size_t window; // packed bytes per reader call
        size_t piece;  // unpacked bytes per Read
    } cases[] = {{1, 100000}, {7, 1}, {4096, 65536}, {packed.size(), data.size()}, {65536, 333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window) + " / " + std::to_string(c.piece));
        SlicedReader reader(packed, c.window);
        BlockUnpacker unpacker;
        ASSERT_TRUE(unpacker.Start(&reader, static_cast<uint8_t>(PackMethod::Lzma), properties));
        Bytes out(data.size(), 0xCC);
        for (size_t at = 0; at < out.size(); at += c.piece)
            ASSERT_TRUE(unpacker.Read(out.data() + at, std::min(c.piece, out.size() - at))) << at;
        EXPECT_TRUE(out == data);
    }

    // Stored blocks read the same way.
    SlicedReader reader(data, 999);
    BlockUnpacker unpacker;
    ASSERT_TRUE(unpacker.Start(&reader, static_cast<uint8_t>(PackMethod::Stored), nullptr));
    Bytes out(data.size());
    ASSERT_TRUE(unpacker.Read(out.data(), 1234));
    ASSERT_TRUE(unpacker.Read(out.data() + 1234, out.size() - 1234));
    EXPECT_TRUE(out == data);
    uint8_t past;
    EXPECT_FALSE(unpacker.Read(&past, 1)) << "a stored block ends where its bytes end";
}

TEST(Lzma, DamagedOrForeignBlocksAreRefused)
{
    const Bytes data = MixedData(60000, 0);
    Bytes packed;
    uint8_t properties[kLzmaPropertiesSize];
    ASSERT_TRUE(PackWithLzma(data.data(), data.size(), &packed, properties));
    Bytes out(data.size());

    // Cut short: the last bytes cannot be produced.
    Bytes cut(packed.begin(), packed.end() - 8);
    EXPECT_FALSE(UnpackInMemory(cut.data(), cut.size(), 1, properties, out.data(), out.size()));
    // Whole: fine; asking for more than was packed fails.
    EXPECT_TRUE(UnpackInMemory(packed.data(), packed.size(), 1, properties, out.data(), out.size()));
    Bytes more(data.size() + 4096);
    EXPECT_FALSE(UnpackInMemory(packed.data(), packed.size(), 1, properties, more.data(), more.size()));

    // A dictionary larger than the limit is never allocated.
    uint8_t large[kLzmaPropertiesSize] = {properties[0], 0, 0, 0, 0};
    const uint32_t tooLarge = kLargestDictionary + 1;
    std::memcpy(large + 1, &tooLarge, 4);
    MemoryReader reader(packed.data(), packed.size());
    BlockUnpacker unpacker;
    EXPECT_FALSE(unpacker.Start(&reader, 1, large));
    EXPECT_FALSE(unpacker.Start(&reader, 2, properties)) << "an unknown method";
    // Properties that are no LZMA properties (lc/lp/pb byte out of range).
    uint8_t nonsense[kLzmaPropertiesSize] = {225, 0, 0, 1, 0};
    EXPECT_FALSE(unpacker.Start(&reader, 1, nonsense));
}

} // namespace
