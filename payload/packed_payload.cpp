#include "payload/packed_payload.h"

#include "compression/crc32.h"
#include "compression/lzma_unpack.h"
#include "compression/x86_branches.h"
#include "discovery/path_text.h"
#include "payload/file_replacement.h"

namespace {

// Unpacked bytes pass through one buffer of this size on their way to the
// file (the branch transform needs them outside the dictionary).
constexpr DWORD kWindow = 64 * 1024;
// The packed bytes are handed to the decoder in larger windows straight from
// the image: nothing is copied.
constexpr DWORD kImageWindow = 1024 * 1024;
// The largest preset data any layout stores (16 blocks of 128 bytes).
constexpr DWORD kLargestPresetData = 2048;

// The records as they lie in the resource (little-endian, unaligned, as x86
// reads them).
#pragma pack(push, 1)
struct PackedHeader {
    uint32_t magic;
    uint16_t headerSize, blockSize, entrySize, zero;
    uint32_t blockCount, entryCount;
};
struct PackedBlock {
    uint8_t method;
    uint8_t properties[kLzmaPropertiesSize];
    uint16_t zero;
    uint32_t dataOffset, packedSize;
};
struct PackedEntry {
    uint32_t block, size, crc;
    uint16_t machine;
    uint8_t transform, zero;
    uint32_t nameOffset;
    uint16_t nameLength;
};
#pragma pack(pop)

// The packed bytes of one block, from the loaded image.
struct ImageReader : PackedReader {
    const uint8_t* at;
    DWORD left;
    const uint8_t* last; // the window handed out before, given back on the next call
    DWORD lastSize;
    bool dropPages; // the image's pages of the block are mapped from the file
};

const uint8_t* NextFromImage(PackedReader* reader, size_t* size)
{
    ImageReader* image = static_cast<ImageReader*>(reader);
    if (image->last) {
        // Windows takes pages that are not locked out of the working set
        // when asked to unlock them; Wine keeps every page that was read
        // until told that its contents are not needed. The pages wholly
        // inside the window are dropped then: mapped from the file, they are
        // read from it again if ever touched, and the page that the next
        // window shares is left alone.
        VirtualUnlock(const_cast<uint8_t*>(image->last), image->lastSize);
        const ULONG_PTR from = (reinterpret_cast<ULONG_PTR>(image->last) + 4095) & ~static_cast<ULONG_PTR>(4095);
        const ULONG_PTR to = (reinterpret_cast<ULONG_PTR>(image->last) + image->lastSize) & ~static_cast<ULONG_PTR>(4095);
        if (image->dropPages && to > from)
            VirtualAlloc(reinterpret_cast<void*>(from), to - from, MEM_RESET, PAGE_READONLY);
    }
    image->last = nullptr;
    if (image->left == 0)
        return nullptr;
    const DWORD part = image->left < kImageWindow ? image->left : kImageWindow;
    image->last = image->at;
    image->lastSize = part;
    image->at += part;
    image->left -= part;
    *size = part;
    return image->last;
}

// Whether the section of `module` that holds `address` has its data at a
// page boundary of the file.
bool SectionStartsAtPage(HMODULE module, const void* address)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(module);
    const IMAGE_NT_HEADERS* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    const DWORD rva = static_cast<DWORD>(static_cast<const uint8_t*>(address) - base);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section)
        if (rva - section->VirtualAddress < section->Misc.VirtualSize)
            return section->PointerToRawData % 4096 == 0;
    return false;
}

// Keeps the first bytes of a preset file, as many as any layout stores.
struct PresetData {
    uint8_t bytes[kLargestPresetData];
    DWORD kept;
};

DWORD KeepPresetBytes(HANDLE context, const void* bytes, DWORD size)
{
    PresetData* data = static_cast<PresetData*>(context);
    const DWORD room = kLargestPresetData - data->kept;
    const DWORD part = size < room ? size : room;
    CopyMemory(data->bytes + data->kept, bytes, part);
    data->kept += part;
    return ERROR_SUCCESS;
}

// One carried file on its way out of its block.
struct EntryStream {
    BlockUnpacker* unpacker;
    uint8_t* buffer; // kWindow bytes
    DWORD size;
    uint32_t crc;
    bool x86;
    DWORD left; // bytes not yet taken from the block
    DWORD (*sink)(HANDLE context, const void* bytes, DWORD size); // null: read and dropped
    HANDLE sinkContext;
    const uint8_t* sha256; // the packer's SHA-256 of the file as installed, or null
};

