#include "payload/packed_payload.h"

#include "compression/crc32.h"
#include "compression/lzma_unpack.h"
#include "compression/x86_branches.h"
#include "payload/file_replacement.h"

namespace {

// Unpacked bytes pass through one buffer of this size on their way to the
// file (the branch transform needs them outside the dictionary); the file
// source reads packed bytes in windows of the same size.
constexpr DWORD kWindow = 64 * 1024;
// The image source hands out larger windows: it copies nothing.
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

// Same as the application's test: both are folded into one by the linker.
bool RunsWithAdministratorRights()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return known && elevation.TokenIsElevated != 0;
}

// The packed bytes of one block, from the loaded image.
struct ImageReader : PackedReader {
    const uint8_t* at;
    DWORD left;
    const uint8_t* last; // the window handed out before, given back on the next call
    DWORD lastSize;
};

const uint8_t* NextFromImage(PackedReader* reader, size_t* size)
{
    ImageReader* image = static_cast<ImageReader*>(reader);
    if (image->last)
        VirtualUnlock(const_cast<uint8_t*>(image->last), image->lastSize);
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

// The packed bytes of one block, from the installer's file.
struct FileReader : PackedReader {
    HANDLE file;
    ULONGLONG at;
    DWORD left;
    uint8_t* buffer; // kWindow bytes
};

const uint8_t* NextFromFile(PackedReader* reader, size_t* size)
{
    FileReader* file = static_cast<FileReader*>(reader);
    if (file->left == 0)
        return nullptr;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(file->at);
    at.OffsetHigh = static_cast<DWORD>(file->at >> 32);
    DWORD got = 0;
    if (!ReadFile(file->file, file->buffer, file->left < kWindow ? file->left : kWindow, &got, &at) || got == 0)
        return nullptr;
    file->at += got;
    file->left -= got;
    *size = got;
    return file->buffer;
}

// Where in the module's file the bytes at `address` of the loaded image lie,
// when the section that holds `size` bytes from there is found; 0 otherwise.
DWORD FileOffsetOf(HMODULE module, const void* address, DWORD size)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(module);
    const IMAGE_NT_HEADERS* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    const DWORD rva = static_cast<DWORD>(static_cast<const uint8_t*>(address) - base);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section)
        if (rva >= section->VirtualAddress && rva - section->VirtualAddress <= section->SizeOfRawData &&
            size <= section->SizeOfRawData - (rva - section->VirtualAddress))
            return section->PointerToRawData + (rva - section->VirtualAddress);
    return 0;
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
        carry = have - done;
        MoveMemory(entry->buffer, entry->buffer + done, carry);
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
            lstrcatW(target, name);
            error = ReplaceFileWith(target, FillFromEntry, entry);
        }
        // A file that could not be written is read past all the same, so
        // that the next one starts where it should.
        if (error != kDamagedPayload && !SkipRestOfEntry(entry))
            error = kDamagedPayload;
        ReportItem(run, false, name, target, error);
    }
    return error != kDamagedPayload;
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
    EntryStream entry = {&unpacker, buffer, size, Crc32(0, bytes, size), false, size, nullptr, nullptr};
    const bool goOn = InstallItem(run, fileName, &entry);
    HeapFree(GetProcessHeap(), 0, buffer);
    return goOn;
}

namespace {

enum class PackedDirectory { Missing, Valid, Damaged };

// Finds the packed payload of `module` and checks its directory: every
// record inside the resource, every block's data too.
PackedDirectory FindPackedDirectory(HMODULE module, const uint8_t** found, DWORD* foundSize)
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kPackedPayloadResourceId),
                                   MAKEINTRESOURCEW(kPackedPayloadResourceType));
    if (!resource)
        return PackedDirectory::Missing;
    const DWORD resourceSize = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const uint8_t* packed = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;

    const PackedHeader* header = reinterpret_cast<const PackedHeader*>(packed);
    bool valid = packed && resourceSize >= kPackedHeaderSize && header->magic == kPackedMagic &&
                 header->headerSize >= kPackedHeaderSize && header->blockSize >= kPackedBlockSize &&
                 header->entrySize >= kPackedEntrySize && header->headerSize <= resourceSize;
    DWORD left = valid ? resourceSize - header->headerSize : 0;
    valid = valid && header->blockCount <= left / header->blockSize;
    left -= valid ? header->blockCount * header->blockSize : 0;
    valid = valid && header->entryCount <= left / header->entrySize;
    const uint8_t* blocks = packed + (valid ? header->headerSize : 0);
    for (DWORD b = 0; valid && b < header->blockCount; ++b) {
        const PackedBlock* block = reinterpret_cast<const PackedBlock*>(blocks + b * header->blockSize);
        valid = block->dataOffset <= resourceSize && block->packedSize <= resourceSize - block->dataOffset;
    }
    *found = packed;
    *foundSize = resourceSize;
    return valid ? PackedDirectory::Valid : PackedDirectory::Damaged;
}

} // namespace

