/*
 * Maps each PresetKind to its registry layout and stores preset data as numbered binary values,
 * first under HKEY_CURRENT_USER and then under HKEY_LOCAL_MACHINE. WritePresetBlocks cuts the
 * bytes into whole blocks, names each value by prefix and two-digit number, and hands each one to
 * WriteSettingsRecord, which opens the key through a self-closing WritableKey for each root. Only
 * the current-user results decide the returned error.
 */
#include "payload/settings_record.h"

namespace {

// Rows follow the PresetKind enumerators, because PresetLayoutOf indexes this table by the enum's
// integer value: Bouquets (1) picks the second row, 16 blocks of 128 bytes.
const PresetLayout kLayouts[] = {
    {L"PresetsSketchesbin", L"Software\\Tarnwick\\Scrivane", L"Portrait", 12, 64},
    {L"PresetsBouquetsbin", L"Software\\Tarnwick\\Quadrel", L"Bouquet", 16, 128},
    {L"PresetsPatternsbin", L"Software\\Tarnwick\\Quadrel", L"Patterns", 12, 128},
};

// A key opened for writing that closes itself.
class WritableKey {
public:
    WritableKey() = default;
    WritableKey(const WritableKey&) = delete;
    WritableKey& operator=(const WritableKey&) = delete;
    ~WritableKey()
    {
        if (key_)
            RegCloseKey(key_);
    }

    LONG Create(HKEY root, const wchar_t* path)
    {
        wchar_t noClass[] = L"";
        return RegCreateKeyExW(root, path, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                               nullptr);
    }

    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The key is closed when `key` leaves scope, whether RegSetValueExW succeeds or not.
LONG WriteUnder(HKEY root, const wchar_t* valueName, const wchar_t* keyPath, const void* bytes, unsigned long count,
                int text)
{
    WritableKey key;
    LONG result = key.Create(root, keyPath);
    if (result != ERROR_SUCCESS)
        return result;
    return RegSetValueExW(key.get(), valueName, 0, text ? REG_SZ : REG_BINARY, static_cast<const BYTE*>(bytes),
                          count);
}

} // namespace

const PresetLayout& PresetLayoutOf(PresetKind kind)
{
    return kLayouts[static_cast<int>(kind)];
}

bool IsWholePresetData(PresetKind kind, unsigned long size)
{
    const PresetLayout& layout = PresetLayoutOf(kind);
    // For Sketches (12 blocks of 64): 768 bytes is true, 800 is false (800 % 64 = 32), and 1024 is
    // true, since 16 blocks are at least 12.
    return size % layout.blockSize == 0 && size / layout.blockSize >= static_cast<unsigned long>(layout.blockCount);
}

long WriteSettingsRecord(const wchar_t* valueName, const wchar_t* keyPath, const void* bytes, unsigned long count,
                         int text)
{
    LONG result = WriteUnder(HKEY_CURRENT_USER, valueName, keyPath, bytes, count, text);
    WriteUnder(HKEY_LOCAL_MACHINE, valueName, keyPath, bytes, count, text);
    return result;
}

unsigned long WritePresetBlocks(PresetKind kind, const void* bytes, unsigned long size)
{
    const PresetLayout& layout = PresetLayoutOf(kind);
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    unsigned long wholeBlocks = size / layout.blockSize;
    unsigned long firstError = ERROR_SUCCESS;
    // The loop stops at the smaller of blockCount and wholeBlocks, so it never reads past `size`:
    // Bouquets with 1000 bytes has 7 whole blocks and writes Bouquet01 to Bouquet07.
    for (int k = 1; k <= layout.blockCount && static_cast<unsigned long>(k) <= wholeBlocks; ++k) {
        wchar_t valueName[32];
        // Precision 2 pads the number to two digits, so block 3 of Sketches is named "Portrait03".
        wsprintfW(valueName, L"%ls%0.2i", layout.valuePrefix, k);
        LONG result = WriteSettingsRecord(valueName, layout.keyPath, data + (k - 1) * layout.blockSize,
                                          layout.blockSize, 0);
        if (result != ERROR_SUCCESS && firstError == ERROR_SUCCESS)
            firstError = static_cast<unsigned long>(result);
    }
    // A shortage is reported only when no registry error came first; the 7-block example above
    // returns ERROR_INVALID_DATA.
    if (firstError == ERROR_SUCCESS && wholeBlocks < static_cast<unsigned long>(layout.blockCount))
        firstError = ERROR_INVALID_DATA;
    return firstError;
}
