#pragma once
// Builds a message in a caller's fixed buffer and stops at its end, so that a
// long folder name or system text shortens the message instead of overrunning
// it.
#include <windows.h>

class TextBuilder {
public:
    TextBuilder(wchar_t* out, int size) : out_(out), size_(size) { Terminate(); }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    TextBuilder& operator<<(const wchar_t* text)
    {
        while (text && *text && Room())
            out_[length_++] = *text++;
        Terminate();
        return *this;
    }
    // Appends a pattern with %1, %2 and %3 replaced by the given texts (none
    // for a null one). Only the pattern is read for markers: a folder name
    // that holds "%1" is inserted as it is.
    TextBuilder& Compose(const wchar_t* pattern, const wchar_t* first = nullptr, const wchar_t* second = nullptr,
                         const wchar_t* third = nullptr);

    // True once something did not fit.
    bool cut() const { return cut_; }

private:
    bool Room()
    {
        if (length_ + 1 < size_)
            return true;
        cut_ = true;
        return false;
    }
    void Terminate()
    {
        if (size_ > 0)
            out_[length_] = L'\0';
    }

    wchar_t* out_;
    int size_;
    int length_ = 0;
    bool cut_ = false;
};
