// End to end: installs record themselves in Windows' list of installed
// programs, Wine's own "uninstaller" lists them and starts their removal, the
// uninstaller removes exactly what was installed (with its window and
// unattended, with its exit codes and log), and an older installer does not
// replace a newer plug-in without being told to. The uninstaller's window is
// used with the keyboard alone, read by a screen reader and shown at twice
// the DPI as the installer's is.
#include <windows.h>
#include <oleacc.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_driver.h"
#include "installer_driver.h"
#include "system_text.h"

namespace {

using namespace installer_test;
using tarn_test::ChildProcess;
using tarn_test::SiblingProgram;
using tarn_test::TempDir;
using tarn_test::Utf8;
using tarn_test::Widen;

constexpr DWORD RunTimeoutMs = 30000;
constexpr wchar_t ProductName[] = L"Swirlen Glimora demo";
constexpr wchar_t EntryKey[] = L"Tarnwick:Swirlen Glimora demo";
constexpr char RemovalTitle[] = "Remove Swirlen Glimora demo";
// Where the window asks its question, above the folder list.
constexpr RECT PromptArea = {20, 206, 480, 220};
const std::wstring EntryPath = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + EntryKey;
const std::wstring RecordPath = EntryPath + L"\\Install record";

std::wstring Program(const char* name) { return Widen(SiblingProgram(name)); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::wstring KnownFolder(int csidl)
{
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Where each scope's uninstaller lives.
std::wstring MachineUninstaller()
{
    return KnownFolder(CSIDL_PROGRAM_FILESX86) + L"\\Tarnwick\\Swirlen Glimora demo\\uninstall.exe";
}
std::wstring UserUninstaller()
{
    return KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Tarnwick\\Swirlen Glimora demo\\uninstall.exe";
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::wstring EntryText(HKEY root, const wchar_t* name)
{
    wchar_t text[1024] = L"";
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, EntryPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"<no entry>";
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        lstrcpyW(text, L"<no text>");
    RegCloseKey(key);
    return text;
}

DWORD RecordedFolders(HKEY root)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, RecordPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return count;
}

std::string FileBytes(const std::wstring& path)
{
    std::string bytes;
    TempDir::ReadFile(path, &bytes);
    return bytes;
}

DWORD RunToEnd(const std::wstring& program, const std::wstring& arguments, bool limitedToken = false)
{
    WideChild run;
    EXPECT_TRUE(run.Start(L"\"" + program + L"\" " + arguments, limitedToken)) << GetLastError();
    return run.Wait(RunTimeoutMs);
}

// What Wine's own list of installed programs shows: "key|||name" lines.
std::string WinesList()
{
    ChildProcess list;
    if (!list.Start("uninstaller.exe --list", true))
        return "<uninstaller did not start>";
    DWORD code = 0;
    if (!list.Wait(RunTimeoutMs, &code))
        return "<uninstaller did not end>";
    return list.output();
}

// The top-level window with this title once it is painted, or null.
HWND WaitForWindowTitled(const char* title)
{
    HWND found = nullptr;
    WaitUntil(StartTimeoutMs, [&] {
        found = FindWindowA(nullptr, title);
        return found && IsWindowVisible(found) && !GetUpdateRect(found, nullptr, FALSE);
    });
    return found;
}

HWND WaitForMessageBoxOf(DWORD processId, HWND except)
{
    HWND box = nullptr;
    WaitUntil(ScreenTimeoutMs, [&] {
        for (HWND w : TopLevelWindows(processId, "#32770"))
            if (w != except)
                box = w;
        return box != nullptr;
    });
    return box;
}

void Answer(HWND box, int button)
{
    PostMessageA(box, WM_COMMAND, button, 0);
    EXPECT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); })) << "the message box stays";
}

std::string WideWindowText(HWND window)
{
    wchar_t text[4096] = L"";
    GetWindowTextW(window, text, 4096);
    return Utf8(text);
}

int ListTop(HWND window) { return ClientRectOf(window, GetDlgItem(window, FolderListId)).top; }

// The presets that an install of tarn-installer-presets.exe stores, removed
// at the end of the test: a removal leaves them.
struct PresetKeys {
    ~PresetKeys()
    {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeW(root, L"Software\\Tarnwick\\Scrivane");
            RegDeleteKeyW(root, L"Software\\Tarnwick\\Scrivane");
            RegDeleteKeyW(root, L"Software\\Tarnwick"); // only when nothing else is in it
        }
    }
};

class Uninstall : public ::testing::Test {
protected:
    // Screen readers' objects are COM objects.
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    // Other test programs install the same product: every test starts
    // without its entries and uninstallers.
    static void Clean()
    {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeW(root, EntryPath.c_str());
            RegDeleteKeyW(root, EntryPath.c_str());
        }
        for (const std::wstring& uninstaller : {MachineUninstaller(), UserUninstaller()})
            TempDir::RemoveTree(FolderOf(FolderOf(uninstaller)));
    }

    DWORD Install(const std::wstring& folder, const char* installer = "installer.exe", const std::wstring& more = L"")
    {
        return RunToEnd(Program(installer), L"/S /LOG=\"" + log_ + L"\" " + more + L"/D=" + folder);
    }

    DWORD Uninstaller(const std::wstring& arguments, bool limitedToken = false)
    {
        return RunToEnd(MachineUninstaller(), arguments, limitedToken);
    }

    std::string Log() const { return FileBytes(log_); }

    // Folders in the scratch folder: one an editor's that exists and holds
    // another product's plug-in, one the install makes.
    std::wstring ExistingFolder()
    {
        const std::wstring folder = scratch_.MakeDir(std::wstring(L"Editor A\\Plug-ins"));
        scratch_.WriteFile(std::wstring(L"Editor A\\Plug-ins\\Other Product.8bf"), "another product");
        return folder;
    }
    std::wstring NewFolder()
    {
        scratch_.MakeDir(std::wstring(L"Editor B"));
        return scratch_.wpath() + L"\\Editor B\\Tarnwick Плагин";
    }

    // The build these tests' folders get: their editors are unknown, so the
    // machine type of this Windows decides (64-bit in a 64-bit prefix).
    std::string Plugin(const char* version)
    {
        BOOL wow64 = FALSE;
        IsWow64Process(GetCurrentProcess(), &wow64);
        return FileBytes(Program((std::string("plugins\\v") + version + (wow64 ? "-x64" : "") +
                                  "\\SwirlenGlimoraDemo.8bf")
                                     .c_str()));
    }

    TempDir scratch_;
    const std::wstring log_ = scratch_ / std::wstring(L"run log.txt");
};

