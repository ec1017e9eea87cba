#pragma once
// Drives the real installer.exe from a test process: finds its window, reads
// its folder list, clicks with posted mouse messages, captures screen pixels,
// and writes registry fixtures into the test bed's real hives (the installer
// is another process, so an in-process registry override would not reach it).
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/packed_pictures.h"
#include "discovery/folder_lists.h"
#include "payload/packed_payload.h"
#include "translations/language_choice.h"
#include "translations/packed_texts.h"
#include "translations/string_table.h"
#include "child_process.h"
#include "temp_dir.h"

namespace installer_test {

constexpr char WindowTitle[] = "Tarnwick Plugins : Installation";
constexpr char BrowseEntry[] = "******** BROWSE ********";
constexpr char PluginFileName[] = "SwirlenGlimoraDemo.8bf";
constexpr int FolderListId = 1033;

// Client positions of the controls on the installer window.
// Bounds of the waits of end-to-end tests. Without a window manager a
// window's destruction waits about 2 s.
constexpr DWORD StartTimeoutMs = 20000;
constexpr DWORD ExitTimeoutMs = 15000;
constexpr DWORD ScreenTimeoutMs = 10000;
// The folder list's top edge on each screen: the completion screen moves it
// below the window.
constexpr int ListTopOnSelectionScreen = 232;
constexpr int ListTopOnCompletionScreen = 1000;

constexpr POINT BeginButton = {400, 280};
constexpr POINT ExitButton = {460, 280};
constexpr POINT FinishButton = {460, 280};
constexpr POINT ComponentBox = {295, 50};
constexpr POINT WebLink = {320, 26};
constexpr POINT CornerArea = {10, 10};

// Client rectangles of the installer window (right and bottom exclusive).
constexpr RECT BeginButtonArea = {375, 271, 435, 290};
// The finish face; on the selection screen the exit face lies within it.
constexpr RECT FinishButtonArea = {435, 271, 495, 290};
constexpr RECT CompletionTextArea = {274, 100, 480, 150};
// The status rectangle ends one row below the client area; only its visible rows.
constexpr RECT StatusLine = {20, 273, 355, 292};
constexpr int BackgroundBitmapId = 222;

// Polls until the condition holds or the time is up.
inline bool WaitUntil(DWORD timeoutMs, const std::function<bool()>& condition)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

struct WindowSearch {
    DWORD processId;
    const char* className;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window))
        return TRUE;
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (!search->className || lstrcmpA(name, search->className) == 0)
        search->found.push_back(window);
    return TRUE;
}

