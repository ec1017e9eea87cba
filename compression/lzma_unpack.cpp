#include "compression/lzma_unpack.h"

#include <windows.h>

#include "LzmaDec.h"

namespace {

void* Allocate(void*, size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void Free(void*, void* address)
{
    if (address)
        HeapFree(GetProcessHeap(), 0, address);
}
// Constant, so that it needs no writable data section in the installer.
const ISzAlloc Allocator = {Allocate, Free};

const uint8_t* NextInMemory(PackedReader* reader, size_t* size)
{
    MemoryReader* memory = static_cast<MemoryReader*>(reader);
    *size = memory->left;
    memory->left = 0;
    return *size ? memory->at : nullptr;
}

} // namespace

MemoryReader::MemoryReader(const void* bytes, size_t size)
    : PackedReader{NextInMemory}, at(static_cast<const uint8_t*>(bytes)), left(size)
{
}

bool BlockUnpacker::Start(PackedReader* reader, uint8_t method, const uint8_t* properties)
{
    End();
    reader_ = reader;
    input_ = nullptr;
    inputLeft_ = 0;
    handedOut_ = 0;
    if (method == static_cast<uint8_t>(PackMethod::Stored))
        return true;
    if (method != static_cast<uint8_t>(PackMethod::Lzma))
        return false;
    const uint32_t dictionary = properties[1] | properties[2] << 8 | properties[3] << 16 |
                                static_cast<uint32_t>(properties[4]) << 24;
    if (dictionary > kLargestDictionary)
        return false;
    CLzmaDec* decoder = static_cast<CLzmaDec*>(Allocate(nullptr, sizeof(CLzmaDec)));
    if (!decoder)
        return false;
    LzmaDec_Construct(decoder);
    if (LzmaDec_Allocate(decoder, properties, kLzmaPropertiesSize, const_cast<ISzAlloc*>(&Allocator)) != SZ_OK) {
        Free(nullptr, decoder);
        return false;
    }
    LzmaDec_Init(decoder);
    decoder_ = decoder;
    return true;
}

void BlockUnpacker::End()
{
    if (decoder_) {
        LzmaDec_Free(static_cast<CLzmaDec*>(decoder_), const_cast<ISzAlloc*>(&Allocator));
        Free(nullptr, decoder_);
        decoder_ = nullptr;
    }
}

bool BlockUnpacker::Read(uint8_t* out, size_t size)
{
    CLzmaDec* decoder = static_cast<CLzmaDec*>(decoder_);
    while (size > 0) {
        // Stored bytes are copied from the input; LZMA output from the
        // dictionary, which the decoder fills as a ring.
        const uint8_t* from;
        size_t available;
        if (!decoder) {
            from = input_;
            available = inputLeft_;
        } else {
            from = decoder->dic + handedOut_;
            available = decoder->dicPos - handedOut_;
        }
        if (available == 0) {
            if (decoder) {
                if (decoder->dicPos == decoder->dicBufSize)
                    decoder->dicPos = handedOut_ = 0;
                // Only as much as asked for: past the block's last byte the
                // packed stream holds nothing to decode. The decoder may
                // still owe the rest of a match without new input.
                const size_t room = decoder->dicBufSize - decoder->dicPos;
                SizeT used = inputLeft_;
                ELzmaStatus status;
                const SizeT before = decoder->dicPos;
                if (LzmaDec_DecodeToDic(decoder, decoder->dicPos + (size < room ? size : room), input_, &used,
                                        LZMA_FINISH_ANY, &status) != SZ_OK)
                    return false;
                input_ += used;
                inputLeft_ -= used;
                if (used != 0 || decoder->dicPos != before)
                    continue;
            }
            // Nothing came of the input at hand: the next window, unless
            // input was left over (an end mark: the stream is over).
            if (inputLeft_ != 0 || !(input_ = reader_->next(reader_, &inputLeft_)))
                return false;
            continue;
        }
        const size_t part = available < size ? available : size;
        CopyMemory(out, from, part);
        out += part;
        size -= part;
        if (decoder) {
            handedOut_ += part;
        } else {
            input_ += part;
            inputLeft_ -= part;
        }
    }
    return true;
}

bool UnpackInMemory(const void* packed, size_t packedSize, uint8_t method, const uint8_t* properties, uint8_t* out,
                    size_t size)
{
    MemoryReader reader(packed, packedSize);
    BlockUnpacker unpacker;
    return unpacker.Start(&reader, method, properties) && unpacker.Read(out, size);
}