TEST_F(Uninstall, TwoFoldersListedByWineAndRemovedThroughItsUninstaller)
{
    const std::wstring a = ExistingFolder();
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(a));
    ASSERT_EQ(0u, Install(b));

    // A real consumer of the Apps entry lists it.
    EXPECT_TRUE(Contains(WinesList(), Utf8(EntryKey) + "|||" + Utf8(ProductName) + "\n")) << WinesList();
    const std::wstring uninstaller = MachineUninstaller();
    EXPECT_EQ(Utf8(L"\"" + uninstaller + L"\""), Utf8(EntryText(HKEY_LOCAL_MACHINE, L"UninstallString")));
    EXPECT_EQ(Utf8(L"\"" + uninstaller + L"\" /S"), Utf8(EntryText(HKEY_LOCAL_MACHINE, L"QuietUninstallString")));
    EXPECT_EQ("1.0.0.0", Utf8(EntryText(HKEY_LOCAL_MACHINE, L"DisplayVersion")));
    EXPECT_EQ(Utf8(b + L"\\"), Utf8(EntryText(HKEY_LOCAL_MACHINE, L"InstallLocation")));
    EXPECT_EQ(2u, RecordedFolders(HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, EntryPath)) << "an install with administrator rights recorded for the user";

    // The uninstaller: the installer without the plug-in it carries, asking
    // for administrator rights, since the files it removes need them.
    HMODULE copy = LoadLibraryExW(uninstaller.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, copy) << "no uninstaller at " << Utf8(uninstaller);
    EXPECT_EQ(nullptr, FindResourceW(copy, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3001))) << "it carries the plug-in";
    EXPECT_NE(nullptr, FindResourceW(copy, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3100)));
    HRSRC manifest = FindResourceW(copy, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(nullptr, manifest);
    const std::string manifestText(static_cast<const char*>(LockResource(LoadResource(copy, manifest))),
                                   SizeofResource(copy, manifest));
    EXPECT_TRUE(Contains(manifestText, "level=\"requireAdministrator\"")) << manifestText;
    FreeLibrary(copy);

    ChildProcess remove;
    ASSERT_TRUE(remove.Start("uninstaller.exe --remove \"" + Utf8(EntryKey) + "\"", true));
    HWND window = WaitForWindowTitled(RemovalTitle);
    ASSERT_NE(nullptr, window) << "no removal window";
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    WideChild removal;
    ASSERT_TRUE(removal.Attach(processId));
    const std::vector<std::wstring> listed = ComboEntriesWide(GetDlgItem(window, FolderListId));
    EXPECT_EQ((std::vector<std::wstring>{a + L"\\", b + L"\\"}), listed);
    // Once the question is drawn, the panel beside it stays empty: no presets were stored.
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return DarkPixels(CapturePixels(window, PromptArea)) > 100; }));
    EXPECT_EQ(0, DarkPixels(CapturePixels(window, CompletionTextArea))) << "a note about presets that were not stored";

    ClickAt(window, BeginButton);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop(window) == ListTopOnCompletionScreen; }))
        << "no completion screen";
    Sleep(300);
    EXPECT_EQ(1u, TopLevelWindows(processId).size()) << "a message came although everything was removed";
    ClickAt(window, FinishButton);
    EXPECT_EQ(0u, removal.Wait(RunTimeoutMs));

    EXPECT_FALSE(Exists(a + L"\\SwirlenGlimoraDemo.8bf"));
    EXPECT_TRUE(Exists(a + L"\\Other Product.8bf")) << "another product's file went";
    EXPECT_FALSE(Exists(b)) << "the folder the install made stays";
    EXPECT_TRUE(Exists(scratch_ / std::wstring(L"Editor B")));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, EntryPath));
    EXPECT_FALSE(Contains(WinesList(), Utf8(EntryKey)));
    // With administrator rights the uninstaller goes at the next restart.
    HKEY session = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                                           0, KEY_READ, &session));
    std::vector<wchar_t> pending(65536, L'\0');
    DWORD size = static_cast<DWORD>((pending.size() - 2) * sizeof(wchar_t));
    RegQueryValueExW(session, L"PendingFileRenameOperations", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(pending.data()), &size);
    RegCloseKey(session);
    std::wstring operations(pending.data(), size / sizeof(wchar_t));
    EXPECT_NE(std::wstring::npos, operations.find(L"\\??\\" + uninstaller + L'\0' + L'\0'))
        << "the uninstaller's deletion is not scheduled";
}

