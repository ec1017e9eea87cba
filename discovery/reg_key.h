#pragma once
// An open registry key that closes itself; discovery opens every key by its
// full path for each read and closes it right after.
#include <windows.h>

class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey()
    {
        if (key_)
            RegCloseKey(key_);
    }

    // Opens `path` below `root` for reading; returns the platform's result.
    LONG OpenForReading(HKEY root, const char* path)
    {
        return RegOpenKeyExA(root, path, 0, KEY_READ, &key_);
    }

    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Finishes a string read into a buffer of `capacity` bytes, where the platform
// may leave a string without its terminating zero: terminates it after its
// `size` bytes when there is room. Returns false when it fills the whole
// buffer without a zero, i.e. it does not fit.
inline bool TerminateStringData(char* data, DWORD size, DWORD capacity)
{
    if (size < capacity) {
        data[size] = '\0';
        return true;
    }
    return data[capacity - 1] == '\0';
}
