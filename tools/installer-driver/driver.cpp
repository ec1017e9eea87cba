// installer-driver <command> [x y]
//   wait-window [ms]     waits for the installer window; prints its client
//                        rectangle on the screen as "WxH+X+Y"
//   list                 prints the folder list's entries, the selected one marked
//   drop-list            opens the folder list's drop-down part
//   move x y             mouse move to a client position
//   press x y            left button down at a client position
//   release x y          left button up at a client position
//   click x y            press and release
//   wait-completion [ms] waits until the completion screen is shown
// Exit code 0 on success, 1 when the window was not found or a wait ran out,
// 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FolderListId = 1033;

// The installer's window is the visible dialog with the folder list, whatever
// its title: the maker and the customer's language choose that.
BOOL CALLBACK FindInstaller(HWND window, LPARAM found)
{
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (IsWindowVisible(window) && lstrcmpA(name, "#32770") == 0 && GetDlgItem(window, FolderListId)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForWindow(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = nullptr;
        EnumWindows(FindInstaller, reinterpret_cast<LPARAM>(&window));
        if (window)
            return window;
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(50);
    }
}

// The folder list leaves the client area (y = 1000) on the completion screen.
bool CompletionShown(HWND window)
{
    RECT r;
    GetWindowRect(GetDlgItem(window, FolderListId), &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r.top >= 1000;
}

void PrintEntries(HWND window)
{
    HWND list = GetDlgItem(window, FolderListId);
    LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Another process's list answers in UTF-16 only.
        wchar_t wide[1024] = L"";
        if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) < 1000)
            SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
        char text[2048] = "";
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        std::printf("%s %s\n", i == selected ? "*" : " ", text);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char* command = argv[1];
    bool hasTimeout = !std::strcmp(command, "wait-window") || !std::strcmp(command, "wait-completion");
    DWORD timeout = hasTimeout && argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
    HWND window = WaitForWindow(hasTimeout ? timeout : 2000);
    if (!window) {
        std::fprintf(stderr, "installer-driver: no installer window\n");
        return 1;
    }

    if (!std::strcmp(command, "wait-window")) {
        RECT client;
        GetClientRect(window, &client);
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        std::printf("%ldx%ld+%ld+%ld\n", client.right, client.bottom, origin.x, origin.y);
        return 0;
    }
    if (!std::strcmp(command, "list")) {
        PrintEntries(window);
        return 0;
    }
    if (!std::strcmp(command, "drop-list")) {
        PostMessageA(GetDlgItem(window, FolderListId), CB_SHOWDROPDOWN, TRUE, 0);
        return 0;
    }
    if (!std::strcmp(command, "wait-completion")) {
        DWORD start = GetTickCount();
        while (!CompletionShown(window)) {
            if (GetTickCount() - start >= timeout)
                return 1;
            Sleep(50);
        }
        return 0;
    }
    if (argc < 4)
        return 2;
    LPARAM at = MAKELPARAM(std::atoi(argv[2]), std::atoi(argv[3]));
    if (!std::strcmp(command, "move"))
        PostMessageA(window, WM_MOUSEMOVE, 0, at);
    else if (!std::strcmp(command, "press"))
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    else if (!std::strcmp(command, "release"))
        PostMessageA(window, WM_LBUTTONUP, 0, at);
    else if (!std::strcmp(command, "click")) {
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(window, WM_LBUTTONUP, 0, at);
    } else
        return 2;
    return 0;
}