TEST_F(Uninstall, ChangedFileStaysNamedAndTheEntryStaysUntilItIsGone)
{
    const std::wstring a = ExistingFolder();
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(a));
    ASSERT_EQ(0u, Install(b));
    const std::wstring changed = b + L"\\SwirlenGlimoraDemo.8bf";
    scratch_.WriteFile(std::wstring(L"Editor B\\Tarnwick Плагин\\SwirlenGlimoraDemo.8bf"), "the user's own build");

    // The window names what stays before its completion screen.
    WideChild removal;
    ASSERT_TRUE(removal.Start(L"\"" + MachineUninstaller() + L"\""));
    HWND window = WaitForWindowTitled(RemovalTitle);
    ASSERT_NE(nullptr, window);
    ClickAt(window, BeginButton);
    HWND box = WaitForMessageBoxOf(removal.id(), window);
    ASSERT_NE(nullptr, box) << "what stays is not named";
    const std::string text = WideWindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_TRUE(Contains(text, "Kept: " + Utf8(changed) + ", changed since it was installed\r\nKept: the Apps entry and "
                               "the install record HKEY_LOCAL_MACHINE\\" +
                               Utf8(EntryPath) + ", so that the removal can be run again"))
        << text;
    EXPECT_FALSE(Contains(text, Utf8(a))) << text;
    Answer(box, IDOK);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop(window) == ListTopOnCompletionScreen; }));
    ClickAt(window, FinishButton);
    EXPECT_EQ(1603u, removal.Wait(RunTimeoutMs));
    EXPECT_FALSE(Exists(a + L"\\SwirlenGlimoraDemo.8bf"));
    EXPECT_EQ("the user's own build", FileBytes(changed));
    EXPECT_TRUE(Contains(WinesList(), Utf8(EntryKey))) << "the entry went while a file stays";
    EXPECT_EQ(1u, RecordedFolders(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(Exists(MachineUninstaller()));

    // Unattended, the same: the log names it, the exit code says so.
    EXPECT_EQ(1603u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
    std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nKept: " + Utf8(changed) + ", changed since it was installed\r\n")) << log;
    EXPECT_TRUE(Contains(log, "\r\nKept: the Apps entry and the install record HKEY_LOCAL_MACHINE\\" +
                                  Utf8(EntryPath) + ", so that the removal can be run again\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1603: not everything was removed\r\n")) << log;

    // Once the user has removed it, the removal completes.
    ASSERT_TRUE(DeleteFileW(changed.c_str()));
    EXPECT_EQ(0u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
    log = Log();
    EXPECT_TRUE(Contains(log, "\r\nAlready gone: " + Utf8(changed) + "\r\n")) << log;
    EXPECT_TRUE(Contains(log, "\r\nRemoved: the folder " + Utf8(b) + "\\\r\n")) << log;
    EXPECT_TRUE(Contains(log, "\r\nRemoved: the Apps entry and the install record HKEY_LOCAL_MACHINE\\" +
                                  Utf8(EntryPath) + "\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 0: removed\r\nRemoving: " + Utf8(MachineUninstaller()) +
                                  ", at the next restart\r\n"))
        << log;
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, EntryPath));

    // Run again, it finds nothing to remove.
    EXPECT_EQ(1605u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
    EXPECT_TRUE(Contains(Log(), "\r\nFailed: nothing of Swirlen Glimora demo is recorded under HKEY_LOCAL_MACHINE\\" +
                                    Utf8(EntryPath) + "\r\nExit code 1605: nothing to remove\r\n"))
        << Log();
}

TEST_F(Uninstall, UnattendedExitCodes)
{
    const std::wstring a = ExistingFolder();
    ASSERT_EQ(0u, Install(a));
    const std::wstring plugin = a + L"\\SwirlenGlimoraDemo.8bf";

    const struct {
        const char* name;
        std::wstring arguments;
        std::string named;
    } bad[] = {
        {"a folder", L"/D=C:\\x", "/D="},
        {"force", L"/FORCE", "/FORCE"},
        {"unknown", L"/quiet", "/quiet"},
        {"the elevated copy's log", L"/LOGHANDLE=12:34", "/LOGHANDLE="},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1639u, Uninstaller(L"/S /LOG=\"" + log_ + L"\" " + c.arguments));
        EXPECT_TRUE(Contains(Log(), "\r\nFailed: the argument \"" + c.named + "\" was not understood")) << Log();
        EXPECT_TRUE(Exists(plugin));
    }

    {
        // An installer's window is open: one of them at a time.
        WideChild window;
        ASSERT_TRUE(window.Start(L"\"" + Program("installer.exe") + L"\""));
        HWND installer = WaitForInstallerWindow(window.id(), StartTimeoutMs);
        ASSERT_NE(nullptr, installer);
        EXPECT_EQ(1618u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
        EXPECT_TRUE(Contains(Log(), "\r\nExit code 1618: another installer is already running\r\n")) << Log();
        EXPECT_TRUE(Exists(plugin));
        PostMessageA(installer, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(0u, window.Wait(ExitTimeoutMs));
    }

    {
        // An image editor holds the plug-in: Wine's Restart Manager names nobody.
        HANDLE editor = CreateFileW(plugin.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, editor);
        const DWORD code = Uninstaller(L"/S /LOG=\"" + log_ + L"\"");
        CloseHandle(editor);
        EXPECT_EQ(1603u, code);
        EXPECT_TRUE(Contains(Log(), "\r\nKept: " + Utf8(plugin) +
                                        ", in use by a program that Windows does not name (most likely an image "
                                        "editor); close it and run the removal again\r\n"))
            << Log();
        EXPECT_TRUE(Exists(plugin));
    }

    {
        // The uninstaller's packed texts damaged: it says so in the log's one
        // line, removes nothing and keeps the Apps entry; intact again, it
        // removes as before (below).
        const std::wstring uninstaller = MachineUninstaller();
        const std::string intact = FileBytes(uninstaller);
        const std::string damaged = DamagedTextsBytes(uninstaller);
        ASSERT_FALSE(damaged.empty()) << "no packed texts in the uninstaller";
        auto put = [&](const std::string& bytes) {
            HANDLE file = CreateFileW(uninstaller.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            const bool ok = file != INVALID_HANDLE_VALUE &&
                            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                            written == bytes.size();
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
            return ok;
        };
        ASSERT_TRUE(put(damaged));
        EXPECT_EQ(1603u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
        EXPECT_EQ("Failed: This program is damaged: its texts cannot be read, so it did nothing; please download the "
                  "installer again.\r\n",
                  Log());
        EXPECT_TRUE(Exists(plugin));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, EntryPath));
        ASSERT_TRUE(put(intact));
    }

    {
        // A damaged record: its folder's value is a number.
        HKEY entry = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (RecordPath + L"\\1").c_str(), 0, KEY_SET_VALUE, &entry));
        const DWORD number = 7;
        RegSetValueExW(entry, L"Folder", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        RegCloseKey(entry);
        EXPECT_EQ(1610u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
        EXPECT_TRUE(Contains(Log(), "\r\nDamaged: HKEY_LOCAL_MACHINE\\" + Utf8(RecordPath) +
                                        "\\1, \"Folder\": not a full folder path ending with a backslash; left alone, "
                                        "and so is what it names\r\n"))
            << Log();
        EXPECT_TRUE(Contains(Log(), "\r\nExit code 1610: the install record is damaged\r\n")) << Log();
        EXPECT_TRUE(Exists(plugin));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, EntryPath));
    }
}

TEST_F(Uninstall, FolderThatNoLongerExists)
{
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(b));
    TempDir::RemoveTree(b);
    EXPECT_EQ(0u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
    EXPECT_TRUE(Contains(Log(), "\r\nAlready gone: the folder " + Utf8(b) + "\\\r\n")) << Log();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, EntryPath));
}

