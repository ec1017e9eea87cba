#pragma once
// Unpacks a block of packed bytes as a stream, into the caller's buffers,
// with memory bounded by the block's LZMA dictionary: the packed bytes come
// window by window from a reader, never all at once.
#include <cstddef>
#include <cstdint>

// How a block's bytes are kept.
enum class PackMethod : uint8_t {
    Stored = 0, // as they are
    Lzma = 1,   // the LZMA SDK's raw stream, without end mark; its five property bytes are kept apart
};

constexpr unsigned kLzmaPropertiesSize = 5;
// The largest dictionary an unpacker accepts. Everything else it holds is
// fixed and small (about 30 KB of probabilities), so a block never takes
// much more memory than this, whatever the file's size; a block that asks for
// more is not unpacked. The packer uses this size for blocks larger than it.
constexpr uint32_t kLargestDictionary = 8u << 20;

// Hands out a block's packed bytes window by window.
struct PackedReader {
    // The next packed bytes (at least one) and their count in *size, or null
    // when there are none left or they cannot be read.
    const uint8_t* (*next)(PackedReader* reader, size_t* size);
};

// A reader over packed bytes that are in memory already: one window.
struct MemoryReader : PackedReader {
    MemoryReader(const void* bytes, size_t size);
    const uint8_t* at;
    size_t left;
};

class BlockUnpacker {
public:
    BlockUnpacker() = default;
    ~BlockUnpacker() { End(); }
    BlockUnpacker(const BlockUnpacker&) = delete;
    BlockUnpacker& operator=(const BlockUnpacker&) = delete;

    // Starts a block whose packed bytes `reader` hands out. False for an
    // unknown method, a dictionary larger than kLargestDictionary or lack of
    // memory.
    bool Start(PackedReader* reader, uint8_t method, const uint8_t* properties);
    // The block's next `size` unpacked bytes into `out`. False when the
    // packed bytes end too early or are not a valid stream; the block is
    // unusable then.
    bool Read(uint8_t* out, size_t size);
    // Frees the dictionary; Start begins anew.
    void End();

private:
    void* decoder_ = nullptr; // the SDK's CLzmaDec; null for a stored block
    PackedReader* reader_ = nullptr;
    const uint8_t* input_ = nullptr;
    size_t inputLeft_ = 0;
    size_t handedOut_ = 0; // dictionary position up to which output was handed out
};

// Unpacks a whole item held in memory into `out` (exactly `size` bytes).
bool UnpackInMemory(const void* packed, size_t packedSize, uint8_t method, const uint8_t* properties, uint8_t* out,
                    size_t size);
