#pragma once
// Builds a message in a caller's fixed buffer and stops at its end, so that a
// long folder name or system text shortens the message instead of overrunning
// it. The program's own texts are plain ASCII and are kept as narrow literals,
// half the bytes of wide ones in the program file; they are widened here, one
// character at a time, as they are appended.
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
    // ASCII text only: each byte becomes the character of the same number.
    TextBuilder& operator<<(const char* ascii)
    {
        while (ascii && *ascii && Room())
            out_[length_++] = static_cast<wchar_t>(static_cast<unsigned char>(*ascii++));
        Terminate();
        return *this;
    }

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

// Copies an ASCII text into a wide buffer of `size` characters, cut to fit.
inline void WidenAscii(const char* ascii, wchar_t* out, int size)
{
    TextBuilder(out, size) << ascii;
}