// A standard user's install records for that user, and the user's uninstaller
// removes itself through its copy in the temporary folder.
TEST_F(Uninstall, PerUserInstallAndRemovalWithTheLimitedToken)
{
    const std::wstring b = NewFolder();
    WideChild install;
    ASSERT_TRUE(install.Start(L"\"" + Program("installer.exe") + L"\" /S /D=" + b, true));
    ASSERT_EQ(0u, install.Wait(RunTimeoutMs));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, EntryPath)) << "a standard user's install recorded for the machine";
    const std::wstring uninstaller = UserUninstaller();
    EXPECT_EQ(Utf8(L"\"" + uninstaller + L"\" /S"), Utf8(EntryText(HKEY_CURRENT_USER, L"QuietUninstallString")));
    EXPECT_TRUE(Contains(WinesList(), Utf8(EntryKey) + "|||" + Utf8(ProductName))) << WinesList();
    HMODULE copy = LoadLibraryExW(uninstaller.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, copy);
    HRSRC manifest = FindResourceW(copy, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(nullptr, manifest);
    EXPECT_TRUE(Contains(std::string(static_cast<const char*>(LockResource(LoadResource(copy, manifest))),
                                     SizeofResource(copy, manifest)),
                         "level=\"asInvoker\""));
    FreeLibrary(copy);

    EXPECT_EQ(0u, RunToEnd(uninstaller, L"/S /LOG=\"" + log_ + L"\"", true));
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, EntryPath));
    EXPECT_TRUE(Contains(Log(), "\r\nRemoving: " + Utf8(uninstaller) +
                                    ", by a copy in the temporary folder once this run has ended\r\n"))
        << Log();
    // The copy deletes the uninstaller, its folder and the maker's folder.
    EXPECT_TRUE(WaitUntil(RunTimeoutMs, [&] { return !Exists(FolderOf(FolderOf(uninstaller))); }))
        << "the uninstaller stays: " << Utf8(uninstaller);
}

TEST_F(Uninstall, OlderInstallerAsksOrStopsAndForceReplaces)
{
    // The list offers "<editor folder>\Tarnwick\".
    RegistryFixture editor("Software\\Tarnwick");
    const std::wstring plugins = scratch_.MakeDir(std::wstring(L"Editor\\Plug-Ins"));
    editor.SetString(L"PluginFolder", plugins);
    const std::wstring folder = plugins + L"\\Tarnwick";
    const std::wstring plugin = folder + L"\\SwirlenGlimoraDemo.8bf";
    ASSERT_FALSE(Plugin("1.2").empty());

    ASSERT_EQ(0u, Install(folder, "tarn-installer-v12.exe"));
    EXPECT_TRUE(FileBytes(plugin) == Plugin("1.2"));
    EXPECT_EQ("1.2.0.0", Utf8(EntryText(HKEY_LOCAL_MACHINE, L"DisplayVersion")));

    // Unattended: it stops with its own code and says why.
    EXPECT_EQ(1638u, Install(folder, "tarn-installer-v10.exe"));
    EXPECT_TRUE(FileBytes(plugin) == Plugin("1.2")) << "the newer plug-in was replaced";
    std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nKept: " + Utf8(plugin) +
                                  " is version 1.2.0.0, newer than the version 1.0.0.0 that this installer carries; "
                                  "/FORCE replaces it\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1638: a newer version is installed\r\n")) << log;
    EXPECT_EQ("1.2.0.0", Utf8(EntryText(HKEY_LOCAL_MACHINE, L"DisplayVersion")));

    // The window asks, and No is the answer it offers.
    WideChild window;
    ASSERT_TRUE(window.Start(L"\"" + Program("tarn-installer-v10.exe") + L"\""));
    HWND installer = WaitForInstallerWindow(window.id(), StartTimeoutMs);
    ASSERT_NE(nullptr, installer);
    // The list writes the folder in its own letters.
    const std::wstring listed = ComboEntriesWide(GetDlgItem(installer, FolderListId))[0];
    ASSERT_EQ(CSTR_EQUAL, CompareStringOrdinal(listed.c_str(), -1, (folder + L"\\").c_str(), -1, TRUE)) << Utf8(listed);
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "no" : "yes");
        ClickAt(installer, BeginButton);
        HWND box = WaitForMessageBoxOf(window.id(), installer);
        ASSERT_NE(nullptr, box) << "no question";
        const std::string text = WideWindowText(GetDlgItem(box, 0xFFFF));
        EXPECT_EQ(0u, text.find("The folder holds a newer version of \"" + Utf8(listed) + "SwirlenGlimoraDemo.8bf" +
                                "\": version 1.2.0.0 is installed, and this installer carries version 1.0.0.0."))
            << text;
        // No is the default button and has the focus: Enter keeps the newer plug-in.
        GUITHREADINFO gui = {};
        gui.cbSize = sizeof gui;
        ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gui));
        EXPECT_EQ(GetDlgItem(box, IDNO), gui.hwndFocus);
        EXPECT_TRUE(GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON);
        EXPECT_FALSE(GetWindowLongW(GetDlgItem(box, IDYES), GWL_STYLE) & BS_DEFPUSHBUTTON);
        Answer(box, answer);
        if (answer == IDNO) {
            Sleep(500);
            EXPECT_EQ(1u, TopLevelWindows(window.id()).size()) << "a message followed the answer";
            EXPECT_EQ(ListTopOnSelectionScreen, ListTop(installer));
            EXPECT_TRUE(FileBytes(plugin) == Plugin("1.2")) << "replaced although the user said no";
        } else {
            EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop(installer) == ListTopOnCompletionScreen; }));
            EXPECT_TRUE(FileBytes(plugin) == Plugin("1.0")) << "not replaced although the user said yes";
        }
    }
    ClickAt(installer, FinishButton);
    EXPECT_EQ(0u, window.Wait(ExitTimeoutMs));
    EXPECT_EQ("1.0.0.0", Utf8(EntryText(HKEY_LOCAL_MACHINE, L"DisplayVersion")));

    // A newer installer replaces an older plug-in, and /FORCE an older one a newer.
    ASSERT_EQ(0u, Install(folder, "tarn-installer-v12.exe"));
    EXPECT_TRUE(FileBytes(plugin) == Plugin("1.2"));
    EXPECT_EQ(0u, Install(folder, "tarn-installer-v10.exe", L"/FORCE "));
    EXPECT_TRUE(FileBytes(plugin) == Plugin("1.0"));
    EXPECT_TRUE(Contains(Log(), "\r\nReplacing: " + Utf8(plugin) +
                                    ", version 1.2.0.0, with the older version 1.0.0.0 (/FORCE)\r\n"))
        << Log();
    EXPECT_EQ(1u, RecordedFolders(HKEY_LOCAL_MACHINE));
}