// The visible top-level windows of a process, optionally only those of a class.
inline std::vector<HWND> TopLevelWindows(DWORD processId, const char* className = nullptr)
{
    WindowSearch search = {processId, className, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::string WindowText(HWND window)
{
    char text[2048] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The installer's main window once it is shown and painted, or null after
// the timeout (titled `title`, or the default maker's English title).
// Painted matters: the web link learns its width when it is first drawn, so
// a click that comes before that misses it.
inline HWND WaitForInstallerWindow(DWORD processId, DWORD timeoutMs = 15000, const std::wstring& title = L"")
{
    HWND found = nullptr;
    WaitUntil(timeoutMs, [&] {
        for (HWND window : TopLevelWindows(processId)) {
            wchar_t text[512] = L"";
            GetWindowTextW(window, text, 512);
            const bool titled = title.empty() ? WindowText(window) == WindowTitle : title == text;
            if (titled && !GetUpdateRect(window, nullptr, FALSE))
                found = window;
        }
        return found != nullptr;
    });
    return found;
}

// Another process's combo box answers the ANSI messages with UTF-16 text, so
// the entries are read with the wide messages and converted.
inline std::vector<std::string> ComboEntries(HWND combo)
{
    std::vector<std::string> entries;
    LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        if (length < 0)
            length = 0;
        std::vector<wchar_t> wide(length * 2 + 64, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide.data()));
        std::vector<char> narrow(wide.size() * 2 + 16, '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                            nullptr);
        entries.push_back(narrow.data());
    }
    return entries;
}

// The entries as the list holds them, in UTF-16.
inline std::vector<std::wstring> ComboEntriesWide(HWND combo)
{
    std::vector<std::wstring> entries;
    LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        if (length < 0)
            length = 0;
        // Canaries behind the text show an overrun or a missing terminator.
        std::vector<wchar_t> text(length + 64, static_cast<wchar_t>(0xCCCC));
        LRESULT copied = SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        if (copied < 0 || copied > length || text[copied] != L'\0')
            entries.push_back(L"<unreadable entry>");
        else
            entries.emplace_back(text.data(), copied);
    }
    return entries;
}

inline int ComboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// A child window's rectangle in its parent's client coordinates.
inline RECT ClientRectOf(HWND parent, HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline SIZE ClientSize(HWND window)
{
    RECT r = {};
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

inline void MoveMouseTo(HWND window, POINT at) { PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y)); }

// A left click at a client position: press and release, both posted, so they
// arrive in order ahead of any real mouse input.
inline void ClickAt(HWND window, POINT at)
{
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// Holds another process's thread while it lives, so that several posted
// messages are all queued before the thread handles the first of them: what
// a handler posts in turn then arrives after all of them.
class PausedThread {
public:
    explicit PausedThread(HANDLE thread) : thread_(thread), paused_(SuspendThread(thread) != static_cast<DWORD>(-1)) {}
    ~PausedThread()
    {
        if (paused_)
            ResumeThread(thread_);
    }
    PausedThread(const PausedThread&) = delete;
    PausedThread& operator=(const PausedThread&) = delete;

    bool paused() const { return paused_; }

private:
    HANDLE thread_;
    bool paused_;
};

// A copy of some bytes inside another process, freed again at the end. For
// messages whose parameter points to data that the receiving window reads in
// its own process: nothing copies such data across processes.
class RemoteCopy {
public:
    RemoteCopy(HANDLE process, const void* data, size_t size) : process_(process)
    {
        address_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        SIZE_T written = 0;
        if (address_ && (!WriteProcessMemory(process, address_, data, size, &written) || written != size)) {
            VirtualFreeEx(process, address_, 0, MEM_RELEASE);
            address_ = nullptr;
        }
    }
    ~RemoteCopy()
    {
        if (address_)
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteCopy(const RemoteCopy&) = delete;
    RemoteCopy& operator=(const RemoteCopy&) = delete;

    bool copied() const { return address_ != nullptr; }
    LPARAM address() const { return reinterpret_cast<LPARAM>(address_); }
    bool Write(const void* data, size_t size)
    {
        SIZE_T done = 0;
        return address_ && WriteProcessMemory(process_, address_, data, size, &done) && done == size;
    }
    bool Read(void* data, size_t size) const
    {
        SIZE_T done = 0;
        return address_ && ReadProcessMemory(process_, address_, data, size, &done) && done == size;
    }

private:
    HANDLE process_;
    void* address_ = nullptr;
};

// Selects, in another process's folder browser, the item right below the
// tree's root (the desktop) whose text is `name`, as a user's click would;
// OK then chooses that folder. The item texts are read through a TVITEMW and
// a text buffer placed in that process.
inline bool SelectDesktopItemInBrowser(HANDLE process, HWND browser, const std::wstring& name)
{
    HWND tree = FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr);
    if (!tree)
        return false;
    auto next = [&](WPARAM how, HTREEITEM from) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
    };
    HTREEITEM root = next(TVGN_ROOT, nullptr);
    if (!root)
        return false;
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    struct ItemText {
        TVITEMW item;
        wchar_t text[400];
    };
    ItemText local = {};
    RemoteCopy remote(process, &local, sizeof local);
    if (!remote.copied())
        return false;
    for (HTREEITEM child = next(TVGN_CHILD, root); child; child = next(TVGN_NEXT, child)) {
        local = ItemText();
        local.item.mask = TVIF_TEXT | TVIF_HANDLE;
        local.item.hItem = child;
        local.item.pszText = reinterpret_cast<wchar_t*>(remote.address() + offsetof(ItemText, text));
        local.item.cchTextMax = 400;
        if (!remote.Write(&local, sizeof local))
            return false;
        SendMessageW(tree, TVM_GETITEMW, 0, remote.address());
        if (!remote.Read(&local, sizeof local))
            return false;
        local.text[399] = L'\0';
        if (name == local.text)
            return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child)) != 0;
    }
    return false;
}

