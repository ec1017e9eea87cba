/*
 * Builds the payload of carried files and the packed form of pictures, and pads a PE image so that
 * its resources start on a page. PackCarriedFiles first tries LZMA on each file alone, applying
 * the x86 branch transform to x86 and x64 programs. Files that pay to pack go into one solid LZMA
 * block and the rest into one stored block, behind a header, block records, entries and UTF-16
 * names. PackPicture and StubPicture are a pair: the first writes an LZMA picture behind a header
 * of size, CRC, method and properties, and the second reads either a plain bitmap resource or that
 * form back. ResourcePadding finds where to pad, InsertResourcePadding moves the bytes and
 * corrects file offsets, and AlignLargeResources runs both on a vector.
 */
#include "tools/packer/carried_payload.h"

#include <bcrypt.h>

#include <cstring>

#include "app/packed_pictures.h"
#include "compression/crc32.h"
#include "compression/lzma_pack.h"
#include "compression/x86_branches.h"
#include "machine/pe_machine.h"
#include "payload/packed_payload.h"
#include "tools/packer/carried_builds.h"
#include "tools/packer/pack_failure.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian, with no bounds check: the caller sizes out first.
void Put16(Bytes* out, size_t at, unsigned value)
{
    (*out)[at] = static_cast<unsigned char>(value);
    (*out)[at + 1] = static_cast<unsigned char>(value >> 8);
}

void Put32(Bytes* out, size_t at, uint32_t value)
{
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

// Little-endian. The top byte is widened first, since at[3] << 24 on a promoted int would overflow
// for bytes of 0x80 and above.
uint32_t Get32(const unsigned char* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }

// Commas go in from the right: 1234567 has 7 digits, so commas go in at 4 and then at 1, giving
// 1,234,567; 999 gets none.
std::wstring Thousands(size_t value)
{
    std::wstring digits = std::to_wstring(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), L",");
    return digits;
}

struct PlannedFile {
    const CarriedInput* input;
    Bytes transformed; // what goes into the packed block: the file, or the file after the branch transform; empty for a stored file
    bool x86;
    bool packs; // LZMA alone makes it smaller by enough to pay for unpacking it
    // LZMA size of the file on its own, kept for the summary line.
    size_t packedAlone;
};

// Whether a file of `size` bytes that LZMA alone makes `packed` bytes is
// carried packed. Unpacking data that hardly compresses runs at about
// 10 MiB/s in the installer, against some 800 MiB/s for writing stored
// bytes: a file is packed only when that time is won back by the smaller
// download on a slow line (10 Mbit/s, 1.25 MB/s), that is when LZMA saves at
// least an eighth of it.
bool PaysToPack(size_t size, size_t packed) { return packed <= size - size / 8; }

} // namespace

// Hashes in parts of at most 256 MiB, since BCryptHashData takes a ULONG length and size_t may be
// larger. Any failed call gives false, and every handle that was opened is closed on every path.
// An empty input skips the loop and still finishes the hash.
bool Sha256(const void* bytes, size_t size, unsigned char digest[32])
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    while (ok && size > 0) {
        const ULONG part = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
        ok = BCryptHashData(hash, const_cast<PUCHAR>(at), part, 0) == 0;
        at += part;
        size -= part;
    }
    ok = ok && BCryptFinishHash(hash, digest, 32, 0) == 0;
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

