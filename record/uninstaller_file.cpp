#include "record/uninstaller_file.h"

#include <shlobj.h>

#include "payload/file_replacement.h"
#include "payload/packed_payload.h"
#include "payload/payload.h"

namespace {

constexpr WORD kManifestType = 24;

// The section that holds `rva`, or null.
const IMAGE_SECTION_HEADER* SectionOf(const IMAGE_NT_HEADERS32* nt, DWORD rva)
{
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        const DWORD size = section->Misc.VirtualSize > section->SizeOfRawData ? section->Misc.VirtualSize
                                                                              : section->SizeOfRawData;
        if (rva >= section->VirtualAddress && rva - section->VirtualAddress < size)
            return section;
    }
    return nullptr;
}

// Whether every import of the image names its functions in a lookup table
// of its own and is not bound: the loader then fills the import address
// table from the names whatever it holds, so the addresses this process was
// given may stay in the copy.
bool ImportsAreLookedUpByName(const BYTE* base, const IMAGE_NT_HEADERS32* nt)
{
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const DWORD imageSize = nt->OptionalHeader.SizeOfImage;
    for (DWORD at = imports.VirtualAddress; at && at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= imageSize;
         at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const IMAGE_IMPORT_DESCRIPTOR* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + at);
        if (descriptor->Name == 0)
            return true;
        if (descriptor->OriginalFirstThunk == 0 || descriptor->TimeDateStamp != 0)
            return false;
    }
    return imports.VirtualAddress == 0;
}

struct ResourceCopy {
    HANDLE update;
    InstallScope scope;
    DWORD error;
};

// The manifest of the machine's uninstaller asks for administrator rights:
// its files lie where only administrators may change them.
DWORD CopyManifest(ResourceCopy* copy, LPCWSTR type, LPCWSTR name, WORD language, const BYTE* data, DWORD size)
{
    const char kAsInvoker[] = "\"asInvoker\"";
    const char kAdministrator[] = "\"requireAdministrator\"";
    const DWORD from = sizeof kAsInvoker - 1, to = sizeof kAdministrator - 1;
    DWORD at = 0;
    for (; at + from <= size; ++at) {
        DWORD same = 0;
        while (same < from && data[at + same] == static_cast<BYTE>(kAsInvoker[same]))
            ++same;
        if (same == from)
            break;
    }
    if (copy->scope != InstallScope::Machine || at + from > size)
        return UpdateResourceW(copy->update, type, name, language, const_cast<BYTE*>(data), size) ? ERROR_SUCCESS
                                                                                                  : GetLastError();
    BYTE* changed = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size + to));
    if (!changed)
        return ERROR_NOT_ENOUGH_MEMORY;
    CopyMemory(changed, data, at);
    CopyMemory(changed + at, kAdministrator, to);
    CopyMemory(changed + at + to, data + at + from, size - at - from);
    const BOOL updated = UpdateResourceW(copy->update, type, name, language, changed, size - from + to);
    const DWORD error = updated ? ERROR_SUCCESS : GetLastError();
    HeapFree(GetProcessHeap(), 0, changed);
    return error;
}

BOOL CALLBACK CopyLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR context)
{
    ResourceCopy* copy = reinterpret_cast<ResourceCopy*>(context);
    HRSRC resource = FindResourceExW(module, type, name, language);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    DWORD error = ERROR_RESOURCE_DATA_NOT_FOUND;
    if (data && IS_INTRESOURCE(type) && reinterpret_cast<UINT_PTR>(type) == kManifestType)
        error = CopyManifest(copy, type, name, language, data, size);
    else if (data)
        error = UpdateResourceW(copy->update, type, name, language, const_cast<BYTE*>(data), size) ? ERROR_SUCCESS
                                                                                                   : GetLastError();
    copy->error = error;
    return error == ERROR_SUCCESS;
}

BOOL CALLBACK CopyName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context)
{
    EnumResourceLanguagesW(module, type, name, CopyLanguage, context);
    return reinterpret_cast<ResourceCopy*>(context)->error == ERROR_SUCCESS;
}

