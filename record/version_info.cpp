#include "record/version_info.h"

namespace {

// The largest version resource read from a file; real ones are 1 to 2 KB.
constexpr DWORD kLargestVersionBlock = 16 * 1024;
constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

bool ReadAt(HANDLE file, DWORD offset, void* out, DWORD size)
{
    OVERLAPPED where = {};
    where.Offset = offset;
    DWORD got = 0;
    return ReadFile(file, out, size, &got, &where) && got == size;
}

// One node of the version tree: a header, its key, its value, its children.
struct Node {
    const BYTE* at;
    DWORD length;          // the whole node, children included
    const wchar_t* key;
    const BYTE* value;
    DWORD valueBytes;
    bool text;
    const BYTE* children;  // up to at + length
};

DWORD AlignFour(DWORD offset) { return (offset + 3) & ~3u; }

// Reads the node at `offset` of a block of `size` bytes; false when it does
// not lie whole inside.
bool ReadNode(const BYTE* block, DWORD size, DWORD offset, Node* node)
{
    if (offset > size || size - offset < 6)
        return false;
    const BYTE* at = block + offset;
    const WORD length = *reinterpret_cast<const WORD*>(at);
    const WORD valueLength = *reinterpret_cast<const WORD*>(at + 2);
    const WORD type = *reinterpret_cast<const WORD*>(at + 4);
    if (length < 6 || length > size - offset)
        return false;
    // The key ends with its zero within the node.
    DWORD keyEnd = 6;
    while (keyEnd + 1 < length && *reinterpret_cast<const wchar_t*>(at + keyEnd) != L'\0')
        keyEnd += 2;
    if (keyEnd + 1 >= length)
        return false;
    DWORD valueAt = AlignFour(offset + keyEnd + 2) - offset;
    // Texts give their length in characters, binary values in bytes.
    const DWORD valueBytes = type == 1 ? valueLength * 2u : valueLength;
    if (valueAt > length || valueBytes > length - valueAt)
        return false;
    node->at = at;
    node->length = length;
    node->key = reinterpret_cast<const wchar_t*>(at + 6);
    node->value = at + valueAt;
    node->valueBytes = valueBytes;
    node->text = type == 1;
    DWORD childrenAt = AlignFour(offset + valueAt + valueBytes) - offset;
    node->children = at + (childrenAt < length ? childrenAt : length);
    return true;
}

// The first child of `parent` whose key is `key` (or any child for null).
bool FindChild(const BYTE* block, DWORD size, const Node& parent, const wchar_t* key, Node* found)
{
    const BYTE* end = parent.at + parent.length;
    for (const BYTE* child = parent.children; child < end;) {
        Node node;
        if (!ReadNode(block, static_cast<DWORD>(end - block), static_cast<DWORD>(child - block), &node))
            return false;
        if (!key || lstrcmpW(node.key, key) == 0) {
            *found = node;
            return true;
        }
        child = block + AlignFour(static_cast<DWORD>(child - block) + node.length);
    }
    (void)size;
    return false;
}

// File offset of an address of the loaded image, by the section table; 0 when
// no section holds `size` bytes from there.
DWORD OffsetOf(const IMAGE_SECTION_HEADER* sections, WORD count, DWORD rva, DWORD size)
{
    for (WORD i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData &&
            size <= s.SizeOfRawData - (rva - s.VirtualAddress))
            return s.PointerToRawData + (rva - s.VirtualAddress);
    }
    return 0;
}

// The first entry of a resource directory that matches `id` (any for 0xFFFF):
// the offset of what it points to inside the resource section, with the
// high bit telling a sub-directory. False when there is none.
bool DirectoryEntry(HANDLE file, DWORD resourceOffset, DWORD directory, WORD id, DWORD* target)
{
    IMAGE_RESOURCE_DIRECTORY header;
    if (!ReadAt(file, resourceOffset + directory, &header, sizeof header))
        return false;
    const DWORD count = header.NumberOfNamedEntries + header.NumberOfIdEntries;
    for (DWORD i = 0; i < count && i < 4096; ++i) {
        IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
        if (!ReadAt(file, resourceOffset + directory + sizeof header + i * sizeof entry, &entry, sizeof entry))
            return false;
        if (id == 0xFFFF || (!entry.NameIsString && entry.Id == id)) {
            *target = entry.OffsetToData;
            return true;
        }
    }
    return false;
}

} // namespace

bool FixedFileVersion(const BYTE* block, DWORD size, ULONGLONG* version)
{
    Node root;
    if (!ReadNode(block, size, 0, &root) || root.valueBytes < sizeof(VS_FIXEDFILEINFO))
        return false;
    VS_FIXEDFILEINFO fixed;
    CopyMemory(&fixed, root.value, sizeof fixed);
    if (fixed.dwSignature != kFixedInfoSignature)
        return false;
    *version = static_cast<ULONGLONG>(fixed.dwFileVersionMS) << 32 | fixed.dwFileVersionLS;
    return true;
}