// Unpacks the entry's bytes into its sink and checks their count and CRC-32.
DWORD UnpackEntry(EntryStream* entry)
{
    uint32_t crc = 0;
    uint32_t position = 0;
    DWORD carry = 0; // bytes of a branch whose operand was not complete yet
    DWORD& left = entry->left;
    while (left > 0 || carry > 0) {
        const DWORD take = left < kWindow - carry ? left : kWindow - carry;
        if (take > 0 && !entry->unpacker->Read(entry->buffer + carry, take))
            return kDamagedPayload;
        left -= take;
        const DWORD have = carry + take;
        DWORD done = have;
        if (entry->x86) {
            done = static_cast<DWORD>(ConvertX86Branches(entry->buffer, have, position, BranchDirection::Unpack));
            // At the file's end a cut-off operand was never converted.
            if (left == 0)
                done = have;
        }
        crc = Crc32(crc, entry->buffer, done);
        if (entry->sink) {
            const DWORD error = entry->sink(entry->sinkContext, entry->buffer, done);
            if (error != ERROR_SUCCESS)
                return error;
        }
        position += done;
        // At most the four bytes of an operand: through a copy of their own,
        // as the two places overlap (and without the C runtime's memmove).
        carry = have - done;
        uint8_t operand[4];
        CopyMemory(operand, entry->buffer + done, carry);
        CopyMemory(entry->buffer, operand, carry);
    }
    return crc == entry->crc ? ERROR_SUCCESS : kDamagedPayload;
}

// Reads past what is left of the entry, so that the next one starts where
// it should. False when the block is damaged.
bool SkipRestOfEntry(EntryStream* entry)
{
    while (entry->left > 0) {
        const DWORD part = entry->left < kWindow ? entry->left : kWindow;
        if (!entry->unpacker->Read(entry->buffer, part))
            return false;
        entry->left -= part;
    }
    return true;
}

DWORD FillFromEntry(HANDLE file, void* context)
{
    EntryStream* entry = static_cast<EntryStream*>(context);
    entry->sink = WriteWhole;
    entry->sinkContext = file;
    return UnpackEntry(entry);
}

// Hands the finished file to the run's observer, whose check decides.
struct FileCheck {
    PayloadRun* run;
    const wchar_t* name;
    const uint8_t* sha256;
};

DWORD CheckWithObserver(HANDLE finished, const wchar_t* target, void* context)
{
    const FileCheck* check = static_cast<const FileCheck*>(context);
    return check->run->observer->checkFile(check->run->observer->context, check->name, finished, target,
                                           check->sha256);
}

// Installs one carried item whose bytes `entry` yields: read past when its
// component is unticked, stored in the registry when it is a preset file,
// else written into the folder. False when the installer proved damaged.
bool InstallItem(PayloadRun* run, const wchar_t* name, EntryStream* entry)
{
    PresetKind kind;
    DWORD error;
    if (IsExcludedFile(name)) {
        error = UnpackEntry(entry);
        if (error != ERROR_SUCCESS)
            ReportItem(run, false, name, L"", error);
    } else if (FindPresetKind(name, &kind)) {
        PresetData data;
        data.kept = 0;
        entry->sink = KeepPresetBytes;
        entry->sinkContext = &data;
        wchar_t key[kTargetPathSize];
        const PresetLayout& layout = PresetLayoutOf(kind);
        wsprintfW(key, L"HKEY_CURRENT_USER\\%ls", layout.keyPath);
        error = UnpackEntry(entry);
        // Only data that unpacked whole is stored; damaged data is a damaged
        // installer, reported as a file that was not written.
        if (error != ERROR_SUCCESS) {
            ReportItem(run, false, name, L"", error);
        } else {
            const DWORD used = layout.blockCount * layout.blockSize;
            ReportItem(run, true, name, key, WritePresetBlocks(kind, data.bytes, entry->size < used ? entry->size : used));
        }
    } else {
        wchar_t target[kTargetPathSize];
        target[0] = L'\0';
        if (lstrlenW(run->folder) + lstrlenW(name) >= kTargetPathSize) {
            error = ERROR_FILENAME_EXCED_RANGE;
        } else {
            lstrcpyW(target, run->folder);
            AppendText(target, name);
            FileCheck check = {run, name, entry->sha256};
            const bool checked = run->observer && run->observer->checkFile;
            error = ReplaceFileWith(target, FillFromEntry, entry, RenameWay::ByHandle,
                                    checked ? CheckWithObserver : nullptr, &check);
        }
        // A file that could not be written is read past all the same, so
        // that the next one starts where it should.
        if (error != kDamagedPayload && !SkipRestOfEntry(entry))
            error = kDamagedPayload;
        ReportItem(run, false, name, target, error);
    }
    return error != kDamagedPayload && error != kNewerVersionKept;
}

} // namespace