TEST_F(Uninstall, SameVersionReinstallKeepsOneEntryAndRemovesCleanly)
{
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(b, "tarn-installer-v10.exe"));
    ASSERT_EQ(0u, Install(b, "tarn-installer-v10.exe"));
    EXPECT_TRUE(Contains(Log(), "\r\nWritten: SwirlenGlimoraDemo.8bf to ")) << Log();
    EXPECT_TRUE(FileBytes(b + L"\\SwirlenGlimoraDemo.8bf") == Plugin("1.0"));
    EXPECT_EQ(1u, RecordedFolders(HKEY_LOCAL_MACHINE));
    const std::string list = WinesList();
    EXPECT_EQ(list.find(Utf8(EntryKey)), list.rfind(Utf8(EntryKey))) << list;
    // The second run found the folder there; the first one's mark that it
    // made the folder stays, so the removal still takes it away.
    EXPECT_EQ(0u, Uninstaller(L"/S"));
    EXPECT_FALSE(Exists(b));
}

// An installer that carries its files unpacked (no SHA-256 of its own) and
// a preset collection: the files are recorded by the bytes read back, and the
// presets, the user's settings in a sibling product, stay, which the window
// and the log both say.
TEST_F(Uninstall, PresetsStayAndUnpackedFilesAreRecordedToo)
{
    PresetKeys presetKeys;
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(b, "tarn-installer-presets.exe"));

    WideChild window;
    ASSERT_TRUE(window.Start(L"\"" + MachineUninstaller() + L"\""));
    HWND removal = WaitForWindowTitled(RemovalTitle);
    ASSERT_NE(nullptr, removal);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return DarkPixels(CapturePixels(removal, CompletionTextArea)) > 100; }))
        << "the window does not say that presets stay";
    ClickAt(removal, ExitButton);
    EXPECT_EQ(1602u, window.Wait(RunTimeoutMs)) << "closed without removing";
    EXPECT_TRUE(Exists(b + L"\\SwirlenGlimoraDemo.8bf"));

    EXPECT_EQ(0u, Uninstaller(L"/S /LOG=\"" + log_ + L"\""));
    EXPECT_FALSE(Exists(b));
    EXPECT_TRUE(Contains(Log(), "\r\nKept: the presets in HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane: they are your "
                                "settings in that product\r\n"))
        << Log();
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Tarnwick\\Scrivane")) << "the presets went";
}

// The window as screen readers number its elements: the installer's without
// the check box.
enum Element : long {
    Prompt = 1,
    List,
    Link,
    Remove,
    Cancel,
    Finish,
    Lines, // where the installer's completion lines stand
    Status,
    ElementCount = Status,
};

// The thread of the window's keyboard focus.
HWND KeyboardFocus(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// The client area once its paint has finished (a window counts as painted
// as soon as its paint has begun): the question drawn and the same pixels
// twice in a row.
std::vector<DWORD> SettledPixels(HWND window, const RECT& area, int dpi)
{
    std::vector<DWORD> last, now;
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        last = now;
        now = CapturePixels(window, area);
        return now == last && DarkPixels(CapturePixels(window, access_test::Scaled(PromptArea, dpi))) > 100;
    })) << "the window did not settle";
    return now;
}

