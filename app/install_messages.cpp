/*
 * Builds the failure texts shown to the user from the program's texts, the item and folder names
 * and the system's reason. SystemReason supplies that reason to the three Describe functions; each
 * composes its main text into the caller's buffer through TextBuilder, then appends the advice
 * that fits.
 */
#include "app/install_messages.h"

#include "app/program_texts.h"
#include "app/text_builder.h"
#include "payload/packed_payload.h"

namespace {

bool FileInUse(unsigned long systemError)
{
    // Both codes mean another program holds the file open, which picks the advice to close the
    // editor.
    return systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_LOCK_VIOLATION;
}

// A read-only earlier file cannot be replaced, whoever runs the installer.
bool IsReadOnlyFile(const wchar_t* folder, const wchar_t* item)
{
    wchar_t path[600];
    TextBuilder text(path, sizeof path / sizeof path[0]);
    text << folder << item;
    const DWORD attributes = GetFileAttributesW(path);
    // A path cut short by the 600-character buffer counts as not read-only, so the attributes of a
    // partial path are never used.
    return !text.cut() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

void SystemReason(unsigned long systemError, wchar_t* out, int size)
{
    // Nothing is written, not even a terminator, when the size is zero or less.
    if (size <= 0)
        return;
    wchar_t reason[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, systemError,
                                  0, reason, sizeof reason / sizeof reason[0], nullptr);
    // The system's texts end with a line break; the messages place their own.
    while (length > 0 && (reason[length - 1] == L'\r' || reason[length - 1] == L'\n' || reason[length - 1] == L' '))
        reason[--length] = L'\0';
    // FormatMessageW gives 0 for a code it has no text for; the code is then shown as a number
    // through IDS_SYSTEM_ERROR, e.g. 12345 composed as its %1.
    if (length == 0) {
        wchar_t code[16];
        wsprintfW(code, L"%lu", systemError);
        TextBuilder(reason, sizeof reason / sizeof reason[0]).Compose(ProgramText(IDS_SYSTEM_ERROR), code);
    }
    // lstrcpynW cuts to size - 1 characters and always terminates.
    lstrcpynW(out, reason, size);
}

void DescribeInstallFailure(const wchar_t* item, const wchar_t* folder, unsigned long systemError, wchar_t* out,
                            int size)
{
    // No folder and no retry helps with a damaged installer.
    if (systemError == kDamagedPayload) {
        // An empty item means no single file failed to unpack, so the text names only the folder.
        if (item[0])
            TextBuilder(out, size).Compose(ProgramText(IDS_INSTALLER_DAMAGED), item, folder);
        else
            TextBuilder(out, size).Compose(ProgramText(IDS_INSTALLER_DAMAGED_LIST), folder);
        return;
    }
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    UINT advice = FileInUse(systemError) ? IDS_PLUGIN_IN_USE : IDS_CHOOSE_ANOTHER_FOLDER;
    // The read-only advice replaces the other-folder advice only for access denied, and only when
    // the file in the folder really has the attribute.
    if (systemError == ERROR_ACCESS_DENIED && IsReadOnlyFile(folder, item))
        advice = IDS_FILE_READ_ONLY;
    TextBuilder text(out, size);
    text.Compose(ProgramText(IDS_FILE_NOT_INSTALLED), item, folder, reason) << ProgramText(advice);
}

void DescribeFolderFailure(const wchar_t* folder, unsigned long systemError, wchar_t* out, int size)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    TextBuilder(out, size).Compose(ProgramText(IDS_FOLDER_FAILED), folder, reason)
        << ProgramText(IDS_CHOOSE_ANOTHER_FOLDER);
}

void DescribePresetFailure(const wchar_t* item, const wchar_t* key, unsigned long systemError, wchar_t* out,
                           int size)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    // The preset text ends by saying the files were installed instead of asking for another
    // folder.
    TextBuilder(out, size).Compose(ProgramText(IDS_PRESET_FAILED), item, key, reason)
        << ProgramText(IDS_FILES_INSTALLED);
}