void ForEachPackedMachine(HMODULE module, void (*note)(void* context, WORD machine), void* context)
{
    const uint8_t* packed = nullptr;
    DWORD resourceSize = 0;
    if (FindPackedDirectory(module, &packed, &resourceSize) != PackedDirectory::Valid)
        return;
    const PackedHeader* header = reinterpret_cast<const PackedHeader*>(packed);
    const uint8_t* records = packed + header->headerSize + header->blockCount * header->blockSize;
    for (DWORD e = 0; e < header->entryCount; ++e)
        note(context, reinterpret_cast<const PackedEntry*>(records + e * header->entrySize)->machine);
}

bool InstallPackedPayload(HMODULE module, PayloadRun* run, WORD machine, PackedSource source)
{
    const uint8_t* packed = nullptr;
    DWORD resourceSize = 0;
    const PackedDirectory directory = FindPackedDirectory(module, &packed, &resourceSize);
    if (directory == PackedDirectory::Missing)
        return true;
    if (directory == PackedDirectory::Damaged) {
        ReportItem(run, false, L"", L"", kDamagedPayload);
        return false;
    }
    const PackedHeader* header = reinterpret_cast<const PackedHeader*>(packed);
    const uint8_t* blocks = packed + header->headerSize;

    if (source == PackedSource::Automatic)
        source = RunsWithAdministratorRights() ? PackedSource::Image : PackedSource::File;
    // A module loaded as data has no file name: it is read as loaded.
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD resourceOffset = 0;
    if (source == PackedSource::File) {
        wchar_t path[MAX_PATH * 2];
        const DWORD length = GetModuleFileNameW(module, path, sizeof path / sizeof path[0]);
        resourceOffset = FileOffsetOf(module, packed, resourceSize);
        if (length > 0 && length < sizeof path / sizeof path[0] && resourceOffset != 0)
            file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }

    uint8_t* buffers = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, 2 * kWindow));
    bool goOn = buffers != nullptr;
    if (!goOn)
        ReportItem(run, false, L"", L"", ERROR_NOT_ENOUGH_MEMORY);
    ImageReader imageReader = {};
    imageReader.next = NextFromImage;
    FileReader fileReader = {};
    fileReader.next = NextFromFile;
    fileReader.file = file;
    fileReader.buffer = buffers + kWindow;
    PackedReader* reader = &imageReader;
    if (file != INVALID_HANDLE_VALUE)
        reader = &fileReader;
    BlockUnpacker unpacker;
    DWORD currentBlock = 0;
    bool started = false;

    const uint8_t* records = blocks + header->blockCount * header->blockSize;
    for (DWORD e = 0; goOn && e < header->entryCount; ++e) {
        const PackedEntry* record = reinterpret_cast<const PackedEntry*>(records + e * header->entrySize);
        wchar_t name[kLongestPackedName + 1];
        name[0] = L'\0';
        bool entryValid = record->block < header->blockCount && (!started || record->block >= currentBlock) &&
                          record->nameLength >= 1 && record->nameLength <= kLongestPackedName &&
                          record->nameOffset <= resourceSize - record->nameLength * 2u;
        if (entryValid) {
            CopyMemory(name, packed + record->nameOffset, record->nameLength * 2);
            name[record->nameLength] = L'\0';
            for (const wchar_t* c = name; *c; ++c)
                if (*c < L' ' || *c == L'\\' || *c == L'/' || *c == L':')
                    entryValid = false;
        }
        if (entryValid && (!started || record->block != currentBlock)) {
            const PackedBlock* block = reinterpret_cast<const PackedBlock*>(blocks + record->block * header->blockSize);
            fileReader.at = resourceOffset + static_cast<ULONGLONG>(block->dataOffset);
            fileReader.left = imageReader.left = block->packedSize;
            imageReader.at = packed + block->dataOffset;
            currentBlock = record->block;
            started = true;
            entryValid = unpacker.Start(reader, block->method, block->properties);
        }
        if (!entryValid) {
            ReportItem(run, false, L"", L"", kDamagedPayload);
            break;
        }

        EntryStream entry = {&unpacker, buffers, record->size, record->crc,
                             record->transform == static_cast<uint8_t>(PackedTransform::X86Branches), record->size,
                             nullptr, nullptr};
        if (record->machine != 0 && record->machine != machine) {
            // A build for another machine: read past it.
            goOn = UnpackEntry(&entry) == ERROR_SUCCESS;
            if (!goOn)
                ReportItem(run, false, name, L"", kDamagedPayload);
        } else {
            goOn = InstallItem(run, name, &entry);
        }
    }

    unpacker.End();
    HeapFree(GetProcessHeap(), 0, buffers);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return goOn;
}
