// The log of an unattended run and the exit code it ends with.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/unattended/install_log.h"
#include "app/unattended/unattended_install.h"
#include "temp_dir.h"
#include "system_text.h"

namespace {

using tarn_test::SystemText;
using tarn_test::SystemTextWide;
using tarn_test::Utf8;

using tarn_test::TempDir;

// The log's file name mixes Cyrillic and CJK letters, so Open must pass the wide path through
// unchanged. The last ItemDone argument picks the wording: 0 for a file ("Written ... to", "could
// not be written to") and 1 for a preset ("Stored ... in", "could not be stored in"). An empty
// place is written as "its place".
TEST(InstallLog, ItemLinesAreUtf8AndNameItemPlaceAndReason)
{
    TempDir scratch;
    const std::wstring path = scratch / std::wstring(L"Лог 表.log");
    {
        // The log lives in its own block so it is destroyed before the file is read back, and the
        // expected bytes depend on all lines having reached the file by then.
        InstallLog log;
        ASSERT_TRUE(log.Open(path.c_str()));
        InstallLog::ItemDone(&log, L"Ä 表.8bf", L"C:\\Плагины\\Ä 表.8bf", ERROR_SUCCESS, 0);
        InstallLog::ItemDone(&log, L"PresetsSketchesbin", L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane",
                             ERROR_SUCCESS, 1);
        InstallLog::ItemDone(&log, L"Ä 表.8bf", L"C:\\Плагины\\Ä 表.8bf", ERROR_SHARING_VIOLATION, 0);
        InstallLog::ItemDone(&log, L"PresetsSketchesbin", L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane",
                             ERROR_CHILD_MUST_BE_VOLATILE, 1);
        InstallLog::ItemDone(&log, L"Notes.txt", L"", ERROR_RESOURCE_DATA_NOT_FOUND, 0);
    }
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(path, &bytes));
    // Every line ends in CRLF, and a failure line adds the system's message and the error number
    // in decimal; for example, ERROR_SHARING_VIOLATION gives " (system error 32)".
    const std::string expected =
        u8"Written: Ä 表.8bf to C:\\Плагины\\Ä 表.8bf\r\n"
        u8"Stored: PresetsSketchesbin in HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane\r\n"
        u8"Failed: the file \"Ä 表.8bf\" could not be written to C:\\Плагины\\Ä 表.8bf: " +
        SystemText(ERROR_SHARING_VIOLATION) +
        " (system error 32)\r\n"
        "Failed: the preset \"PresetsSketchesbin\" could not be stored in "
        "HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane: " +
        SystemText(ERROR_CHILD_MUST_BE_VOLATILE) +
        " (system error 1021)\r\n"
        "Failed: the file \"Notes.txt\" could not be written to its place: " +
        SystemText(ERROR_RESOURCE_DATA_NOT_FOUND) + " (system error 1812)\r\n";
    // Comparing the whole byte string also rules out a byte order mark or any line beyond the
    // five.
    EXPECT_EQ(expected, bytes);
}

// Everything below `folder`, as relative names.
std::vector<std::wstring> Listing(const std::wstring& folder, const std::wstring& prefix = L"")
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // A missing or unsearchable folder yields an empty list, which the callers read as nothing
    // written.
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        // Skipping "." and ".." keeps the recursion from revisiting the folder itself or climbing
        // out of it.
        if (name == L"." || name == L"..")
            continue;
        names.push_back(prefix + name);
        // A subfolder's own name comes first, then its entries with that name as prefix, e.g.
        // "sub\\x.log".
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            for (const std::wstring& inner : Listing(folder + L"\\" + name, prefix + name + L"\\"))
                names.push_back(inner);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