BOOL CALLBACK CopyType(HMODULE module, LPWSTR type, LONG_PTR context)
{
    // The carried files stay behind, and an earlier mark gives way to the new one.
    if (IS_INTRESOURCE(type)) {
        const UINT_PTR id = reinterpret_cast<UINT_PTR>(type);
        if (id == kPayloadResourceType || id == kPackedPayloadResourceType || id == kUninstallerResourceType)
            return TRUE;
    }
    EnumResourceNamesW(module, type, CopyName, context);
    return reinterpret_cast<ResourceCopy*>(context)->error == ERROR_SUCCESS;
}

// Writes the uninstaller into `path`, a new file. ERROR_SUCCESS or the reason.
DWORD WriteUninstaller(HMODULE module, InstallScope scope, const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = WriteModuleImage(module, file, false);
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        return error;

    // Every resource is written afresh into the emptied copy.
    HANDLE update = BeginUpdateResourceW(path, TRUE);
    if (!update)
        return GetLastError();
    ResourceCopy copy = {update, scope, ERROR_SUCCESS};
    EnumResourceTypesW(module, CopyType, reinterpret_cast<LONG_PTR>(&copy));
    DWORD mark = static_cast<DWORD>(scope);
    if (copy.error == ERROR_SUCCESS &&
        !UpdateResourceW(update, MAKEINTRESOURCEW(kUninstallerResourceType),
                         MAKEINTRESOURCEW(kUninstallerResourceId), 0, &mark, sizeof mark))
        copy.error = GetLastError();
    if (!EndUpdateResourceW(update, copy.error != ERROR_SUCCESS) && copy.error == ERROR_SUCCESS)
        copy.error = GetLastError();
    return copy.error;
}

} // namespace

// Writes `size` bytes at `offset` of the file: from `bytes`, or zeros when
// it is null.
DWORD WriteAt(HANDLE file, DWORD offset, const BYTE* bytes, DWORD size)
{
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return GetLastError();
    if (bytes)
        return WriteWhole(file, bytes, size);
    static BYTE zeros[16384]; // never written: zeros
    while (size > 0) {
        const DWORD step = size < sizeof zeros ? size : sizeof zeros;
        const DWORD error = WriteWhole(file, zeros, step);
        if (error != ERROR_SUCCESS)
            return error;
        size -= step;
    }
    return ERROR_SUCCESS;
}