std::vector<unsigned char> PackCarriedFiles(const std::vector<CarriedInput>& files, const std::wstring& item,
                                            std::vector<std::wstring>* summary)
{
    // Each file alone first: whether LZMA makes it smaller, and by how much.
    std::vector<PlannedFile> plan;
    for (const CarriedInput& file : files) {
        // The transform works on this copy, so the caller's bytes stay untouched, and the CRC and
        // SHA-256 below are of the file as installed.
        PlannedFile planned = {&file, Bytes(file.bytes, file.bytes + file.size), false, false, 0};
        const WORD machine = ProgramMachine(file.bytes, file.size);
        // Only x86 and x64 programs get the branch transform, starting at file offset 0; ARM64
        // programs and other files are packed as they are.
        if (machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64) {
            planned.x86 = true;
            ConvertX86Branches(planned.transformed.data(), planned.transformed.size(), 0, BranchDirection::Pack);
        }
        Bytes alone;
        unsigned char properties[kLzmaPropertiesSize];
        if (!PackWithLzma(planned.transformed.data(), planned.transformed.size(), &alone, properties))
            Fail(item, L"not enough memory to pack " + file.fileName);
        // Decided on the file alone, although it is later packed together with others: a file of
        // 8,000 bytes packs only if LZMA alone gives 7,000 bytes or fewer.
        planned.packs = PaysToPack(file.size, alone.size());
        planned.packedAlone = alone.size();
        if (!planned.packs) {
            // Stored as it is, straight from the caller's bytes.
            planned.x86 = false;
            // Swapping with an empty vector releases the copy's memory, which clear would keep.
            Bytes().swap(planned.transformed);
        }
        plan.push_back(std::move(planned));
    }

    // Block 0: every file that pays to pack, as one LZMA stream; then one stored
    // block for the rest. Entries follow their blocks.
    Bytes solid;
    size_t solidFiles = 0, storedSize = 0;
    // Packed files' transformed bytes are laid end to end in plan order, and each copy is freed
    // once appended, so no file's bytes are held twice here.
    for (PlannedFile& p : plan) {
        if (p.packs) {
            solid.insert(solid.end(), p.transformed.begin(), p.transformed.end());
            Bytes().swap(p.transformed);
            ++solidFiles;
        } else {
            storedSize += p.input->size;
        }
    }
    Bytes solidPacked;
    unsigned char solidProperties[kLzmaPropertiesSize] = {};
    if (!solid.empty() && !PackWithLzma(solid.data(), solid.size(), &solidPacked, solidProperties))
        Fail(item, L"not enough memory to pack the carried files");
    const bool hasSolid = !solid.empty();
    const bool hasStored = storedSize != 0;
    // Each block exists only when it holds bytes, so there are 0, 1 or 2 blocks.
    const uint32_t blockCount = (hasSolid ? 1 : 0) + (hasStored ? 1 : 0);

    // Header, block records, entries, then names, with the data starting on a 4-byte boundary.
    // Names take two bytes per character, so names ending at 142 put the data at 144.
    const size_t namesAt = kPackedHeaderSize + blockCount * kPackedBlockSize + plan.size() * kPackedEntrySize;
    size_t dataAt = namesAt;
    for (const PlannedFile& p : plan)
        dataAt += p.input->fileName.size() * 2;
    dataAt = (dataAt + 3) & ~static_cast<size_t>(3);
    // The tables are zero-filled up front and written in place; block data is appended after them.
    // Header bytes 10 and 11 stay zero.
    Bytes out(dataAt, 0);
    Put32(&out, 0, kPackedMagic);
    Put16(&out, 4, kPackedHeaderSize);
    Put16(&out, 6, kPackedBlockSize);
    Put16(&out, 8, kPackedEntrySize);
    Put32(&out, 12, blockCount);
    Put32(&out, 16, static_cast<uint32_t>(plan.size()));

    size_t blockRecord = kPackedHeaderSize;
    // A block's data offset is out.size() at the moment the block is added, so each addBlock must
    // come just before its data is appended. Stored blocks leave their property bytes zero.
    auto addBlock = [&](PackMethod method, const unsigned char* properties, size_t size) {
        out[blockRecord] = static_cast<unsigned char>(method);
        if (properties)
            std::memcpy(&out[blockRecord + 1], properties, kLzmaPropertiesSize);
        Put32(&out, blockRecord + 8, static_cast<uint32_t>(out.size()));
        Put32(&out, blockRecord + 12, static_cast<uint32_t>(size));
        blockRecord += kPackedBlockSize;
    };
    // Reserving here keeps the appends below from reallocating.
    out.reserve(out.size() + solidPacked.size() + storedSize);
    if (hasSolid) {
        addBlock(PackMethod::Lzma, solidProperties, solidPacked.size());
        out.insert(out.end(), solidPacked.begin(), solidPacked.end());
    }
    if (hasStored) {
        addBlock(PackMethod::Stored, nullptr, storedSize);
        // Stored files' bytes come straight from the caller, in plan order.
        for (const PlannedFile& p : plan)
            if (!p.packs)
                out.insert(out.end(), p.input->bytes, p.input->bytes + p.input->size);
    }

    // Entries follow the block records; names start at namesAt.
    size_t entry = kPackedHeaderSize + blockCount * kPackedBlockSize;
    size_t name = namesAt;
    // Packing ones first, then stored ones: the order of the blocks.
    for (int pass = 0; pass < 2; ++pass) {
        for (const PlannedFile& p : plan) {
            if (p.packs != (pass == 0))
                continue;
            // Entry layout: block index at 0, original size at 4, CRC-32 at 8, carried machine at
            // 12, transform at 14, name offset at 16, name length in characters at 20, SHA-256 at
            // 24. Entries hold no offset inside their block, so they are written in the order
            // their bytes were laid into it.
            const unsigned char* data = p.input->bytes;
            const size_t size = p.input->size;
            // The solid block is block 0 when it exists, so stored files point to block 1 only
            // then.
            Put32(&out, entry, p.packs || !hasSolid ? 0 : 1);
            Put32(&out, entry + 4, static_cast<uint32_t>(size));
            Put32(&out, entry + 8, Crc32(0, data, size));
            // The carried machine, 0 for a file for every machine, goes in here, rather than the
            // machine in the file's header.
            Put16(&out, entry + 12, p.input->machine);
            out[entry + 14] = static_cast<unsigned char>(p.x86 ? PackedTransform::X86Branches : PackedTransform::None);
            Put32(&out, entry + 16, static_cast<uint32_t>(name));
            Put16(&out, entry + 20, static_cast<unsigned>(p.input->fileName.size()));
            if (!Sha256(data, size, &out[entry + 24]))
                Fail(item, L"the SHA-256 of " + p.input->fileName + L" could not be computed");
            // The name goes in as UTF-16 code units with no terminator; its length is in the
            // entry.
            for (wchar_t c : p.input->fileName) {
                Put16(&out, name, c);
                name += 2;
            }
            entry += kPackedEntrySize;
            const std::wstring shown = BuildName(p.input->fileName, p.input->machine);
            summary->push_back(p.packs ? L"packed " + shown + L": " + Thousands(size) +
                                             L" bytes, " + Thousands(p.packedAlone) + L" bytes alone (LZMA" +
                                             (p.x86 ? L", x86 branches" : L"") + L")"
                                       : L"stored " + shown + L": " + Thousands(size) +
                                             L" bytes, " + Thousands(size) +
                                             L" bytes (LZMA would save less than an eighth)");
        }
    }
    // The total for the solid block, compared with the sum of the packedAlone sizes above.
    if (hasSolid)
        summary->push_back(L"the " + std::to_wstring(solidFiles) + (solidFiles == 1 ? L" packed file" : L" packed files") + L" together: " +
                           Thousands(solid.size()) + L" bytes, " + Thousands(solidPacked.size()) + L" bytes");
    return out;
}

