#pragma once
// An open registry key that closes itself.
#include <windows.h>

class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() { Close(); }

    // Opens `path` below `root` for reading; returns the platform's result.
    // `view` adds KEY_WOW64_64KEY (or nothing) to the access; `options` may
    // be REG_OPTION_OPEN_LINK, to open a link key itself instead of its target.
    LONG OpenForReading(HKEY root, const wchar_t* path, REGSAM view = 0, DWORD options = 0)
    {
        Close();
        return RegOpenKeyExW(root, path, options, KEY_READ | view, &key_);
    }

    // Opens `path` below `root` with the given access; the platform's result.
    LONG Open(HKEY root, const wchar_t* path, REGSAM access)
    {
        Close();
        return RegOpenKeyExW(root, path, 0, access, &key_);
    }

    // Opens `path` below `root`, creating it and the keys above it that are
    // missing; the platform's result.
    LONG Create(HKEY root, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS)
    {
        Close();
        return RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key_, nullptr);
    }

    void Close()
    {
        if (key_)
            RegCloseKey(key_);
        key_ = nullptr;
    }

    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Finishes a string read into a buffer of `capacity` characters, where the
// platform may leave a string without its terminating zero: terminates it
// after its `size` bytes (an odd last byte is dropped) when there is room.
// Returns false when it fills the whole buffer without a zero, i.e. it does
// not fit.
inline bool TerminateStringData(wchar_t* data, DWORD size, DWORD capacity)
{
    const DWORD units = size / sizeof(wchar_t);
    if (units < capacity) {
        data[units] = L'\0';
        return true;
    }
    return data[capacity - 1] == L'\0';
}

// Whether this 32-bit program runs on 64-bit Windows, where HKEY_LOCAL_MACHINE
// has a second, 64-bit view that 64-bit editors register in.
inline bool HasSixtyFourBitRegistryView()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}