// Tab and Shift+Tab go round the list, the link, Remove and Cancel, each
// marked with the dotted ring and, but for the list, its help text on the
// status line; Escape leaves everything as it was; Enter in the list
// removes, and on the completion screen Tab goes between the link and
// Finish, which has the focus and which Enter presses.
TEST_F(Uninstall, TheWindowWithTheKeyboardAlone)
{
    using access_test::MarkedShare;
    const std::wstring a = ExistingFolder();
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(a));
    ASSERT_EQ(0u, Install(b));
    const std::vector<DWORD> blankStatus =
        CarriedBitmapPixels(SiblingProgram("installer.exe"), BackgroundBitmapId, StatusLine);

    {
        WideChild closed;
        ASSERT_TRUE(closed.Start(L"\"" + MachineUninstaller() + L"\""));
        ASSERT_NE(nullptr, WaitForWindowTitled(RemovalTitle));
        ASSERT_TRUE(access_test::TypeKeys(RemovalTitle, "Tab Tab Escape"));
        EXPECT_EQ(1602u, closed.Wait(RunTimeoutMs)) << "Escape did not close the window unremoved";
        EXPECT_TRUE(Exists(a + L"\\SwirlenGlimoraDemo.8bf"));
        EXPECT_TRUE(Exists(b + L"\\SwirlenGlimoraDemo.8bf"));
        EXPECT_EQ(2u, RecordedFolders(HKEY_LOCAL_MACHINE));
    }

    WideChild removal;
    ASSERT_TRUE(removal.Start(L"\"" + MachineUninstaller() + L"\""));
    HWND window = WaitForWindowTitled(RemovalTitle);
    ASSERT_NE(nullptr, window);
    HWND list = GetDlgItem(window, FolderListId);
    access_test::Reader reader(window);
    ASSERT_TRUE(reader.ok());
    const struct {
        const char* keys;
        long focus;
        bool statusText;
    } steps[] = {
        {"Tab", List, false},       {"Tab", Link, true},         {"Tab", Remove, true},
        {"Tab", Cancel, true},      {"Tab", List, false},        {"shift+Tab", Cancel, true},
        {"shift+Tab", Remove, true}, {"shift+Tab", Link, true}, {"shift+Tab", List, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.keys << " to element " << step.focus);
        ASSERT_TRUE(access_test::TypeKeys(RemovalTitle, step.keys));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Focus() == step.focus; }))
            << "focus on " << reader.Focus();
        EXPECT_TRUE(reader.Element(step.focus).state & STATE_SYSTEM_FOCUSED);
        EXPECT_EQ(step.focus == List, KeyboardFocus(window) == list);
        const RECT area = access_test::ClientArea(window, reader.Location(step.focus));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return MarkedShare(window, area) > 0.95; }))
            << "no focus mark around " << area.left << "," << area.top << " " << area.right << "," << area.bottom
            << ": " << MarkedShare(window, area);
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            return (CapturePixels(window, StatusLine) != blankStatus) == step.statusText;
        })) << "the status line does not follow the focus";
    }

    // An arrow chooses in the list, which keeps the focus; Enter removes.
    ASSERT_EQ(0, ComboSelection(list));
    ASSERT_TRUE(access_test::TypeKeys(RemovalTitle, "Down"));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ComboSelection(list) == 1; }));
    EXPECT_EQ(list, KeyboardFocus(window));
    ASSERT_TRUE(access_test::TypeKeys(RemovalTitle, "Return"));
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop(window) == ListTopOnCompletionScreen; }))
        << "Enter did not remove";
    EXPECT_FALSE(Exists(a + L"\\SwirlenGlimoraDemo.8bf"));
    EXPECT_FALSE(Exists(b));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Focus() == Finish; }));
    for (long focus : {Link, Finish}) {
        SCOPED_TRACE(testing::Message() << "completion screen, Tab to element " << focus);
        ASSERT_TRUE(access_test::TypeKeys(RemovalTitle, "Tab"));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Focus() == focus; })) << reader.Focus();
        const RECT area = access_test::ClientArea(window, reader.Location(focus));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return MarkedShare(window, area) > 0.95; }));
    }
    ASSERT_TRUE(access_test::TypeKeys(RemovalTitle, "Return"));
    EXPECT_EQ(0u, removal.Wait(ExitTimeoutMs));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, EntryPath));
}