// Returns empty when the picture should stay a plain bitmap: when it is too short for a
// BITMAPINFOHEADER, larger than kLargestPackedPicture, or below 4 bits per pixel, when packing
// fails, or when the header plus LZMA output is not strictly smaller than the original.
std::vector<unsigned char> PackPicture(const std::vector<unsigned char>& bitmapResource)
{
    if (bitmapResource.size() < sizeof(BITMAPINFOHEADER) || bitmapResource.size() > kLargestPackedPicture)
        return {};
    BITMAPINFOHEADER header;
    std::memcpy(&header, bitmapResource.data(), sizeof header);
    if (header.biBitCount < 4)
        return {};
    Bytes packed;
    unsigned char properties[kLzmaPropertiesSize];
    if (!PackWithLzma(bitmapResource.data(), bitmapResource.size(), &packed, properties) ||
        kPackedPictureHeaderSize + packed.size() >= bitmapResource.size())
        return {};
    // Header: unpacked size at 0, CRC-32 of the unpacked resource at 4, method at 8, LZMA
    // properties from 9. StubPicture reads these same offsets back.
    Bytes out(kPackedPictureHeaderSize, 0);
    Put32(&out, 0, static_cast<uint32_t>(bitmapResource.size()));
    Put32(&out, 4, Crc32(0, bitmapResource.data(), bitmapResource.size()));
    out[8] = static_cast<unsigned char>(PackMethod::Lzma);
    std::memcpy(&out[9], properties, kLzmaPropertiesSize);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Prefers a plain bitmap resource (type 2, RT_BITMAP) with this id over a packed one. A missing
// resource, an oversized length, failed unpacking or a CRC mismatch gives an empty vector.
std::vector<unsigned char> StubPicture(HMODULE stub, int id)
{
    auto bytesOf = [stub, id](WORD type) -> Bytes {
        HRSRC found = FindResourceW(stub, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
        HGLOBAL loaded = found ? LoadResource(stub, found) : nullptr;
        const unsigned char* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
        return data ? Bytes(data, data + SizeofResource(stub, found)) : Bytes();
    };
    Bytes bitmap = bytesOf(2);
    if (!bitmap.empty())
        return bitmap;
    const Bytes packed = bytesOf(kPackedPictureResourceType);
    if (packed.size() < kPackedPictureHeaderSize)
        return {};
    const uint32_t size = Get32(packed.data());
    // The length is checked against the limit before the buffer is allocated.
    if (size > kLargestPackedPicture)
        return {};
    Bytes out(size);
    if (!UnpackInMemory(packed.data() + kPackedPictureHeaderSize, packed.size() - kPackedPictureHeaderSize, packed[8],
                        &packed[9], out.data(), out.size()) ||
        Crc32(0, out.data(), out.size()) != Get32(&packed[4]))
        return {};
    return out;
}

// Gives the number of zero bytes that move the last .rsrc section's raw data to the next 4096-byte
// boundary, and that data's file offset in *at. Gives 0 and *at 0 when the image is not a PE, has
// no .rsrc, or its raw data is below kAlignResourcesFrom in size, already page-aligned or past the
// end. For example, raw data at 0x5A00 gives 0x600, moving it to 0x6000.
uint32_t ResourcePadding(const unsigned char* d, size_t size, uint32_t* at)
{
    *at = 0;
    if (size < 0x40 || d[0] != 'M' || d[1] != 'Z')
        return 0;
    // e_lfanew at 0x3C; the 24 bytes it needs hold the signature and COFF header.
    const uint32_t pe = Get32(&d[0x3C]);
    if (pe > size - 24 || Get32(&d[pe]) != 0x00004550)
        return 0;
    // NumberOfSections and SizeOfOptionalHeader; section headers of 40 bytes each follow the
    // optional header.
    const unsigned sections = d[pe + 6] | d[pe + 7] << 8;
    const unsigned optionalSize = d[pe + 20] | d[pe + 21] << 8;
    const size_t first = pe + 24 + optionalSize;
    if (first + sections * 40 > size)
        return 0;
    size_t resources = 0;
    // There is no break, so a later .rsrc section replaces an earlier one.
    for (unsigned i = 0; i < sections; ++i)
        if (std::memcmp(&d[first + i * 40], ".rsrc\0\0\0", 8) == 0)
            resources = first + i * 40;
    if (!resources)
        return 0;
    // PointerToRawData at 20, SizeOfRawData at 16.
    const uint32_t raw = Get32(&d[resources + 20]);
    if (Get32(&d[resources + 16]) < kAlignResourcesFrom || raw % 4096 == 0 || raw > size)
        return 0;
    *at = raw;
    return 4096 - raw % 4096;
}

// Precondition: d holds size + padding bytes, whose first size bytes are an image that
// ResourcePadding accepted; the headers are re-read here without checks.
void InsertResourcePadding(unsigned char* d, size_t size, uint32_t at, uint32_t padding)
{
    // Every section's data from there on moves by the padding; the file
    // alignment (512) divides the page size, so the layout stays valid.
    std::memmove(d + at + padding, d + at, size - at);
    std::memset(d + at, 0, padding);
    const uint32_t pe = Get32(&d[0x3C]);
    const unsigned sections = d[pe + 6] | d[pe + 7] << 8;
    const unsigned optionalSize = d[pe + 20] | d[pe + 21] << 8;
    const size_t first = pe + 24 + optionalSize;
    auto put32 = [d](size_t where, uint32_t value) {
        for (int k = 0; k < 4; ++k)
            d[where + k] = static_cast<unsigned char>(value >> (8 * k));
    };
    for (unsigned i = 0; i < sections; ++i) {
        const size_t header = first + i * 40;
        const uint32_t raw = Get32(&d[header + 20]);
        // Only the PointerToRawData of sections at or after the insertion point changes; virtual
        // addresses stay as they are.
        if (raw >= at)
            put32(header + 20, raw + padding);
    }
    // PointerToSymbolTable is a file offset too; at is never 0, so an absent table (0) stays 0.
    const uint32_t symbols = Get32(&d[pe + 12]);
    if (symbols >= at)
        put32(pe + 12, symbols + padding);
    // A signature's table is addressed by file offset too.
    const bool pe32plus = (d[pe + 24] | d[pe + 25] << 8) == 0x20B;
    // Magic 0x20B marks PE32+, whose data directories start at 112 instead of 96. The certificate
    // table is directory 4 of 8 bytes each, and it is moved only when it lies inside the optional
    // header and is present.
    const size_t security = pe + 24 + (pe32plus ? 112 : 96) + 4 * 8;
    if (security + 8 <= first && Get32(&d[security]) >= at && Get32(&d[security]) != 0)
        put32(security, Get32(&d[security]) + padding);
}

// False only when the image is not an MZ file; true whether or not padding was needed.
bool AlignLargeResources(std::vector<unsigned char>* image)
{
    Bytes& d = *image;
    if (d.size() < 0x40 || d[0] != 'M' || d[1] != 'Z')
        return false;
    uint32_t at = 0;
    const uint32_t padding = ResourcePadding(d.data(), d.size(), &at);
    if (padding) {
        const size_t size = d.size();
        // The buffer grows first, then the tail moves within it, with the old size passed.
        d.resize(size + padding);
        InsertResourcePadding(d.data(), size, at, padding);
    }
    return true;
}