DWORD WriteModuleImage(HMODULE module, HANDLE file, bool withResources)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return ERROR_BAD_EXE_FORMAT;
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return ERROR_BAD_EXE_FORMAT;
    const IMAGE_OPTIONAL_HEADER32& optional = nt->OptionalHeader;
    const DWORD importsAt = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    const DWORD resourcesAt = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    const IMAGE_SECTION_HEADER* resources = SectionOf(nt, resourcesAt);

    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    const WORD count = nt->FileHeader.NumberOfSections;
    for (WORD i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        // Writable data in the file would be copied as the program left it,
        // not as it was built. The import tables are mended below, and
        // nothing writes the resources.
        if (s.SizeOfRawData != 0 && (s.Characteristics & IMAGE_SCN_MEM_WRITE) && SectionOf(nt, importsAt) != &s &&
            &s != resources)
            return ERROR_NOT_SUPPORTED;
    }
    if (!ImportsAreLookedUpByName(base, nt))
        return ERROR_NOT_SUPPORTED;

    BYTE* headers = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, optional.SizeOfHeaders));
    if (!headers)
        return ERROR_NOT_ENOUGH_MEMORY;
    CopyMemory(headers, base, optional.SizeOfHeaders);
    IMAGE_NT_HEADERS32* copy = reinterpret_cast<IMAGE_NT_HEADERS32*>(headers + dos->e_lfanew);
    copy->OptionalHeader.ImageBase = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(base));
    copy->OptionalHeader.CheckSum = 0;
    IMAGE_DATA_DIRECTORY* directories = copy->OptionalHeader.DataDirectory;
    directories[IMAGE_DIRECTORY_ENTRY_SECURITY].VirtualAddress = 0;
    directories[IMAGE_DIRECTORY_ENTRY_SECURITY].Size = 0;
    directories[IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT].VirtualAddress = 0;
    directories[IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT].Size = 0;
    DWORD error = WriteAt(file, 0, headers, optional.SizeOfHeaders);
    HeapFree(GetProcessHeap(), 0, headers);

    // Section by section, straight from the image: a copy of the whole image
    // would hold the carried files twice in memory, which for a large
    // installer does not fit beside the image in a 32-bit process.
    for (WORD i = 0; i < count && error == ERROR_SUCCESS; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        if (s.SizeOfRawData == 0)
            continue;
        // Resources that are written afresh into the copy without the
        // carried files (WriteUninstaller) are not read: each page of them
        // read would stay in memory.
        if (&s == resources && !withResources) {
            error = WriteAt(file, s.PointerToRawData, nullptr, s.SizeOfRawData);
            continue;
        }
        // What lies past the section's size in the file is the linker's
        // zero padding, which memory holds as zeros too.
        DWORD size = s.SizeOfRawData;
        if (s.VirtualAddress >= optional.SizeOfImage)
            size = 0;
        else if (size > optional.SizeOfImage - s.VirtualAddress)
            size = optional.SizeOfImage - s.VirtualAddress;
        error = WriteAt(file, s.PointerToRawData, base + s.VirtualAddress, size);
        if (error == ERROR_SUCCESS && size < s.SizeOfRawData)
            error = WriteAt(file, s.PointerToRawData + size, nullptr, s.SizeOfRawData - size);
    }
    return error;
}

bool UninstallerFolder(InstallScope scope, const wchar_t* makerFolder, const wchar_t* productFolder, wchar_t* out,
                       int size)
{
    wchar_t base[MAX_PATH];
    const int folder = scope == InstallScope::Machine ? CSIDL_PROGRAM_FILESX86 : CSIDL_LOCAL_APPDATA;
    if (FAILED(SHGetFolderPathW(nullptr, folder | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base)))
        return false;
    const wchar_t* programs = scope == InstallScope::Machine ? L"" : L"\\Programs";
    if (lstrlenW(base) + lstrlenW(programs) + lstrlenW(makerFolder) + lstrlenW(productFolder) + 4 > size)
        return false;
    wsprintfW(out, L"%ls%ls\\%ls\\%ls\\", base, programs, makerFolder, productFolder);
    return true;
}

DWORD MakeUninstaller(HMODULE module, InstallScope scope, const wchar_t* folder)
{
    wchar_t path[MAX_PATH];
    const int length = lstrlenW(folder);
    if (length < 4 || length + lstrlenW(kUninstallerFileName) >= MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    // Every missing level, the last without its backslash.
    lstrcpyW(path, folder);
    path[length - 1] = L'\0';
    const int created = SHCreateDirectoryExW(nullptr, path, nullptr);
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS)
        return static_cast<DWORD>(created);

    // Made beside it under a name of its own, then put in place whole.
    wsprintfW(path, L"%lsuninstall.new", folder);
    DWORD error = WriteUninstaller(module, scope, path);
    if (error == ERROR_SUCCESS) {
        wchar_t target[MAX_PATH];
        wsprintfW(target, L"%ls%ls", folder, kUninstallerFileName);
        if (!MoveFileExW(path, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = GetLastError();
    }
    if (error != ERROR_SUCCESS)
        DeleteFileW(path);
    return error;
}

bool IsUninstaller(HMODULE module, InstallScope* scope)
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kUninstallerResourceId),
                                   MAKEINTRESOURCEW(kUninstallerResourceType));
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const DWORD* mark = loaded ? static_cast<const DWORD*>(LockResource(loaded)) : nullptr;
    if (!mark || SizeofResource(module, resource) < sizeof(DWORD) || *mark > 1)
        return false;
    *scope = static_cast<InstallScope>(*mark);
    return true;
}