// A new folder on the desktop (the folder browser's first level), removed
// with its contents at the end.
class DesktopFolder {
public:
    explicit DesktopFolder(const std::wstring& name) : name_(name)
    {
        wchar_t desktop[MAX_PATH] = L"";
        if (SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop) == S_OK) {
            path_ = std::wstring(desktop) + L"\\" + name;
            created_ = CreateDirectoryW(path_.c_str(), nullptr) != 0;
        }
        EXPECT_TRUE(created_) << tarn_test::Narrow(path_) << " error " << GetLastError();
    }
    ~DesktopFolder()
    {
        if (created_)
            tarn_test::TempDir::RemoveTree(path_);
    }
    DesktopFolder(const DesktopFolder&) = delete;
    DesktopFolder& operator=(const DesktopFolder&) = delete;

    const std::wstring& name() const { return name_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring name_;
    std::wstring path_;
    bool created_ = false;
};

// Screen pixels of a rectangle of the window's client area, 0x00RRGGBB each.
inline std::vector<DWORD> CapturePixels(HWND window, RECT clientRect)
{
    POINT origin = {clientRect.left, clientRect.top};
    ClientToScreen(window, &origin);
    int width = clientRect.right - clientRect.left;
    int height = clientRect.bottom - clientRect.top;
    std::vector<DWORD> pixels(width * height, 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    if (bits)
        memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    for (DWORD& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// Pixels of a rectangle of a bitmap carried by a program file (e.g. the
// background, 222), 0x00RRGGBB each, or empty if it cannot be read. Made as
// the installer makes it: the packed picture, else the bitmap resource.
inline std::vector<DWORD> CarriedBitmapPixels(const std::string& program, int bitmapId, RECT area)
{
    std::vector<DWORD> pixels;
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return pixels;
    HBITMAP bitmap = LoadPackedPicture(module, static_cast<WORD>(bitmapId));
    if (!bitmap)
        bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(bitmapId));
    BITMAP info = {};
    if (bitmap && GetObjectA(bitmap, sizeof info, &info) && area.right <= info.bmWidth &&
        area.bottom <= info.bmHeight) {
        std::vector<DWORD> whole(info.bmWidth * info.bmHeight, 0);
        BITMAPINFO request = {};
        request.bmiHeader.biSize = sizeof request.bmiHeader;
        request.bmiHeader.biWidth = info.bmWidth;
        request.bmiHeader.biHeight = -info.bmHeight;
        request.bmiHeader.biPlanes = 1;
        request.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        int rows = GetDIBits(screen, bitmap, 0, info.bmHeight, whole.data(), &request, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows == info.bmHeight)
            for (LONG y = area.top; y < area.bottom; ++y)
                for (LONG x = area.left; x < area.right; ++x)
                    pixels.push_back(whole[y * info.bmWidth + x] & 0xFFFFFF);
    }
    if (bitmap)
        DeleteObject(bitmap);
    FreeLibrary(module);
    return pixels;
}

// What a rectangle of the window shows when the installer draws `text` with
// its top-left corner at (x, y) over its carried background: the background's
// pixels with the text drawn on them here, in the installer's font of that
// height and in that colour (in the face and character set the installer
// takes for the text's language), 0x00RRGGBB each. Empty if the background
// cannot be read.
inline std::vector<DWORD> TextOverBackground(const std::string& program, RECT area, int x, int y,
                                             const std::wstring& text, int fontHeight, bool underline,
                                             COLORREF colour, const wchar_t* face = L"MS Sans Serif",
                                             BYTE charset = ANSI_CHARSET)
{
    std::vector<DWORD> pixels = CarriedBitmapPixels(program, BackgroundBitmapId, area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (pixels.size() != static_cast<size_t>(width) * height)
        return {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        DeleteDC(memory);
        return {};
    }
    memcpy(bits, pixels.data(), pixels.size() * sizeof(DWORD));
    HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
    LOGFONTW logFont = {};
    logFont.lfHeight = fontHeight;
    logFont.lfUnderline = underline;
    logFont.lfCharSet = charset;
    lstrcpynW(logFont.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ previousFont = SelectObject(memory, font);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, colour);
    TextOutW(memory, x - area.left, y - area.top, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
    memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    SelectObject(memory, previousFont);
    SelectObject(memory, previousBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(memory);
    for (DWORD& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// An English text of the program's own tables, without the terminating zero
// that the installer's texts carry, read as the installer reads it: a packed
// installer carries its tables packed.
inline std::wstring ProgramString(const std::string& program, UINT id)
{
    std::wstring text;
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return text;
    if (const wchar_t* found = TerminatedTableText(module, id, kReferenceLanguage))
        text = found;
    FreeLibrary(module);
    return text;
}

// The status line as the installer draws `text` there: the background with
// the text in white in the window's font (the stub carries the background
// unpacked, as the skin draws it), in screen pixels 0x00RRGGBB. Empty when
// the background cannot be read.
inline std::vector<DWORD> StatusLineShowing(const std::wstring& text)
{
    return TextOverBackground(tarn_test::SiblingProgram("installer-stub.exe"), StatusLine, StatusLine.left,
                              StatusLine.top, text, 13, false, RGB(255, 255, 255));
}

// Pixels dark enough to be black text, also where it is smoothed.
inline long DarkPixels(const std::vector<DWORD>& pixels)
{
    return static_cast<long>(std::count_if(pixels.begin(), pixels.end(), [](DWORD p) {
        return GetRValue(p) < 0x60 && GetGValue(p) < 0x60 && GetBValue(p) < 0x60;
    }));
}

inline long WhitePixels(const std::vector<DWORD>& pixels)
{
    return static_cast<long>(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu));
}

// Makes a program the handler of a web address scheme (e.g. "https") in the
// test bed's real registry, so that opening such an address from another
// process starts it, and puts the previous handler back at the end. Wine's
// HKEY_CLASSES_ROOT does not look at the user's own classes, so the machine's
// open command is the one replaced.
class UrlHandlerOverride {
public:
    UrlHandlerOverride(const char* scheme, const std::string& command)
        : key_(std::string(scheme) + "\\shell\\open\\command")
    {
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle_,
                            nullptr) != ERROR_SUCCESS) {
            handle_ = nullptr;
            return;
        }
        char previous[1024] = "";
        DWORD size = sizeof previous - 1;
        hadPrevious_ = RegQueryValueExA(handle_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(previous),
                                        &size) == ERROR_SUCCESS;
        previous_ = previous;
        installed_ = RegSetValueExA(handle_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
    }
    ~UrlHandlerOverride()
    {
        if (!handle_)
            return;
        if (hadPrevious_)
            RegSetValueExA(handle_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(previous_.c_str()),
                           static_cast<DWORD>(previous_.size() + 1));
        else
            RegDeleteValueA(handle_, nullptr);
        RegCloseKey(handle_);
    }
    UrlHandlerOverride(const UrlHandlerOverride&) = delete;
    UrlHandlerOverride& operator=(const UrlHandlerOverride&) = delete;

    bool installed() const { return installed_; }

private:
    std::string key_;
    HKEY handle_ = nullptr;
    bool hadPrevious_ = false;
    std::string previous_;
    bool installed_ = false;
};

// The bytes of a file carried by a program file under this resource name:
// its type-3000 resource, or the file as the installer's own code unpacks it
// from the packed payload (into a folder of its own).
inline bool CarriedPayload(const std::string& program, const char* resourceName, std::string* bytes)
{
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return false;
    bool found = false;
    if (HRSRC resource = FindResourceA(module, resourceName, MAKEINTRESOURCEA(3000))) {
        DWORD size = SizeofResource(module, resource);
        HGLOBAL loaded = LoadResource(module, resource);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (data && size) {
            bytes->assign(static_cast<const char*>(data), size);
            found = true;
        }
    } else {
        tarn_test::TempDir unpacked;
        const std::wstring folder = unpacked.wslash();
        InstallOutcome outcome = {};
        PayloadRun run = {folder.c_str(), &outcome, nullptr, 0};
        std::wstring name = tarn_test::Widen(resourceName);
        PayloadFileName(&name[0]);
        name.resize(lstrlenW(name.c_str()));
        found = InstallPackedPayload(module, &run, 0) && outcome.file.systemError == 0 &&
                tarn_test::TempDir::ReadFile(unpacked / name, bytes);
    }
    FreeLibrary(module);
    return found;
}

// Ends a window run that a test left open, as a user would: CANCEL, then a
// bounded wait; a run that does not end is killed with its child object.
template <class Child>
void CancelLeftoverRun(Child& installer, HWND window)
{
    if (!window || !installer.Running())
        return;
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    DWORD code = 0;
    installer.Wait(ExitTimeoutMs, &code);
}

// A child started with a UTF-16 command line (the folder names are not all in
// the ANSI code page), optionally with the limited token that Windows gives a
// standard user, or one that another program started; killed if it outlives
// its test.
class WideChild {
public:
    WideChild() = default;
    WideChild(const WideChild&) = delete;
    WideChild& operator=(const WideChild&) = delete;
    ~WideChild()
    {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
                TerminateProcess(process_, 0xDEAD);
            CloseHandle(process_);
        }
    }

    bool Start(const std::wstring& commandLine, bool limitedToken = false)
    {
        std::wstring line = commandLine;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        BOOL ok = FALSE;
        if (limitedToken) {
            HANDLE limited = tarn_test::LimitedUserToken();
            if (!limited)
                return false;
            ok = CreateProcessAsUserW(limited, nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                      &pi);
            CloseHandle(limited);
        } else {
            ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        }
        if (!ok)
            return false;
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        id_ = pi.dwProcessId;
        return true;
    }

    // Takes over a process that another program started.
    bool Attach(DWORD id)
    {
        process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
        id_ = id;
        return process_ != nullptr;
    }

    // Waits, and watches that no window of the child ever becomes visible.
    bool Wait(DWORD timeoutMs, DWORD* exitCode)
    {
        DWORD start = GetTickCount();
        while (WaitForSingleObject(process_, 20) == WAIT_TIMEOUT) {
            if (!TopLevelWindows(id_).empty())
                showedWindow_ = true;
            if (GetTickCount() - start >= timeoutMs) {
                TerminateProcess(process_, 0xDEAD);
                WaitForSingleObject(process_, 5000);
                return false;
            }
        }
        return GetExitCodeProcess(process_, exitCode) != FALSE;
    }

    // The same, the exit code as the result: 0xDEAD when it had to be killed.
    DWORD Wait(DWORD timeoutMs)
    {
        DWORD code = 0xDEAD;
        return Wait(timeoutMs, &code) ? code : 0xDEAD;
    }

    bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    DWORD id() const { return id_; }
    HANDLE handle() const { return process_; }
    bool showedWindow() const { return showedWindow_; }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    bool showedWindow_ = false;
};

// The machine type of the test bed's Windows, by another call than the
// installer's: x64 in a 64-bit prefix, x86 in a 32-bit one.
inline WORD ThisWindowsMachine()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
}

// The build of the demo plug-in for x86 or x64, as the build made it.
inline std::string DemoBuild(WORD machine)
{
    std::string bytes;
    tarn_test::TempDir::ReadFile(tarn_test::SiblingProgram(machine == IMAGE_FILE_MACHINE_AMD64
                                                               ? "x64\\SwirlenGlimoraDemo.8bf"
                                                               : "SwirlenGlimoraDemo.8bf"),
                                 &bytes);
    return bytes;
}

// What the status line says for a folder whose editor gets no other evidence
// than the machine type of the test bed's Windows, from an installer that
// carries the demo plug-in for x86 and x64.
inline std::wstring StatusForThisWindows()
{
    return ThisWindowsMachine() == IMAGE_FILE_MACHINE_AMD64 ? L"64-bit editor: the 64-bit plug-in will be installed"
                                                            : L"32-bit editor: the 32-bit plug-in will be installed";
}

// The program's bytes with one byte flipped in its resource `id` of `type`:
// the byte at the offset that `where` gives for the resource's bytes, or
// empty when the resource is missing or `where` finds no place (npos).
inline std::string FlipResourceByte(const std::wstring& program, WORD type, WORD id,
                                    const std::function<size_t(const char* resource, DWORD size)>& where)
{
    std::string bytes;
    if (!tarn_test::TempDir::ReadFile(program, &bytes))
        return {};
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return {};
    size_t at = 0;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    const size_t offset = data ? where(data, SizeofResource(module, resource)) : std::string::npos;
    if (offset != std::string::npos) {
        // Loaded as data, the module is its file as it lies on disk.
        const char* file = reinterpret_cast<const char*>(reinterpret_cast<ULONG_PTR>(module) & ~ULONG_PTR(3));
        at = static_cast<size_t>(data - file) + offset;
        if (at >= bytes.size() || bytes[at] != data[offset])
            at = 0;
    }
    FreeLibrary(module);
    if (at == 0)
        return {};
    bytes[at] ^= 0x10;
    return bytes;
}

// The installer's bytes with one byte flipped in the middle of the first
// packed block's data, or empty when it carries no packed files.
inline std::string DamagedInstallerBytes(const std::wstring& program)
{
    return FlipResourceByte(program, kPackedPayloadResourceType, kPackedPayloadResourceId,
                            [](const char* packed, DWORD size) {
                                if (size < kPackedHeaderSize + kPackedBlockSize)
                                    return std::string::npos;
                                uint32_t dataOffset = 0, packedSize = 0;
                                memcpy(&dataOffset, packed + kPackedHeaderSize + 8, 4);
                                memcpy(&packedSize, packed + kPackedHeaderSize + 12, 4);
                                return static_cast<size_t>(dataOffset) + packedSize / 2;
                            });
}

// The program's bytes with one byte flipped in the middle of its packed
// texts (past their header), or empty when it has none.
inline std::string DamagedTextsBytes(const std::wstring& program)
{
    return FlipResourceByte(program, kPackedTextsResourceType, 1, [](const char*, DWORD size) {
        return size > kPackedTextsHeaderSize + 16 ? kPackedTextsHeaderSize + (size - kPackedTextsHeaderSize) / 2
                                                  : std::string::npos;
    });
}

// An installer made the old way: the stub with its files as type-3000
// resources, one uncompressed resource per file, under their resource names.
inline bool MakeOldFormatInstaller(const std::wstring& stub, const std::wstring& path,
                                   const std::vector<std::pair<std::wstring, std::string>>& files)
{
    if (!CopyFileW(stub.c_str(), path.c_str(), FALSE))
        return false;
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update)
        return false;
    bool ok = true;
    for (const auto& file : files)
        ok = ok && UpdateResourceW(update, MAKEINTRESOURCEW(3000), file.first.c_str(), 0,
                                   const_cast<char*>(file.second.data()), static_cast<DWORD>(file.second.size()));
    return EndUpdateResourceW(update, !ok) && ok;
}

// The shared TempDir's name holds no "tarn", so discovery offers it unchanged.
using ScratchFolder = tarn_test::TempDir;

// An installer packed as a maker packs theirs: a folder from packer new, the
// demo plug-in in files\ and its 64-bit build in files\x64\, and as its
// background a width x height picture of light squares (for the dark texts)
// over a dark bottom band (for the white status line). Written to `output`; false when a packer run failed.
inline bool PackWithLargeBackground(const ScratchFolder& scratch, const std::string& name, int width, int height,
                                    const std::string& output)
{
    auto packer = [](const std::string& arguments) {
        tarn_test::ChildProcess run;
        DWORD code = 0xCCCCCCCC;
        const bool ran = run.Start("\"" + tarn_test::SiblingProgram("packer.exe") + "\" " + arguments, true) &&
                         run.Wait(60000, &code);
        EXPECT_EQ(0u, code) << run.output();
        return ran && code == 0;
    };
    const std::string folder = scratch / name;
    // Both builds, as the demo installer has them: the folders of the tests
    // that use it get the build for this Windows.
    if (!packer("new \"" + folder + "\"") ||
        !CopyFileA(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf").c_str(),
                   (folder + "\\files\\SwirlenGlimoraDemo.8bf").c_str(), TRUE) ||
        !CreateDirectoryA((folder + "\\files\\x64").c_str(), nullptr) ||
        !CopyFileA(tarn_test::SiblingProgram("x64\\SwirlenGlimoraDemo.8bf").c_str(),
                   (folder + "\\files\\x64\\SwirlenGlimoraDemo.8bf").c_str(), TRUE))
        return false;
    const int stride = (width * 3 + 3) & ~3;
    std::string bmp(54 + static_cast<size_t>(stride) * height, '\0');
    auto put32 = [&](size_t at, DWORD v) { memcpy(&bmp[at], &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<DWORD>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<DWORD>(width));
    put32(22, static_cast<DWORD>(height));
    put32(26, 1 | 24 << 16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const DWORD p = y >= height - 23 ? 0x303848 : (x / 64 + y / 64) % 2 ? 0xF0F0E8 : 0xE4ECF4;
            char* at = &bmp[54 + static_cast<size_t>(height - 1 - y) * stride + 3 * x];
            at[0] = static_cast<char>(p);
            at[1] = static_cast<char>(p >> 8);
            at[2] = static_cast<char>(p >> 16);
        }
    scratch.WriteFile(name + "\\art\\background.bmp", bmp);
    return packer("\"" + tarn_test::SiblingProgram("installer-stub.exe") + "\" \"" + folder + "\" \"" + output + "\"");
}

// String values written to the test bed's real HKEY_CURRENT_USER under a key
// of this object's own, removed again at the end together with the parent
// keys that it had to create.
class RegistryFixture {
public:
    // parent: e.g. "Software\\Tarnwick"; the fixture's own key is a new sub-key of it.
    explicit RegistryFixture(const std::string& parent) : parent_(parent)
    {
        HKEY existing = nullptr;
        parentCreated_ = RegOpenKeyExA(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_READ, &existing) != ERROR_SUCCESS;
        if (existing)
            RegCloseKey(existing);
        static unsigned long counter = 0;
        char name[64];
        wsprintfA(name, "E2E-%lu-%lu-%lu", GetCurrentProcessId(), GetTickCount(), ++counter);
        key_ = parent + "\\" + name;
    }
    ~RegistryFixture()
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
        if (parentCreated_)
            DeleteEmptyKeys(parent_);
    }
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;

    void SetString(const char* valueName, const std::string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, valueName, 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(text.c_str()),
                                                static_cast<DWORD>(text.size() + 1)));
        RegCloseKey(key);
    }

    void SetString(const wchar_t* valueName, const std::wstring& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
    }

private:
    // Removes the key and then its parents for as long as they hold nothing.
    static void DeleteEmptyKeys(std::string path)
    {
        while (!path.empty()) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
                return;
            DWORD subKeys = 0, values = 0;
            LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                           nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(key);
            if (status != ERROR_SUCCESS || subKeys || values || RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str()))
                return;
            size_t cut = path.rfind('\\');
            if (cut == std::string::npos || path.compare(0, cut, "Software") == 0)
                return;
            path.resize(cut);
        }
    }

    std::string parent_;
    std::string key_;
    bool parentCreated_;
};

} // namespace installer_test