bool InstallCarriedBytes(PayloadRun* run, const wchar_t* fileName, const void* bytes, DWORD size)
{
    uint8_t* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kWindow));
    if (!buffer) {
        ReportItem(run, false, fileName, L"", ERROR_NOT_ENOUGH_MEMORY);
        return true;
    }
    MemoryReader reader(bytes, size);
    BlockUnpacker unpacker;
    unpacker.Start(&reader, static_cast<uint8_t>(PackMethod::Stored), nullptr);
    EntryStream entry = {&unpacker, buffer, size, Crc32(0, bytes, size), false, size, nullptr, nullptr, nullptr};
    const bool goOn = InstallItem(run, fileName, &entry);
    HeapFree(GetProcessHeap(), 0, buffer);
    return goOn;
}

namespace {

// The packed payload of `module` with its directory checked: every record
// inside the resource, every block's data too. Null when there is none
// (*damaged false) or it is not valid (*damaged true).
const uint8_t* PackedDirectory(HMODULE module, DWORD* resourceSize, bool* damaged)
{
    *damaged = false;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kPackedPayloadResourceId),
                                   MAKEINTRESOURCEW(kPackedPayloadResourceType));
    if (!resource)
        return nullptr;
    *resourceSize = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const uint8_t* packed = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;

    const PackedHeader* header = reinterpret_cast<const PackedHeader*>(packed);
    bool valid = packed && *resourceSize >= kPackedHeaderSize && header->magic == kPackedMagic &&
                 header->headerSize >= kPackedHeaderSize && header->blockSize >= kPackedBlockSize &&
                 header->entrySize >= kPackedEntrySize && header->headerSize <= *resourceSize;
    DWORD left = valid ? *resourceSize - header->headerSize : 0;
    valid = valid && header->blockCount <= left / header->blockSize;
    left -= valid ? header->blockCount * header->blockSize : 0;
    valid = valid && header->entryCount <= left / header->entrySize;
    const uint8_t* blocks = packed + (valid ? header->headerSize : 0);
    for (DWORD b = 0; valid && b < header->blockCount; ++b) {
        const PackedBlock* block = reinterpret_cast<const PackedBlock*>(blocks + b * header->blockSize);
        valid = block->dataOffset <= *resourceSize && block->packedSize <= *resourceSize - block->dataOffset;
    }
    *damaged = !valid;
    return valid ? packed : nullptr;
}

// The name of an entry into `name` (kLongestPackedName + 1 characters); false
// when the record does not hold a usable file name.
bool EntryName(const uint8_t* packed, DWORD resourceSize, const PackedEntry* record, wchar_t* name)
{
    name[0] = L'\0';
    if (record->nameLength < 1 || record->nameLength > kLongestPackedName ||
        record->nameOffset > resourceSize - record->nameLength * 2u)
        return false;
    CopyMemory(name, packed + record->nameOffset, record->nameLength * 2);
    name[record->nameLength] = L'\0';
    for (const wchar_t* c = name; *c; ++c)
        if (*c < L' ' || *c == L'\\' || *c == L'/' || *c == L':')
            return false;
    return true;
}

} // namespace

bool ForEachPackedName(HMODULE module, bool (*visit)(void* context, const wchar_t* name), void* context)
{
    DWORD resourceSize = 0;
    bool damaged = false;
    const uint8_t* packed = PackedDirectory(module, &resourceSize, &damaged);
    if (!packed)
        return !damaged;
    const PackedHeader* header = reinterpret_cast<const PackedHeader*>(packed);
    const uint8_t* records = packed + header->headerSize + header->blockCount * header->blockSize;
    for (DWORD e = 0; e < header->entryCount; ++e) {
        wchar_t name[kLongestPackedName + 1];
        if (!EntryName(packed, resourceSize, reinterpret_cast<const PackedEntry*>(records + e * header->entrySize),
                       name))
            return false;
        if (!visit(context, name))
            break;
    }
    return true;
}

