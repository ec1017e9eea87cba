#include "app/install_messages.h"

namespace {

// Appends texts to a fixed buffer and stops at its end, so that a long
// folder name or system text shortens the message instead of overrunning it.
class TextBuilder {
public:
    TextBuilder(wchar_t* out, int size) : out_(out), size_(size)
    {
        if (size_ > 0)
            out_[0] = L'\0';
    }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    TextBuilder& operator<<(const wchar_t* text)
    {
        while (*text && length_ + 1 < size_)
            out_[length_++] = *text++;
        if (size_ > 0)
            out_[length_] = L'\0';
        return *this;
    }

private:
    wchar_t* out_;
    int size_;
    int length_ = 0;
};

bool FileInUse(unsigned long systemError)
{
    return systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_LOCK_VIOLATION;
}

} // namespace

void SystemReason(unsigned long systemError, wchar_t* out, int size)
{
    if (size <= 0)
        return;
    wchar_t reason[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, systemError,
                                  0, reason, sizeof reason / sizeof reason[0], nullptr);
    // The system's texts end with a line break; the messages place their own.
    while (length > 0 && (reason[length - 1] == L'\r' || reason[length - 1] == L'\n' || reason[length - 1] == L' '))
        reason[--length] = L'\0';
    if (length == 0)
        wsprintfW(reason, L"System error %lu.", systemError);
    lstrcpynW(out, reason, size);
}

void DescribeInstallFailure(const wchar_t* item, const wchar_t* folder, unsigned long systemError, wchar_t* out,
                            int size)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    TextBuilder text(out, size);
    text << L"The file \"" << item << L"\" could not be installed into the folder \"" << folder << L"\": " << reason
         << L"\r\n\r\n";
    if (FileInUse(systemError))
        text << L"The plug-in is in use, most likely by a running image editor. Please close the image editor "
                L"and press INSTALL again.";
    else
        text << L"Please choose another folder and try again.";
}

void DescribeFolderFailure(const wchar_t* folder, unsigned long systemError, wchar_t* out, int size)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    TextBuilder(out, size) << L"The folder \"" << folder << L"\" could be neither entered nor created: " << reason
                           << L"\r\n\r\nPlease choose another folder and try again.";
}

void DescribePresetFailure(const wchar_t* item, const wchar_t* key, unsigned long systemError, wchar_t* out,
                           int size)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    TextBuilder(out, size) << L"The presets \"" << item << L"\" could not be stored in the registry under \"" << key
                           << L"\": " << reason << L"\r\n\r\nThe plug-in files were installed.";
}