TEST(InstallLog, WithoutAFileNothingIsWrittenAnywhere)
{
    TempDir scratch;
    // Run from the scratch folder: a log that fell back to a name of its own
    // or to the current folder would show up in it.
    wchar_t previous[MAX_PATH];
    // The previous current folder is kept so the test can give the process back the current folder
    // it had.
    ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, previous));
    ASSERT_TRUE(SetCurrentDirectoryW(scratch.wpath().c_str()));
    InstallLog log;
    EXPECT_FALSE(log.IsOpen());
    // The sentinel makes sure the error checked below was set by Open and is not left over from an
    // earlier call.
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(log.Open((scratch.wpath() + L"\\missing\\x.log").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // Line, ItemDone and Failure on a log that never opened must drop their text without creating
    // a file of their own.
    log.Line(L"dropped");
    InstallLog::ItemDone(&log, L"a", L"b", 5, 0);
    log.Failure(L"dropped too", 5);
    EXPECT_FALSE(log.IsOpen());
    SetCurrentDirectoryW(previous);
    const std::vector<std::wstring> left = Listing(scratch.wpath());
    // Only the first leftover name is printed, converted to UTF-8 for the message.
    EXPECT_TRUE(left.empty()) << "written: " << Utf8(left.empty() ? L"" : left[0]);
}

// A new run's log holds only that run: an earlier run's failure must not
// survive below the new lines, where the window run would read it back.
TEST(InstallLog, AnEarlierLogIsEmptiedByTheNextRun)
{
    // The stale log is longer than the new one, so opening it without emptying it would leave its
    // tail behind, failure line included.
    TempDir scratch;
    const std::string stale = "Unattended install, earlier\r\n" + std::string(300, 'x') +
                              "\r\nFailed: the stale failure (system error 5)\r\nExit code 1603\r\n";
    // Both ways of opening must empty an existing file; WriteFile puts the stale content back
    // before each pass.
    for (const bool plainFileOnly : {false, true}) {
        SCOPED_TRACE(plainFileOnly ? "as a plain file" : "as given");
        const std::wstring path = scratch.WriteFile(std::wstring(L"run.log"), stale);
        {
            InstallLog log;
            ASSERT_TRUE(plainFileOnly ? log.OpenPlainFile(path.c_str()) : log.Open(path.c_str()));
            log.Line(L"Unattended install, now");
            log.Line(L"Exit code 0: installed");
        }
        std::string bytes;
        ASSERT_TRUE(TempDir::ReadFile(path, &bytes));
        EXPECT_EQ("Unattended install, now\r\nExit code 0: installed\r\n", bytes);
        wchar_t failure[64];
        // With the stale text gone, no "Failed: " line is left for ReadLastLogFailure to report.
        EXPECT_FALSE(ReadLastLogFailure(path.c_str(), failure, 64)) << Utf8(failure);
    }
}

// With administrator rights the log is written only into a plain file that
// has exactly the given name; anything else is refused and left as it was.
TEST(InstallLog, PlainFileOnlyRefusesWhatIsNoPlainFile)
{
    TempDir scratch;
    const std::string victimBytes = "a file of the system's";
    const std::wstring victim = scratch.WriteFile(std::wstring(L"victim.dll"), victimBytes);
    const std::wstring hardLink = scratch / std::wstring(L"hard link.log");
    // The hard link gives the victim's bytes a second name ending in .log, which OpenPlainFile
    // must refuse.
    ASSERT_TRUE(CreateHardLinkW(hardLink.c_str(), victim.c_str(), nullptr)) << GetLastError();
    const std::wstring folder = scratch.MakeDir(std::wstring(L"a folder.log"));
    const struct {
        const char* name;
        std::wstring path;
        bool opened;
        DWORD error;
    } cases[] = {
        {"new file", scratch / std::wstring(L"new 表.log"), true, ERROR_SUCCESS},
        {"second name of another file", hardLink, false, ERROR_CANT_ACCESS_FILE},
        {"folder", folder, false, ERROR_ACCESS_DENIED},
        {"device", L"NUL", false, ERROR_CANT_ACCESS_FILE},
        {"missing folder", scratch / std::wstring(L"missing\\x.log"), false, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallLog log;
        // The sentinel shows that each refused case's error was set by OpenPlainFile.
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(c.opened, log.OpenPlainFile(c.path.c_str()));
        EXPECT_EQ(c.opened, log.IsOpen());
        if (!c.opened) {
            EXPECT_EQ(c.error, GetLastError());
        }
        // Writing after a refused open is intended: had the log opened the wrong target, the
        // victim check below would see the text.
        log.Line(L"written");
    }
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(victim, &bytes));
    EXPECT_EQ(victimBytes, bytes) << "the log went into the other file";
    // The sorted listing shows the new log is the only new entry; nothing was created for the
    // device, the missing folder or the link.
    EXPECT_EQ((std::vector<std::wstring>{L"a folder.log", L"hard link.log", L"new 表.log", L"victim.dll"}),
              [&] {
                  std::vector<std::wstring> names = Listing(scratch.wpath());
                  std::sort(names.begin(), names.end());
                  return names;
              }());
}

// Whole "Written: ..." lines making up exactly `size` bytes.
std::string Filler(size_t size)
{
    const std::string line = "Written: a filler line\r\n";
    std::string text;
    // The loop stops while two bytes are still free for the closing CRLF. For example, Filler(30)
    // takes one 24-byte line, then 4 'w' and CRLF make 30.
    while (text.size() + line.size() + 2 <= size)
        text += line;
    // The last line is padded with 'w' so the total is exact, which the tail cases below rely on.
    text += std::string(size - text.size() - 2, 'w') + "\r\n";
    return text;
}

TEST(InstallLog, LastFailureLineIsReadBack)
{
    TempDir scratch;
    // Only the last 8,192 bytes are searched, and a failure counts only where "Failed: " starts a
    // line or the tail itself. "Failed: edge\r\n" is 14 bytes, so Filler(8192 - 14) after it puts
    // the line exactly at the tail's start. Before Filler(8192 - 13), "Failed: gone" is cut to
    // "ailed: gone" and missed.
    const struct {
        const char* name;
        std::string content;
        bool found;
        std::wstring failure;
    } cases[] = {
        {"two failures", "Start\r\nFailed: first\r\nWritten: x\r\nFailed: second 表 (system error 5)\r\nExit code 1603\r\n",
         true, L"second 表 (system error 5)"},
        {"no line end at the end", "Failed: only", true, L"only"},
        {"prefix inside a line", "Written: Failed: no\r\nExit code 0\r\n", false, L""},
        {"no failure", "Written: a\r\nExit code 0\r\n", false, L""},
        {"empty", "", false, L""},
        // Only the last 8,192 bytes are read: the last failure stands there.
        {"longer than what is read", "Failed: old\r\n" + Filler(20000) + "Failed: recent\r\n" + Filler(3000), true,
         L"recent"},
        {"failure just inside the tail", Filler(9000) + "Failed: edge\r\n" + Filler(8192 - 14), true, L"edge"},
        {"failure just before the tail", Filler(9000) + "Failed: gone\r\n" + Filler(8192 - 13), false, L""},
        {"exactly as long as what is read", "Failed: whole\r\n" + Filler(8192 - 15), true, L"whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = scratch.WriteFile(std::wstring(L"case.log"), c.content);
        wchar_t out[64];
        // Filling with 0xCCCC exposes a missing terminator or text left over in the buffer.
        wmemset(out, 0xCCCC, 64);
        EXPECT_EQ(c.found, ReadLastLogFailure(path.c_str(), out, 64));
        // When nothing is found, the buffer must still hold an empty string.
        EXPECT_EQ(Utf8(c.failure), Utf8(out));
    }
    // A failure longer than the buffer is cut to fit; a missing log has none.
    wchar_t small[6];
    const std::wstring longer = scratch.WriteFile(std::wstring(L"long.log"), "Failed: 0123456789\r\n");
    wmemset(small, 0xCCCC, 6);
    // A buffer of 6 wide characters keeps 5 characters of the failure plus the terminator, so
    // "0123456789" comes back as "01234".
    EXPECT_TRUE(ReadLastLogFailure(longer.c_str(), small, 6));
    EXPECT_EQ("01234", Utf8(small));
    wmemset(small, 0xCCCC, 6);
    EXPECT_FALSE(ReadLastLogFailure((scratch / std::wstring(L"none.log")).c_str(), small, 6));
    // A missing log also leaves the buffer empty.
    EXPECT_EQ(L'\0', small[0]);
}

TEST(UnattendedInstall, ExitCodeOfAnOutcome)
{
    const struct {
        const char* name;
        unsigned long fileError;
        unsigned long presetError;
        int code;
    } cases[] = {
        {"everything installed", 0, 0, exit_codes::Installed},
        {"file in use", ERROR_SHARING_VIOLATION, 0, exit_codes::FileNotWritten},
        {"preset refused", 0, ERROR_ACCESS_DENIED, exit_codes::PresetNotStored},
        {"both: the file counts", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, exit_codes::FileNotWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed so that fields a case does not set read as no error.
        InstallOutcome outcome = {};
        outcome.file.systemError = c.fileError;
        outcome.preset.systemError = c.presetError;
        if (c.fileError)
            lstrcpyW(outcome.file.item, L"x.8bf");
        if (c.presetError)
            lstrcpyW(outcome.preset.item, L"PresetsSketchesbin");
        // A file error decides the exit code even when a preset also failed; the preset's error
        // counts only when no file error is set.
        EXPECT_EQ(c.code, ExitCodeForOutcome(outcome));
    }
}

// A given folder is judged by itself: its place under the native program
// files folder, or nothing but this Windows' own machine type; a machine
// given with /MACHINE= is taken as it is.
TEST(UnattendedInstall, GivenFolderIsUsedAsGivenWithItsBackslash)
{
    // The build choice and host are read before the cases, whose expected machine is host.native.
    PrepareBuildChoice(GetModuleHandleW(nullptr));
    HostMachine host;
    ReadHostMachine(&host);
    const std::wstring programFiles = std::wstring(host.programFiles) + L"\\Ed\\Plug-Ins";
    // "C:\\" plus kFolderTextSize - 5 letters makes kFolderTextSize - 2 characters. The added
    // backslash and the terminator then fill out exactly.
    const std::wstring longest = L"C:\\" + std::wstring(kFolderTextSize - 5, L'f');
    const struct {
        std::wstring given;
        std::wstring chosen;
        WORD givenMachine;
        MachineEvidence evidence;
        WORD machine;
    } cases[] = {
        {programFiles, programFiles + L"\\", 0, MachineEvidence::FolderPlace, host.native},
        {L"D:\\Плагины 表\\", L"D:\\Плагины 表\\", 0, MachineEvidence::NativeMachine, host.native},
        {L"C:\\a  b", L"C:\\a  b\\", IMAGE_FILE_MACHINE_ARM64, MachineEvidence::Given, IMAGE_FILE_MACHINE_ARM64},
        {longest, longest + L"\\", 0, MachineEvidence::NativeMachine, host.native},
    };
    // Without a program files folder, the first case would not test a place under it.
    ASSERT_NE(0, host.programFiles[0]) << "the system names no program files folder";
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.given));
        wchar_t out[kFolderTextSize];
        // Filling the output and the editor record with garbage shows any field
        // ChooseUnattendedFolder leaves unset.
        wmemset(out, 0xCCCC, kFolderTextSize);
        EditorMachine editor;
        memset(&editor, 0xCC, sizeof editor);
        // A trailing backslash is added only when the folder lacks one. A folder under program
        // files gives FolderPlace evidence and any other gives NativeMachine. A machine passed in
        // is kept as Given even if it differs from the host's.
        ASSERT_TRUE(ChooseUnattendedFolder(c.given.c_str(), c.givenMachine, out, &editor));
        EXPECT_EQ(Utf8(c.chosen), Utf8(out));
        EXPECT_EQ(c.evidence, editor.evidence);
        EXPECT_EQ(c.machine, editor.machine);
    }
}

} // namespace