void ForEachPackedMachine(HMODULE module, void (*note)(void* context, WORD machine), void* context)
{
    DWORD resourceSize = 0;
    bool damaged = false;
    const uint8_t* packed = PackedDirectory(module, &resourceSize, &damaged);
    if (!packed)
        return;
    const PackedHeader* header = reinterpret_cast<const PackedHeader*>(packed);
    const uint8_t* records = packed + header->headerSize + header->blockCount * header->blockSize;
    for (DWORD e = 0; e < header->entryCount; ++e)
        note(context, reinterpret_cast<const PackedEntry*>(records + e * header->entrySize)->machine);
}

bool InstallPackedPayload(HMODULE module, PayloadRun* run, WORD machine)
{
    DWORD resourceSize = 0;
    bool damaged = false;
    const uint8_t* packed = PackedDirectory(module, &resourceSize, &damaged);
    if (!packed) {
        if (damaged)
            ReportItem(run, false, L"", L"", kDamagedPayload);
        return !damaged;
    }
    const PackedHeader* header = reinterpret_cast<const PackedHeader*>(packed);
    const uint8_t* blocks = packed + header->headerSize;

    uint8_t* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kWindow));
    bool goOn = buffer != nullptr;
    if (!goOn)
        ReportItem(run, false, L"", L"", ERROR_NOT_ENOUGH_MEMORY);
    ImageReader reader = {};
    reader.next = NextFromImage;
    // Windows maps every section of an image from the file; Wine maps a
    // section whose data starts at a page boundary of the file (the packer
    // lays out large installers so) and copies any other into memory, where
    // a dropped page would read back as zeros. A module loaded as data is
    // left as it is.
    reader.dropPages = (reinterpret_cast<ULONG_PTR>(module) & 3) == 0 && SectionStartsAtPage(module, packed);
    BlockUnpacker unpacker;
    DWORD currentBlock = 0;
    bool started = false;

    const uint8_t* records = blocks + header->blockCount * header->blockSize;
    for (DWORD e = 0; goOn && e < header->entryCount; ++e) {
        const PackedEntry* record = reinterpret_cast<const PackedEntry*>(records + e * header->entrySize);
        wchar_t name[kLongestPackedName + 1];
        bool entryValid = record->block < header->blockCount && (!started || record->block >= currentBlock) &&
                          EntryName(packed, resourceSize, record, name);
        if (entryValid && (!started || record->block != currentBlock)) {
            const PackedBlock* block = reinterpret_cast<const PackedBlock*>(blocks + record->block * header->blockSize);
            reader.left = block->packedSize;
            reader.at = packed + block->dataOffset;
            currentBlock = record->block;
            started = true;
            entryValid = unpacker.Start(&reader, block->method, block->properties);
        }
        if (!entryValid) {
            ReportItem(run, false, L"", L"", kDamagedPayload);
            goOn = false;
            break;
        }

        EntryStream entry = {&unpacker, buffer, record->size, record->crc,
                             record->transform == static_cast<uint8_t>(PackedTransform::X86Branches), record->size,
                             nullptr, nullptr, reinterpret_cast<const uint8_t*>(record) + kPackedEntrySha256Offset};
        if (record->machine != 0 && record->machine != machine) {
            // A build for another machine: read past it. Damaged, it ends the
            // run as the folder's own build would: the file of that name in
            // the folder is left as it was.
            goOn = UnpackEntry(&entry) == ERROR_SUCCESS;
            if (!goOn) {
                wchar_t target[kTargetPathSize];
                target[0] = L'\0';
                PresetKind kind;
                if (!FindPresetKind(name, &kind) && lstrlenW(run->folder) + lstrlenW(name) < kTargetPathSize) {
                    lstrcpyW(target, run->folder);
                    AppendText(target, name);
                }
                ReportItem(run, false, name, target, kDamagedPayload);
            }
        } else {
            goOn = InstallItem(run, name, &entry);
        }
    }

    unpacker.End();
    HeapFree(GetProcessHeap(), 0, buffer);
    return goOn;
}
