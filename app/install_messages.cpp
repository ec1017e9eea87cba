#include "app/install_messages.h"

#include "app/text_builder.h"

namespace {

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
    text << "The file \"" << item << "\" could not be installed into the folder \"" << folder << "\": " << reason
         << "\r\n\r\n";
    if (FileInUse(systemError))
        text << "The plug-in is in use, most likely by a running image editor. Please close the image editor "
                "and press INSTALL again.";
    else
        text << "Please choose another folder and try again.";
}

void DescribeFolderFailure(const wchar_t* folder, unsigned long systemError, wchar_t* out, int size)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    TextBuilder(out, size) << "The folder \"" << folder << "\" could be neither entered nor created: " << reason
                           << "\r\n\r\nPlease choose another folder and try again.";
}

void DescribePresetFailure(const wchar_t* item, const wchar_t* key, unsigned long systemError, wchar_t* out,
                           int size)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    TextBuilder(out, size) << "The presets \"" << item << "\" could not be stored in the registry under \"" << key
                           << "\": " << reason << "\r\n\r\nThe plug-in files were installed.";
}
