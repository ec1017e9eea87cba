#pragma once
// The record of what installs of one product wrote, kept in the product's
// entry of Windows' list of installed programs (Settings > Apps, Programs and
// Features), so that the entry and its record come and go together:
//
//   <root>\Software\Microsoft\Windows\CurrentVersion\Uninstall\<entry key>
//       DisplayName, DisplayVersion, Publisher, ...   what Windows and the
//                                                      deployment tools read
//     Install record
//         Format     REG_DWORD     1
//         Presets    REG_MULTI_SZ  the registry keys preset collections went to
//       1, 2, ...                   one key per target folder
//           Folder   REG_SZ        the folder, a full path ending with "\"
//           Created  REG_DWORD     1 when an install made the folder
//         Files
//           <name>   REG_BINARY    the file's size (8 bytes, little-endian),
//                                  then the SHA-256 of its bytes (32 bytes)
//
// <root> is HKEY_CURRENT_USER for an install with the user's own rights and
// HKEY_LOCAL_MACHINE for one with administrator rights. The entry key is
// "<maker folder>:<product name>": the same for every version of a product,
// so that an upgrade updates the entry; a colon cannot occur in a maker
// folder's name, so no two makers' products share a key.
#include <windows.h>

#include "record/sha256.h"

enum class InstallScope : DWORD { User = 0, Machine = 1 };

HKEY ScopeRoot(InstallScope scope);

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kRecordKeyName[] = L"Install record";
constexpr DWORD kRecordFormat = 1;
// The size of a file's value: size and SHA-256.
constexpr DWORD kFileValueSize = 8 + kSha256Size;
// The longest entry key Windows takes as a key name.
constexpr int kEntryKeySize = 256;

// The product as the installer's version resource names it.
struct Product {
    wchar_t name[256];                // ProductName
    wchar_t publisher[256];           // CompanyName
    wchar_t version[64];              // ProductVersion
    wchar_t entryKey[kEntryKeySize];  // the Apps entry's key name
    wchar_t folderName[65];           // the name as a folder name
};

// Reads the product from the module's version resource; the maker folder's
// name stands in for a missing name or publisher.
void LoadProduct(HMODULE module, const wchar_t* makerFolder, Product* out);

// The entry key for a product: "<maker folder>:<product>", a backslash in the
// product (which a key name cannot hold) written as "-", cut to 255
// characters.
void EntryKeyName(const wchar_t* makerFolder, const wchar_t* product, wchar_t out[kEntryKeySize]);

// The product's name as a folder name, cut to size - 1 characters (64 for
// the product's, so that paths stay short): characters that no file name may
// hold become "_", dots and spaces at the end are dropped; "_" when nothing
// is left.
void ProductFolderName(const wchar_t* product, wchar_t* out, int size);

// "Software\...\Uninstall\<entry key>" and its record key, into out (size
// characters); false when they do not fit.
bool EntryKeyPath(const wchar_t* entryKey, wchar_t* out, int size);
bool RecordKeyPath(const wchar_t* entryKey, wchar_t* out, int size);

// Adds what one install run writes into one folder (given as a full path
// ending with a backslash) to the product's record, as it happens: the folder's entry is found (the same folder, in any case)
// or made with the first file, so a run cut short leaves a record of exactly
// what it wrote. Installing into the same folder again updates the files it
// writes and keeps the rest of the entry (the files of earlier versions, and
// the mark that an install made the folder).
class RecordWriter {
public:
    RecordWriter(HKEY root, const wchar_t* entryKey, const wchar_t* folder, bool folderCreated);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    ~RecordWriter();

    DWORD AddFile(const wchar_t* name, ULONGLONG size, const BYTE digest[kSha256Size]);
    // Notes a registry key that a preset collection was stored under.
    DWORD AddPresetKey(const wchar_t* key);
    // Whether a file was recorded; the first error, or ERROR_SUCCESS.
    bool recordedFiles() const { return filesRecorded_ > 0; }
    DWORD error() const { return error_; }

private:
    DWORD OpenRecord();
    DWORD OpenFolderEntry();
    void Note(DWORD error);

    static constexpr int kFolderSize = 400;
    HKEY root_;
    const wchar_t* entryKey_;
    wchar_t folder_[kFolderSize];
    bool folderCreated_;
    HKEY record_ = nullptr;
    HKEY files_ = nullptr;
    int filesRecorded_ = 0;
    DWORD error_ = ERROR_SUCCESS;
};

// Writes the values of the product's Apps entry; the entry's size is that of
// every file its record holds plus the uninstaller. Returns ERROR_SUCCESS or
// the first registry error.
DWORD WriteAppsEntry(HKEY root, const Product& product, const wchar_t* uninstaller, const wchar_t* installLocation,
                     const wchar_t* helpPage);

// Removes the product's Apps entry with its record.
DWORD RemoveAppsEntry(HKEY root, const wchar_t* entryKey);
