#pragma once
// Texts the tests compare with what the installer writes: UTF-8 forms of
// wide texts (logs are UTF-8, GoogleTest prints UTF-8), and the system's own
// wording of an error code, as the installer puts it into its messages.
#include <windows.h>

#include <string>

namespace tarn_test {

inline std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// The system's text for an error code without its line break.
inline std::wstring SystemTextWide(DWORD code)
{
    wchar_t text[512] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        text[--length] = L'\0';
    return text;
}

inline std::string SystemText(DWORD code) { return Utf8(SystemTextWide(code)); }

} // namespace tarn_test