// A screen reader's view of the window before and after the removal: every
// element with its name (the uninstaller's own texts, the maker's link),
// role, state, value, default action and help text; the focus it moves,
// announced and marked; the removal through Remove's default action, the
// switch to the completion screen and the focus on Finish announced. A
// change of the system colours repaints the window, as in the installer's.
TEST_F(Uninstall, AScreenReaderNamesEveryElementAndItsState)
{
    PresetKeys presetKeys;
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(b, "tarn-installer-presets.exe"));
    WideChild removal;
    ASSERT_TRUE(removal.Start(L"\"" + MachineUninstaller() + L"\""));
    HWND window = WaitForWindowTitled(RemovalTitle);
    ASSERT_NE(nullptr, window);
    access_test::events.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr,
                                         access_test::OnWinEvent, removal.id(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(nullptr, hook);
    struct Unhook {
        HWINEVENTHOOK hook;
        ~Unhook() { UnhookWinEvent(hook); }
    } unhook{hook};
    access_test::Reader reader(window);
    ASSERT_TRUE(reader.ok());
    long count = 0;
    ASSERT_EQ(S_OK, reader->get_accChildCount(&count));
    EXPECT_EQ(ElementCount, count);
    EXPECT_EQ(L"Remove Swirlen Glimora demo", reader.Element(CHILDID_SELF).name);
    EXPECT_EQ(ROLE_SYSTEM_CLIENT, reader.Element(CHILDID_SELF).role);

    const std::wstring prompt = L"Remove Swirlen Glimora demo from these folders?";
    const long hidden = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE;
    const struct {
        long element;
        std::wstring name;
        long role;
        long set;   // state flags that must be set
        long clear; // and those that must not
        std::wstring value;
        std::wstring action;
        std::wstring help;
    } first[] = {
        {Prompt, prompt, ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, hidden, L"", L"", L""},
        {List, prompt, ROLE_SYSTEM_COMBOBOX, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_COLLAPSED,
         hidden | STATE_SYSTEM_EXPANDED, b + L"\\", L"Open", L""},
        {Link, L"www.tarnwick-plugins.example", ROLE_SYSTEM_LINK, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED,
         hidden | STATE_SYSTEM_TRAVERSED, L"https://www.tarnwick-plugins.example/help/install.html", L"Jump",
         L"Visit Tarnwick Plugins Home Page"},
        {Remove, L"Remove", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_DEFAULT, hidden, L"",
         L"Press", L"Click to remove the plug-in from these folders"},
        {Cancel, L"Cancel", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, hidden | STATE_SYSTEM_DEFAULT, L"",
         L"Press", L"Click to exit"},
        {Finish, L"Finish", ROLE_SYSTEM_PUSHBUTTON, hidden, 0, L"", L"Press", L"Click to finish the installation"},
        {Lines, L"Presets stored for other products stay: they are your settings in those products.",
         ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, STATE_SYSTEM_INVISIBLE, L"", L"", L""},
        {Status, L"", ROLE_SYSTEM_STATUSBAR, STATE_SYSTEM_READONLY, STATE_SYSTEM_INVISIBLE, L"", L"", L""},
    };
    for (const auto& e : first) {
        SCOPED_TRACE(testing::Message() << "element " << e.element);
        const access_test::Read r = reader.Element(e.element);
        EXPECT_EQ(e.name, r.name);
        EXPECT_EQ(e.role, r.role);
        EXPECT_EQ(e.set, r.state & e.set) << std::hex << r.state;
        EXPECT_EQ(0, r.state & e.clear) << std::hex << r.state;
        EXPECT_EQ(e.value, r.value);
        EXPECT_EQ(e.action, r.action);
        BSTR help = nullptr;
        reader->get_accDescription(access_test::Reader::Child(e.element), &help);
        EXPECT_EQ(e.help, access_test::Reader::Take(help));
    }
    // Remove is where the window draws it, and a point on it is Remove's.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const RECT remove = reader.Location(Remove);
    EXPECT_EQ((std::vector<LONG>{375, 271}), (std::vector<LONG>{remove.left - origin.x, remove.top - origin.y}));
    VARIANT hit;
    VariantInit(&hit);
    ASSERT_EQ(S_OK, reader->accHitTest(origin.x + BeginButton.x, origin.y + BeginButton.y, &hit));
    EXPECT_EQ(Remove, hit.lVal);
    // The status line reads what it shows.
    MoveMouseTo(window, ExitButton);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Element(Status).name == L"Click to exit"; }));
    // A change of the system colours (high contrast switched on or off)
    // repaints the window whole, which the status line, kept only until the
    // next full paint, shows.
    const std::vector<DWORD> blankStatus =
        CarriedBitmapPixels(SiblingProgram("installer.exe"), BackgroundBitmapId, StatusLine);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window, StatusLine) != blankStatus; }));
    PostMessageA(window, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window, StatusLine) == blankStatus; }))
        << "no repaint";

    // A reader moves the focus: marked, and announced.
    EXPECT_EQ(S_OK, reader->accSelect(SELFLAG_TAKEFOCUS, access_test::Reader::Child(Cancel)));
    EXPECT_EQ(Cancel, reader.Focus());
    EXPECT_TRUE(reader.Element(Cancel).state & STATE_SYSTEM_FOCUSED);
    EXPECT_TRUE(access_test::WaitPumping(ScreenTimeoutMs, [&] { return access_test::Raised(EVENT_OBJECT_FOCUS, Cancel); }));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        return access_test::MarkedShare(window, access_test::ClientArea(window, reader.Location(Cancel))) > 0.95;
    }));
    EXPECT_EQ(S_FALSE, reader->accSelect(SELFLAG_TAKEFOCUS, access_test::Reader::Child(Lines))) << "a text takes no focus";
    EXPECT_EQ(E_INVALIDARG, reader.Act(ElementCount + 1));

    // Removed through Remove's default action: the completion screen reads
    // as the window shows it, with Finish focused, and the change announced.
    EXPECT_EQ(S_OK, reader.Act(Remove));
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop(window) == ListTopOnCompletionScreen; }))
        << "no completion screen";
    EXPECT_TRUE(access_test::WaitPumping(ScreenTimeoutMs, [&] {
        return access_test::Raised(EVENT_OBJECT_REORDER, CHILDID_SELF) && access_test::Raised(EVENT_OBJECT_FOCUS, Finish);
    })) << "the new screen was not announced";
    const struct {
        long element;
        bool shown;
    } completion[] = {{Prompt, false}, {List, false},  {Link, true},  {Remove, false},
                      {Cancel, false}, {Finish, true}, {Lines, true}, {Status, true}};
    for (const auto& e : completion) {
        SCOPED_TRACE(testing::Message() << "completion screen, element " << e.element);
        EXPECT_EQ(!e.shown, (reader.Element(e.element).state & STATE_SYSTEM_INVISIBLE) != 0);
    }
    EXPECT_EQ(L"Removal completed. The installed files and folders have been removed.", reader.Element(Lines).name);
    EXPECT_EQ(Finish, reader.Focus());
    EXPECT_TRUE(reader.Element(Finish).state & STATE_SYSTEM_DEFAULT);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, reader.Act(Remove));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, reader.Act(Cancel));
    EXPECT_EQ(S_OK, reader.Act(Finish));
    EXPECT_EQ(0u, removal.Wait(ExitTimeoutMs));
    EXPECT_FALSE(Exists(b));
}