bool VersionText(const BYTE* block, DWORD size, const wchar_t* key, wchar_t* out, int outSize)
{
    out[0] = L'\0';
    Node root, strings, table, entry;
    if (!ReadNode(block, size, 0, &root) || !FindChild(block, size, root, L"StringFileInfo", &strings) ||
        !FindChild(block, size, strings, nullptr, &table) || !FindChild(block, size, table, key, &entry) ||
        !entry.text)
        return false;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(entry.value);
    int n = 0;
    for (DWORD i = 0; i < entry.valueBytes / 2 && text[i] && n < outSize - 1; ++i)
        out[n++] = text[i];
    out[n] = L'\0';
    return n > 0;
}

void FormatVersion(ULONGLONG version, wchar_t* out)
{
    wsprintfW(out, L"%u.%u.%u.%u", static_cast<unsigned>(version >> 48 & 0xFFFF),
              static_cast<unsigned>(version >> 32 & 0xFFFF), static_cast<unsigned>(version >> 16 & 0xFFFF),
              static_cast<unsigned>(version & 0xFFFF));
}

bool ReadFileVersion(HANDLE file, ULONGLONG* version)
{
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(file, 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        dos.e_lfanew > 64 * 1024)
        return false;
    // The signature, the file header and as much of either optional header
    // as holds the data directories.
    BYTE headers[4 + sizeof(IMAGE_FILE_HEADER) + sizeof(IMAGE_OPTIONAL_HEADER64)];
    if (!ReadAt(file, static_cast<DWORD>(dos.e_lfanew), headers, sizeof headers) ||
        *reinterpret_cast<DWORD*>(headers) != IMAGE_NT_SIGNATURE)
        return false;
    const IMAGE_FILE_HEADER* fileHeader = reinterpret_cast<IMAGE_FILE_HEADER*>(headers + 4);
    const BYTE* optional = headers + 4 + sizeof(IMAGE_FILE_HEADER);
    const WORD magic = *reinterpret_cast<const WORD*>(optional);
    IMAGE_DATA_DIRECTORY resources;
    DWORD directories;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        const IMAGE_OPTIONAL_HEADER32* h = reinterpret_cast<const IMAGE_OPTIONAL_HEADER32*>(optional);
        directories = h->NumberOfRvaAndSizes;
        resources = h->DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        const IMAGE_OPTIONAL_HEADER64* h = reinterpret_cast<const IMAGE_OPTIONAL_HEADER64*>(optional);
        directories = h->NumberOfRvaAndSizes;
        resources = h->DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else {
        return false;
    }
    if (directories <= IMAGE_DIRECTORY_ENTRY_RESOURCE || resources.VirtualAddress == 0 ||
        fileHeader->NumberOfSections == 0 || fileHeader->NumberOfSections > 96)
        return false;

    IMAGE_SECTION_HEADER sections[96];
    const DWORD sectionTable = static_cast<DWORD>(dos.e_lfanew) + 4 + sizeof(IMAGE_FILE_HEADER) +
                               fileHeader->SizeOfOptionalHeader;
    const WORD count = fileHeader->NumberOfSections;
    if (!ReadAt(file, sectionTable, sections, count * sizeof sections[0]))
        return false;
    const DWORD resourceOffset = OffsetOf(sections, count, resources.VirtualAddress, sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (resourceOffset == 0)
        return false;

    // Type 16 (RT_VERSION), then its first name, then its first language.
    DWORD target = 0;
    if (!DirectoryEntry(file, resourceOffset, 0, 16, &target) || !(target & IMAGE_RESOURCE_DATA_IS_DIRECTORY) ||
        !DirectoryEntry(file, resourceOffset, target & 0x7FFFFFFF, 0xFFFF, &target) ||
        !(target & IMAGE_RESOURCE_DATA_IS_DIRECTORY) ||
        !DirectoryEntry(file, resourceOffset, target & 0x7FFFFFFF, 0xFFFF, &target) ||
        (target & IMAGE_RESOURCE_DATA_IS_DIRECTORY))
        return false;
    IMAGE_RESOURCE_DATA_ENTRY data;
    if (!ReadAt(file, resourceOffset + target, &data, sizeof data) || data.Size == 0)
        return false;
    const DWORD size = data.Size < kLargestVersionBlock ? data.Size : kLargestVersionBlock;
    const DWORD dataOffset = OffsetOf(sections, count, data.OffsetToData, size);
    if (dataOffset == 0)
        return false;
    BYTE* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!block)
        return false;
    const bool found = ReadAt(file, dataOffset, block, size) && FixedFileVersion(block, size, version);
    HeapFree(GetProcessHeap(), 0, block);
    return found;
}