// At 200 % (the test bed's LogPixels, read when the program starts) the
// window is the one at 100 % with every pixel doubled but the texts' (drawn
// in fonts of twice the height), and a click on Remove at its doubled place
// removes. A window at 100 % moved to a monitor of twice the DPI becomes the
// same.
TEST_F(Uninstall, AtTwiceTheDpiTheWindowIsDoubledAndClicksLand)
{
    const std::wstring a = ExistingFolder();
    ASSERT_EQ(0u, Install(a));
    // The texts' places at 100 %: the link and the question.
    const RECT texts[] = {{298, 18, 494, 36}, {18, 204, 494, 224}};
    std::vector<DWORD> at100;
    RECT list100 = {};
    POINT firstWrong = {-1, -1};
    auto notDoubled = [&](HWND window) {
        const std::vector<DWORD> now = CapturePixels(window, {0, 0, 1000, 584});
        const RECT list = ClientRectOf(window, GetDlgItem(window, FolderListId));
        long wrong = 0;
        for (int y = 0; y < 584; ++y)
            for (int x = 0; x < 1000; ++x) {
                // The list is drawn by the system, its border not doubled:
                // neither where it is nor where it was at 100 %.
                bool text = (x >= list.left - 4 && x < list.right + 4 && y >= list.top - 4 && y < list.bottom + 4) ||
                            (x / 2 >= list100.left - 2 && x / 2 < list100.right + 2 && y / 2 >= list100.top - 2 &&
                             y / 2 < list100.bottom + 2);
                for (const RECT& r : texts)
                    text = text || (x / 2 >= r.left && x / 2 < r.right && y / 2 >= r.top && y / 2 < r.bottom);
                if (!text && now[y * 1000 + x] != at100[(y / 2) * 500 + x / 2] && wrong++ == 0)
                    firstWrong = {x, y};
            }
        return wrong;
    };
    auto expectDoubled = [&](HWND window) {
        EXPECT_EQ(1000, ClientSize(window).cx);
        EXPECT_EQ(584, ClientSize(window).cy);
        const RECT list = ClientRectOf(window, GetDlgItem(window, FolderListId));
        EXPECT_EQ((std::vector<LONG>{32, 464, 970}), (std::vector<LONG>{list.left, list.top, list.right}));
        long wrong = -1;
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (wrong = notDoubled(window)) == 0; }))
            << wrong << " pixels are not those at 100 % doubled, the first at " << firstWrong.x << ","
            << firstWrong.y;
    };

    {
        access_test::LogPixels dpi(96);
        WideChild run;
        ASSERT_TRUE(run.Start(L"\"" + MachineUninstaller() + L"\""));
        HWND window = WaitForWindowTitled(RemovalTitle);
        ASSERT_NE(nullptr, window);
        ASSERT_EQ(500, ClientSize(window).cx);
        ASSERT_EQ(292, ClientSize(window).cy);
        at100 = SettledPixels(window, {0, 0, 500, 292}, 96);
        list100 = ClientRectOf(window, GetDlgItem(window, FolderListId));
        const RECT suggested = {10, 20, 1010, 604};
        RemoteCopy remote(run.handle(), &suggested, sizeof suggested);
        ASSERT_TRUE(remote.copied());
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(192, 192), remote.address(), SMTO_NORMAL,
                                        ScreenTimeoutMs, &result));
        RECT placed = {};
        GetWindowRect(window, &placed);
        EXPECT_EQ((std::vector<LONG>{10, 20}), (std::vector<LONG>{placed.left, placed.top}))
            << "not where the system suggested";
        SCOPED_TRACE("moved to a monitor of twice the DPI");
        expectDoubled(window);
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(1602u, run.Wait(ExitTimeoutMs));
    }

    access_test::LogPixels dpi(192);
    WideChild run;
    ASSERT_TRUE(run.Start(L"\"" + MachineUninstaller() + L"\""));
    HWND window = WaitForWindowTitled(RemovalTitle);
    ASSERT_NE(nullptr, window);
    {
        SCOPED_TRACE("started at 200 %");
        SettledPixels(window, {0, 0, 1000, 584}, 192);
        expectDoubled(window);
    }
    ClickAt(window, {2 * BeginButton.x, 2 * BeginButton.y});
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop(window) == 2 * ListTopOnCompletionScreen; }))
        << "the click on Remove did not land";
    EXPECT_FALSE(Exists(a + L"\\SwirlenGlimoraDemo.8bf"));
    ClickAt(window, {2 * FinishButton.x, 2 * FinishButton.y});
    EXPECT_EQ(0u, run.Wait(ExitTimeoutMs));
}

} // namespace

// The uninstaller speaks the language asked for, as the installer does: its
// usage, its window's title and the message naming what stays; its log stays
// English.
TEST_F(Uninstall, SpeaksTheChosenLanguageAndLogsInEnglish)
{
    const std::wstring b = NewFolder();
    ASSERT_EQ(0u, Install(b));
    const std::wstring changed = b + L"\\SwirlenGlimoraDemo.8bf";
    scratch_.WriteFile(std::wstring(L"Editor B\\Tarnwick Плагин\\SwirlenGlimoraDemo.8bf"), "the user's own build");

    WideChild usage;
    ASSERT_TRUE(usage.Start(L"\"" + MachineUninstaller() + L"\" /LANG=de /?"));
    HWND box = WaitForMessageBoxOf(usage.id(), nullptr);
    ASSERT_NE(nullptr, box) << "no usage";
    std::string text = WideWindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_TRUE(Contains(text, "Syntax: uninstall [/S] [/LOG=Datei] [/LANG=Sprache]\r\n")) << text;
    EXPECT_TRUE(Contains(text, "\r\n1605\tnichts zu entfernen: ")) << text;
    EXPECT_TRUE(Contains(text, "\r\n\r\nSprache: Deutsch (de)")) << text;
    Answer(box, IDOK);
    EXPECT_EQ(0u, usage.Wait(RunTimeoutMs));

    WideChild removal;
    ASSERT_TRUE(removal.Start(L"\"" + MachineUninstaller() + L"\" /LANG=de"));
    HWND window = WaitForWindowTitled("Swirlen Glimora demo entfernen");
    ASSERT_NE(nullptr, window) << "no window with the German title";
    ClickAt(window, BeginButton);
    box = WaitForMessageBoxOf(removal.id(), window);
    ASSERT_NE(nullptr, box) << "what stays is not named";
    text = WideWindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_TRUE(Contains(text, "Es wurde nicht alles entfernt:\r\n\r\n\xE2\x80\x9E" + Utf8(changed) +
                                   "\xE2\x80\x9C bleibt erhalten: Die Datei wurde seit der Installation "
                                   "ge\xC3\xA4ndert.\r\nDer App-Eintrag und der Installationsdatensatz "
                                   "HKEY_LOCAL_MACHINE\\" +
                                   Utf8(EntryPath) + " bleiben erhalten"))
        << text;
    Answer(box, IDOK);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop(window) == ListTopOnCompletionScreen; }));
    ClickAt(window, FinishButton);
    EXPECT_EQ(1603u, removal.Wait(RunTimeoutMs));

    EXPECT_EQ(1603u, Uninstaller(L"/LANG=de /S /LOG=\"" + log_ + L"\""));
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nKept: " + Utf8(changed) + ", changed since it was installed\r\n")) << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1603: not everything was removed\r\n")) << log;
}
