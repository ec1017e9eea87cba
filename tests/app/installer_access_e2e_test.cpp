// The real installer.exe as people without a mouse, with a screen reader or
// on a high-DPI display use it: keys typed through the X server (xdotool,
// as a person types), the window read from this process through Active
// Accessibility, and the window at 150 % and 200 % (the test bed's
// LogPixels, which a DPI-aware program reads when it starts).
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "access_driver.h"
#include "translations/program_text_ids.h"
#include "installer_driver.h"

namespace {

using namespace installer_test;
using namespace access_test;
using tarn_test::ChildProcess;
using tarn_test::SiblingProgram;
using tarn_test::TempDir;

std::string InstallerPath() { return SiblingProgram("installer.exe"); }
std::string CorvanePath() { return SiblingProgram("corvane-installer.exe"); }

// The elements of the window's client area, as screen readers number them.
enum Element : long {
    Prompt = 1,
    FolderList,
    Component,
    WebLink,
    Install,
    Cancel,
    Finish,
    Completion,
    Status,
    ElementCount = Status,
};

// Client rectangles at 100 % (right and bottom exclusive).
constexpr RECT CheckBoxFrame = {290, 45, 303, 58};
constexpr RECT BeginFace = {377, 273, 435, 289};

class AccessEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void TearDown() override
    {
        if (hook_)
            UnhookWinEvent(hook_);
        CancelLeftoverRun(installer_, window_);
    }

    std::string AddEditorFolder(const char* name = "Editor\\Plug-Ins")
    {
        std::string folder = scratch_.MakeDir(name);
        registry_.SetString(name, folder);
        return folder + "\\Tarnwick\\";
    }

    void Launch(const std::string& program = InstallerPath(), const char* title = WindowTitle,
                const std::string& arguments = "")
    {
        title_ = title;
        ASSERT_TRUE(installer_.Start("\"" + program + "\"" + arguments)) << GetLastError();
        WaitUntil(StartTimeoutMs, [&] {
            for (HWND w : TopLevelWindows(installer_.id()))
                if (WindowText(w) == title && !GetUpdateRect(w, nullptr, FALSE))
                    window_ = w;
            return window_ != nullptr;
        });
        ASSERT_NE(nullptr, window_) << "no installer window";
        list_ = GetDlgItem(window_, FolderListId);
        events.clear();
        hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr, OnWinEvent, installer_.id(), 0,
                                WINEVENT_OUTOFCONTEXT);
        EXPECT_NE(nullptr, hook_);
    }

    bool Type(const std::string& keys) { return TypeKeys(title_, keys); }

    HWND KeyboardFocus()
    {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info);
        return info.hwndFocus;
    }

    bool WaitForCompletionScreen(int dpi = 96)
    {
        return WaitUntil(ScreenTimeoutMs,
                         [&] { return ClientRectOf(window_, list_).top == Scaled({0, 1000, 0, 0}, dpi).top; });
    }

    void ExpectExit()
    {
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code)) << "the installer did not end";
        EXPECT_EQ(0u, code);
    }

    void ExpectInstalled(const std::string& folder)
    {
        // These editors' folders say nothing of them: the build for this Windows.
        std::string installed;
        const std::string expected = DemoBuild(ThisWindowsMachine());
        ASSERT_FALSE(expected.empty());
        ASSERT_TRUE(TempDir::ReadFile(folder + PluginFileName, &installed)) << folder << PluginFileName;
        EXPECT_TRUE(expected == installed);
    }

    double MarkedShare(const RECT& area, int dot = 1) { return access_test::MarkedShare(window_, area, dot); }

    RECT ClientArea(const RECT& screen) { return access_test::ClientArea(window_, screen); }

    ScratchFolder scratch_;
    RegistryFixture registry_{"Software\\Tarnwick"};
    ChildProcess installer_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    std::string title_;
    HWINEVENTHOOK hook_ = nullptr;
};

// Tab moves through the list, the check box, the link, Install and Cancel
// and round again; Shift+Tab back. Each is marked with the dotted ring and
// shows its help text on the status line; the list keeps the focus while
// the keyboard moves through it. Space toggles the check box, Enter on it
// installs, Enter on the completion screen finishes.
TEST_F(AccessEndToEnd, AnInstallWithTheKeyboardAlone)
{
    const std::string target = AddEditorFolder();
    const std::string second = AddEditorFolder("Other Editor\\Plug-Ins");
    Launch();
    Reader reader(window_);
    ASSERT_TRUE(reader.ok());
    // Without a help text the status line says which build goes into the
    // chosen folder.
    const std::vector<DWORD> restingStatus = CapturePixels(window_, StatusLine);
    ASSERT_NE(CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, StatusLine), restingStatus)
        << "no build named on the status line";

    const struct {
        const char* keys;
        long focus;
        bool statusText;
    } steps[] = {
        {"Tab", FolderList, false}, {"Tab", Component, true},  {"Tab", WebLink, true},
        {"Tab", Install, true},     {"Tab", Cancel, true},     {"Tab", FolderList, false},
        {"shift+Tab", Cancel, true}, {"shift+Tab", Install, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.keys << " to element " << step.focus);
        ASSERT_TRUE(Type(step.keys));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Focus() == step.focus; }))
            << "focus on " << reader.Focus();
        EXPECT_TRUE(reader.Element(step.focus).state & STATE_SYSTEM_FOCUSED);
        EXPECT_EQ(step.focus == FolderList, KeyboardFocus() == list_);
        const RECT area = ClientArea(reader.Location(step.focus));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return MarkedShare(area) > 0.95; }))
            << "no focus mark around " << area.left << "," << area.top << " " << area.right << "," << area.bottom
            << ": " << MarkedShare(area);
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            return (CapturePixels(window_, StatusLine) != restingStatus) == step.statusText;
        })) << "the status line does not follow the focus";
    }

    // Arrows choose in the list, which keeps the focus.
    ASSERT_TRUE(Type("Tab Tab"));
    ASSERT_EQ(FolderList, reader.Focus());
    const int chosen = ComboSelection(list_);
    ASSERT_TRUE(Type(chosen == 0 ? "Down" : "Up"));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ComboSelection(list_) != chosen; }));
    EXPECT_EQ(list_, KeyboardFocus()) << "the list lost the focus to a choice made with the keyboard";
    ASSERT_TRUE(Type(chosen == 0 ? "Up" : "Down"));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ComboSelection(list_) == chosen; }));
    const std::string chosenFolder = ComboEntries(list_)[chosen];

    // Space on the check box: unticked, Install hidden; again: back.
    const std::vector<DWORD> hidden = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, BeginFace);
    ASSERT_TRUE(Type("Tab"));
    ASSERT_EQ(Component, reader.Focus());
    ASSERT_TRUE(Type("space"));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return !(reader.Element(Component).state & STATE_SYSTEM_CHECKED); }));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, BeginFace) == hidden; }));
    EXPECT_TRUE(reader.Element(Install).state & STATE_SYSTEM_INVISIBLE);
    ASSERT_TRUE(Type("space"));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (reader.Element(Component).state & STATE_SYSTEM_CHECKED) != 0; }));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, BeginFace) != hidden; }));

    // Enter on the check box is the window's Install.
    ASSERT_TRUE(Type("Return"));
    ASSERT_TRUE(WaitForCompletionScreen()) << "no completion screen";
    ExpectInstalled(chosenFolder);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Focus() == Finish; }));
    ASSERT_TRUE(Type("Return"));
    ExpectExit();
    EXPECT_FALSE(FileExists(lstrcmpiA(chosenFolder.c_str(), target.c_str()) == 0 ? second : target))
        << "installed twice";
}

// Escape is Cancel wherever the focus is; Enter and Space press the focused
// button or open the link; the list opens with F4 and Alt+Down, and Escape
// then only closes it.
TEST_F(AccessEndToEnd, KeysDoWhatTheyDoInAnyWindowsDialog)
{
    const std::string record = scratch_ / "opened.txt";
    UrlHandlerOverride handler("https", "\"" + SiblingProgram("tarn-url-recorder.exe") + "\" \"" + record +
                                            "\" \"%1\"");
    ASSERT_TRUE(handler.installed());
    const std::string target = AddEditorFolder();
    const struct {
        const char* name;
        const char* keys;
        bool ends;
        bool installs;
        bool opensPage;
    } cases[] = {
        {"Escape on the check box", "Tab Tab Escape", true, false, false},
        {"Enter on the focused Cancel", "shift+Tab Return", true, false, false},
        {"Space on Cancel", "shift+Tab space", true, false, false},
        {"Space on Install", "shift+Tab shift+Tab space", false, true, false},
        {"Enter on the link", "Tab Tab Tab Return", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir::RemoveTree(target);
        DeleteFileA(record.c_str());
        Launch();
        ASSERT_TRUE(Type(c.keys));
        if (c.ends) {
            ExpectExit();
        } else if (c.installs) {
            ASSERT_TRUE(WaitForCompletionScreen());
            ExpectInstalled(target);
        } else {
            EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return FileExists(record); })) << "no page opened";
            EXPECT_TRUE(installer_.Running());
        }
        EXPECT_EQ(c.installs, FileExists(target)) << "written or not as it should be";
        if (installer_.Running()) {
            PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
            ExpectExit();
        }
        window_ = nullptr;
    }

    Launch();
    for (const char* opener : {"F4", "alt+Down"}) {
        SCOPED_TRACE(opener);
        ASSERT_TRUE(Type(std::string("Tab ") + opener));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return SendMessageW(list_, CB_GETDROPPEDSTATE, 0, 0) != 0; }))
            << "the list did not open";
        ASSERT_TRUE(Type("Escape"));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return SendMessageW(list_, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
        EXPECT_TRUE(installer_.Running()) << "Escape in the open list ended the installer";
        ASSERT_TRUE(Type("shift+Tab"));
    }
    EXPECT_FALSE(FileExists(target));
}

// A screen reader's view: every element with its name (the window's own
// texts, the maker's where the maker wrote them), role, state and default
// action, before and after a click, and the default actions at work.
TEST_F(AccessEndToEnd, AScreenReaderNamesEveryElementAndItsState)
{
    const struct {
        const char* name;
        std::string program;
        const char* makerKey; // where the maker's earlier installations are recorded
        const char* title;
        const wchar_t* prompt;
        const wchar_t* caption;
        const wchar_t* link;
        const wchar_t* page;
        const wchar_t* completion;
        SIZE window;        // the background's size, which places the buttons
        POINT completionAt; // where the maker placed the completion lines
    } makers[] = {
        {"default", InstallerPath(), "Software\\Tarnwick", WindowTitle, L"Select folder where setup will install files:",
         L"Swirlen Glimora demo", L"www.tarnwick-plugins.example",
         L"https://www.tarnwick-plugins.example/help/install.html",
         L"Installation completed. Please restart your image editor to activate the plug-ins installed.", {500, 292}, {274, 100}},
        {"Corvane", CorvanePath(), "Software\\Corvane Studio", "Corvane Studio : Setup", L"Install Lumetric Haze into this plug-ins folder:",
         L"Lumetric Haze", L"corvane.example", L"https://corvane-studio.example/support/setup.html",
         L"Lumetric Haze is installed. Start your image editor again to use the filter.", {420, 250}, {40, 96}},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.name);
        RegistryFixture editor(m.makerKey);
        editor.SetString("PluginFolder", scratch_.MakeDir(std::string(m.name) + " Editor"));
        Launch(m.program, m.title);
        Reader reader(window_);
        ASSERT_TRUE(reader.ok());
        long count = 0;
        ASSERT_EQ(S_OK, reader->get_accChildCount(&count));
        ASSERT_EQ(ElementCount, count);
        const Read self = reader.Element(CHILDID_SELF);
        EXPECT_EQ(Wide(m.title), self.name);
        EXPECT_EQ(ROLE_SYSTEM_CLIENT, self.role);

        const long visible = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE;
        const struct {
            long element;
            std::wstring name;
            long role;
            long set;    // state flags that must be set
            long clear;  // and those that must not
            std::wstring value;
            std::wstring action;
        } selection[] = {
            {Prompt, m.prompt, ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, visible, L"", L""},
            {FolderList, m.prompt, ROLE_SYSTEM_COMBOBOX, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_COLLAPSED,
             visible | STATE_SYSTEM_EXPANDED, tarn_test::Widen(ComboEntries(list_)[0]), L"Open"},
            {Component, m.caption, ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED, visible, L"",
             L"Uncheck"},
            {WebLink, m.link, ROLE_SYSTEM_LINK, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED,
             visible | STATE_SYSTEM_TRAVERSED, m.page, L"Jump"},
            {Install, L"Install", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_DEFAULT, visible, L"",
             L"Press"},
            {Cancel, L"Cancel", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, visible | STATE_SYSTEM_DEFAULT, L"",
             L"Press"},
            {Finish, L"Finish", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE, 0, L"",
             L"Press"},
            {Completion, m.completion, ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_INVISIBLE, 0, L"", L""},
            {Status, StatusForThisWindows(), ROLE_SYSTEM_STATUSBAR, STATE_SYSTEM_READONLY, STATE_SYSTEM_INVISIBLE,
             L"", L""},
        };
        for (const auto& e : selection) {
            SCOPED_TRACE(testing::Message() << "element " << e.element);
            const Read r = reader.Element(e.element);
            EXPECT_EQ(e.name, r.name);
            EXPECT_EQ(e.role, r.role);
            EXPECT_EQ(e.set, r.state & e.set) << std::hex << r.state;
            EXPECT_EQ(0, r.state & e.clear) << std::hex << r.state;
            EXPECT_EQ(e.value, r.value);
            EXPECT_EQ(e.action, r.action);
        }
        // Where the elements are, in screen coordinates, and what is where.
        POINT origin = {0, 0};
        ClientToScreen(window_, &origin);
        const LONG w = m.window.cx, h = m.window.cy;
        EXPECT_EQ(m.window.cx, ClientSize(window_).cx);
        EXPECT_EQ(m.window.cy, ClientSize(window_).cy);
        const RECT install = reader.Location(Install);
        EXPECT_EQ((std::vector<LONG>{w - 125 + origin.x, h - 21 + origin.y, w - 64 + origin.x, h - 1 + origin.y}),
                  (std::vector<LONG>{install.left, install.top, install.right, install.bottom}));
        VARIANT hit;
        VariantInit(&hit);
        const POINT on = Centre(install);
        ASSERT_EQ(S_OK, reader->accHitTest(on.x, on.y, &hit));
        EXPECT_EQ(Install, hit.lVal);
        ASSERT_EQ(S_OK, reader->accHitTest(origin.x + 100, origin.y + 150, &hit));
        EXPECT_EQ(CHILDID_SELF, hit.lVal) << "the background is the window's own";
        // The status line reads what it shows.
        MoveMouseTo(window_, {w - 40, h - 12});
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Element(Status).name == L"Click to exit"; }));

        // A click on the check box: unchecked, Install gone, announced.
        ClickAt(window_, {295, 50});
        EXPECT_TRUE(WaitPumping(ScreenTimeoutMs, [&] { return !(reader.Element(Component).state & STATE_SYSTEM_CHECKED); }));
        EXPECT_EQ(L"Check", reader.Element(Component).action);
        EXPECT_TRUE(reader.Element(Install).state & STATE_SYSTEM_INVISIBLE);
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, reader.Act(Install)) << "a hidden button cannot be pressed";
        EXPECT_TRUE(WaitPumping(ScreenTimeoutMs, [&] {
            return Raised(EVENT_OBJECT_STATECHANGE, Component) && Raised(EVENT_OBJECT_HIDE, Install);
        }));
        // Its default action ticks it again.
        EXPECT_EQ(S_OK, reader.Act(Component));
        EXPECT_TRUE(WaitPumping(ScreenTimeoutMs, [&] { return (reader.Element(Component).state & STATE_SYSTEM_CHECKED) != 0; }));
        EXPECT_TRUE(WaitPumping(ScreenTimeoutMs, [&] { return Raised(EVENT_OBJECT_SHOW, Install); }));
        EXPECT_FALSE(reader.Element(Install).state & STATE_SYSTEM_INVISIBLE);

        // The list opens and closes through its default action.
        EXPECT_EQ(S_OK, reader.Act(FolderList));
        EXPECT_TRUE(reader.Element(FolderList).state & STATE_SYSTEM_EXPANDED);
        EXPECT_EQ(L"Close", reader.Element(FolderList).action);
        EXPECT_EQ(S_OK, reader.Act(FolderList));
        EXPECT_TRUE(reader.Element(FolderList).state & STATE_SYSTEM_COLLAPSED);

        // A reader moves the focus: marked, and announced.
        EXPECT_EQ(S_OK, reader->accSelect(SELFLAG_TAKEFOCUS, Reader::Child(Cancel)));
        EXPECT_EQ(Cancel, reader.Focus());
        EXPECT_TRUE(reader.Element(Cancel).state & STATE_SYSTEM_FOCUSED);
        EXPECT_TRUE(WaitPumping(ScreenTimeoutMs, [&] { return Raised(EVENT_OBJECT_FOCUS, Cancel); }));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return MarkedShare(ClientArea(reader.Location(Cancel))) > 0.95; }));
        EXPECT_EQ(S_FALSE, reader->accSelect(SELFLAG_TAKEFOCUS, Reader::Child(Prompt))) << "a text takes no focus";
        EXPECT_EQ(E_INVALIDARG, reader.Act(ElementCount + 1));

        // While the window is disabled, as while the elevated copy runs, a
        // reader's action is input like a click and is refused like one.
        EnableWindow(window_, FALSE);
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, reader.Act(Component));
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, reader.Act(Install));
        EnableWindow(window_, TRUE);
        EXPECT_TRUE(reader.Element(Component).state & STATE_SYSTEM_CHECKED) << "the check box changed";

        // Install through its default action; the completion screen reads
        // as the window now shows it, with Finish focused.
        EXPECT_EQ(S_OK, reader.Act(Install));
        ASSERT_TRUE(WaitForCompletionScreen()) << "no completion screen";
        EXPECT_TRUE(WaitPumping(ScreenTimeoutMs, [&] { return Raised(EVENT_OBJECT_FOCUS, Finish); }));
        const struct {
            long element;
            bool shown;
        } completion[] = {{Prompt, false}, {FolderList, false}, {Component, false}, {WebLink, true},
                          {Install, false}, {Cancel, false},    {Finish, true},     {Completion, true}};
        for (const auto& e : completion) {
            SCOPED_TRACE(testing::Message() << "completion screen, element " << e.element);
            EXPECT_EQ(!e.shown, (reader.Element(e.element).state & STATE_SYSTEM_INVISIBLE) != 0);
        }
        EXPECT_EQ(Finish, reader.Focus());
        EXPECT_TRUE(reader.Element(Finish).state & STATE_SYSTEM_DEFAULT);
        const RECT lines = reader.Location(Completion);
        EXPECT_EQ((std::vector<LONG>{origin.x + m.completionAt.x, origin.y + m.completionAt.y}),
                  (std::vector<LONG>{lines.left, lines.top}));
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, reader.Act(Cancel));
        EXPECT_EQ(S_OK, reader.Act(Finish));
        ExpectExit();
        UnhookWinEvent(hook_);
        hook_ = nullptr;
        window_ = nullptr;
    }
}

// High contrast switched on while the installer runs changes the system
// colours (Wine cannot switch the mode itself; the skin's colours in it are
// the skin test's): the window repaints itself whole, which the status line,
// kept only until the next full paint, shows.
TEST_F(AccessEndToEnd, AChangeOfTheSystemColoursRepaintsTheWindow)
{
    // The real pointer away from the window: a move it makes over the window
    // would take the posted one's help text back.
    SetCursorPos(0, 0);
    Launch();
    const std::vector<DWORD> blank = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, StatusLine);
    MoveMouseTo(window_, ExitButton);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, StatusLine) != blank; }));
    Sleep(300);
    ASSERT_NE(blank, CapturePixels(window_, StatusLine)) << "the status text went by itself";
    PostMessageA(window_, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, StatusLine) == blank; }))
        << "no repaint";
}

// The window drawn at 100 %, pixel by pixel, and the rectangles at 100 %
// where texts stand (they are drawn in fonts of the scaled height, not
// doubled).
struct Screen100 {
    std::vector<DWORD> pixels; // 500 x 292
    RECT list;
    DWORD At(int x, int y) const { return pixels[y * 500 + x]; }
};
const RECT TextAreas[] = {
    {298, 18, 494, 36},  // the link
    {308, 43, 494, 62},  // the check box's caption
    {18, 204, 494, 224}, // the prompt
    StatusLine,          // the build that goes into the chosen folder
};

bool InText(int x, int y, const RECT& list)
{
    for (const RECT& r : TextAreas)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return x >= list.left - 2 && x < list.right + 2 && y >= list.top - 2 && y < list.bottom + 2;
}

// Rows of the prompt's area that hold dark (text) pixels, at a scale.
int PromptTextRows(HWND window, int dpi)
{
    const RECT area = Scaled({20, 200, 300, 226}, dpi);
    const std::vector<DWORD> pixels = CapturePixels(window, area);
    const int width = area.right - area.left;
    int first = -1, last = -1;
    for (int y = 0; y < area.bottom - area.top; ++y)
        for (int x = 0; x < width; ++x)
            if (DarkPixels({pixels[y * width + x]}) == 1) {
                if (first < 0)
                    first = y;
                last = y;
            }
    return first < 0 ? 0 : last - first + 1;
}

class DpiEndToEnd : public AccessEndToEnd {
protected:
    // The client area once the paint has finished: the window counts as
    // painted as soon as its paint has begun, so the same pixels twice in a
    // row, 150 ms apart, with the begin button drawn.
    std::vector<DWORD> SettledPixels(const RECT& area)
    {
        std::vector<DWORD> last, now;
        const RECT face = Scaled(BeginFace, 96);
        const std::vector<DWORD> bare = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, face);
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            last = now;
            Sleep(150);
            now = CapturePixels(window_, area);
            return now == last && CapturePixels(window_, face) != bare;
        })) << "the window did not settle";
        return now;
    }
    // The selection screen at 100 %: the reference for the other scales.
    Screen100 At100()
    {
        Screen100 screen;
        LogPixels dpi(96);
        Launch();
        EXPECT_EQ(500, ClientSize(window_).cx);
        screen.pixels = SettledPixels({0, 0, 500, 292});
        screen.list = ClientRectOf(window_, list_);
        prompt100_ = PromptTextRows(window_, 96);
        PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
        ExpectExit();
        window_ = nullptr;
        return screen;
    }
    // Device pixels at 200 % that are not the 100 % pixel under them.
    long NotDoubled(const Screen100& at100)
    {
        const std::vector<DWORD> now = CapturePixels(window_, {0, 0, 1000, 584});
        const RECT list = ClientRectOf(window_, list_);
        long wrong = 0;
        for (int y = 0; y < 584; ++y)
            for (int x = 0; x < 1000; ++x) {
                if (InText(x / 2, y / 2, at100.list) ||
                    (x >= list.left - 4 && x < list.right + 4 && y >= list.top - 4 && y < list.bottom + 4))
                    continue;
                if (now[y * 1000 + x] != at100.At(x / 2, y / 2) && wrong++ == 0)
                    firstWrong_ = {x, y};
            }
        return wrong;
    }
    POINT firstWrong_ = {-1, -1}; // for the message
    int prompt100_ = 0;
};

TEST_F(DpiEndToEnd, At200PercentTheWindowIsTheArtDoubledPixelForPixelAndClicksLand)
{
    const std::string target = AddEditorFolder();
    const Screen100 at100 = At100();
    LogPixels dpi(192);
    Launch();
    EXPECT_EQ(1000, ClientSize(window_).cx);
    EXPECT_EQ(584, ClientSize(window_).cy);
    // Centred on the screen, though the dialog's template at 200 % is larger
    // than this 1024 x 768 screen.
    POINT origin = {0, 0};
    ClientToScreen(window_, &origin);
    EXPECT_NEAR(GetSystemMetrics(SM_CXSCREEN) / 2, origin.x + 500, 1);
    EXPECT_NEAR(GetSystemMetrics(SM_CYSCREEN) / 2, origin.y + 292, 1);
    RECT list = ClientRectOf(window_, list_);
    EXPECT_EQ(32, list.left);
    EXPECT_EQ(464, list.top);
    EXPECT_EQ(938, list.right - list.left);
    long wrong = -1;
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (wrong = NotDoubled(at100)) == 0; }))
        << wrong << " pixels are not those at 100 % doubled, the first at " << firstWrong_.x << "," << firstWrong_.y;
    EXPECT_NEAR(2 * prompt100_, PromptTextRows(window_, 192), 2) << "texts in fonts of twice the height";

    // The check box at twice its place: Install goes (the background
    // doubled shows), and comes back.
    const RECT begin = Scaled(BeginFace, 192);
    const std::vector<DWORD> background = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, {0, 0, 500, 292});
    ASSERT_EQ(500u * 292u, background.size());
    std::vector<DWORD> hidden;
    for (int y = begin.top; y < begin.bottom; ++y)
        for (int x = begin.left; x < begin.right; ++x)
            hidden.push_back(background[(y / 2) * 500 + x / 2]);
    const std::vector<DWORD> shown = CapturePixels(window_, begin);
    ASSERT_NE(hidden, shown);
    ClickAt(window_, Centre(Scaled(CheckBoxFrame, 192)));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, begin) == hidden; }))
        << "the click on the check box did not land";
    ClickAt(window_, Centre(Scaled(CheckBoxFrame, 192)));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, begin) == shown; }));
    ClickAt(window_, {800, 560});
    ASSERT_TRUE(WaitForCompletionScreen(192));
    ExpectInstalled(target);
    ClickAt(window_, {920, 560});
    ExpectExit();
}

TEST_F(DpiEndToEnd, At150PercentTheArtIsResampledSmoothlyAndClicksLand)
{
    const std::string target = AddEditorFolder();
    LogPixels dpi(144);
    Launch();
    EXPECT_EQ(750, ClientSize(window_).cx);
    EXPECT_EQ(438, ClientSize(window_).cy);
    const RECT list = ClientRectOf(window_, list_);
    EXPECT_EQ((std::vector<LONG>{24, 348, 728}), (std::vector<LONG>{list.left, list.top, list.right}));

    // The logo: every pixel between the pixels at 100 % around it, and
    // colours between theirs (a smooth scale, not the nearest pixel).
    const std::vector<DWORD> source = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, {0, 0, 500, 292});
    ASSERT_EQ(500u * 292u, source.size());
    const RECT logo = {30, 30, 405, 120};
    std::vector<DWORD> now;
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        now = CapturePixels(window_, logo);
        return now != std::vector<DWORD>(now.size(), now[0]);
    }));
    const std::set<DWORD> colours100(source.begin(), source.end());
    long outside = 0, between = 0;
    for (int y = logo.top; y < logo.bottom; ++y)
        for (int x = logo.left; x < logo.right; ++x) {
            const DWORD p = now[(y - logo.top) * (logo.right - logo.left) + (x - logo.left)];
            int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
            for (int sy = y * 2 / 3 - 1; sy <= y * 2 / 3 + 1; ++sy)
                for (int sx = x * 2 / 3 - 1; sx <= x * 2 / 3 + 1; ++sx)
                    for (int k = 0; k < 3; ++k) {
                        const int c = (source[sy * 500 + sx] >> (8 * k)) & 0xFF;
                        low[k] = std::min(low[k], c);
                        high[k] = std::max(high[k], c);
                    }
            for (int k = 0; k < 3; ++k) {
                const int c = (p >> (8 * k)) & 0xFF;
                outside += c < low[k] || c > high[k];
            }
            between += colours100.count(p) == 0;
        }
    EXPECT_EQ(0, outside) << "pixels unlike the art around them";
    EXPECT_GT(between, 1000) << "the art is not resampled smoothly";

    // Clicks land on the controls at their scaled places.
    Reader reader(window_);
    ASSERT_TRUE(reader.ok());
    const POINT box = Centre(Scaled(CheckBoxFrame, 144));
    ClickAt(window_, box);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return !(reader.Element(Component).state & STATE_SYSTEM_CHECKED); }));
    ClickAt(window_, box);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (reader.Element(Component).state & STATE_SYSTEM_CHECKED) != 0; }));
    const RECT install = ClientArea(reader.Location(Install));
    EXPECT_EQ((std::vector<LONG>{563, 407, 654, 437}),
              (std::vector<LONG>{install.left, install.top, install.right, install.bottom}));
    ClickAt(window_, {600, 420});
    ASSERT_TRUE(WaitForCompletionScreen(144));
    ExpectInstalled(target);
    ClickAt(window_, {690, 420});
    ExpectExit();
}

// The first dialog-class window of the installer other than its own.
HWND OtherDialog(DWORD processId, HWND own)
{
    for (HWND w : TopLevelWindows(processId, "#32770"))
        if (w != own)
            return w;
    return nullptr;
}

// The list's selection field, the folder browser and a message box are drawn
// by the system at the process's DPI: at 200 % twice as high as at 100 %.
TEST_F(DpiEndToEnd, TheListTheFolderBrowserAndMessageBoxesFollowTheScale)
{
    AddEditorFolder();
    const std::string missingParent = scratch_ / "Missing\\Tarnwick\\";
    std::map<int, std::vector<int>> heights; // by DPI: list field, browser's OK, message box's OK
    for (int scale : {96, 192}) {
        SCOPED_TRACE(scale);
        LogPixels dpi(scale);
        Launch();
        std::vector<int>& h = heights[scale];
        h.push_back(static_cast<int>(SendMessageW(list_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)));

        const int last = static_cast<int>(SendMessageW(list_, CB_GETCOUNT, 0, 0)) - 1;
        SendMessageW(list_, CB_SETCURSEL, last, 0);
        PostMessageA(window_, WM_COMMAND, MAKEWPARAM(FolderListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list_));
        HWND browser = nullptr;
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (browser = OtherDialog(installer_.id(), window_)) != nullptr; }))
            << "no folder browser";
        RECT ok = {};
        GetWindowRect(GetDlgItem(browser, IDOK), &ok);
        h.push_back(ok.bottom - ok.top);
        PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));

        const std::wstring wide(missingParent.begin(), missingParent.end());
        SendMessageW(list_, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        SendMessageW(list_, CB_SETCURSEL, 0, 0);
        PostMessageA(window_, WM_COMMAND, IDOK, 0);
        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (box = OtherDialog(installer_.id(), window_)) != nullptr; }))
            << "no message box";
        GetWindowRect(GetDlgItem(box, IDOK), &ok);
        h.push_back(ok.bottom - ok.top);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); }));
        PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
        ExpectExit();
        window_ = nullptr;
    }
    const char* const what[] = {"the list's field", "the folder browser's OK", "the message box's OK"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(what[i]);
        ASSERT_GT(heights[96][i], 5);
        const double ratio = static_cast<double>(heights[192][i]) / heights[96][i];
        // The list's field has a border of fixed width around the text.
        EXPECT_TRUE(ratio > (i == 0 ? 1.6 : 1.7) && ratio < 2.3) << heights[96][i] << " then " << heights[192][i];
    }
}

// Moved to a monitor of twice the DPI, the window is told so (WM_DPICHANGED)
// and becomes the window at 200 %: where the system suggests, twice the
// size, the art doubled, the list and clicks at their new places.
TEST_F(DpiEndToEnd, OnAMonitorOfTwiceTheDpiTheWindowRedrawsItselfDoubled)
{
    const std::string target = AddEditorFolder();
    Launch();
    Screen100 at100;
    at100.pixels = SettledPixels({0, 0, 500, 292});
    at100.list = ClientRectOf(window_, list_);
    ASSERT_EQ(500, ClientSize(window_).cx);
    const int field100 = static_cast<int>(SendMessageW(list_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));

    const RECT suggested = {10, 20, 1010, 604};
    RemoteCopy remote(installer_.handle(), &suggested, sizeof suggested);
    ASSERT_TRUE(remote.copied());
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window_, WM_DPICHANGED, MAKEWPARAM(192, 192), remote.address(), SMTO_NORMAL,
                                    ScreenTimeoutMs, &result));
    RECT placed = {};
    GetWindowRect(window_, &placed);
    EXPECT_EQ((std::vector<LONG>{10, 20, 1010, 604}), (std::vector<LONG>{placed.left, placed.top, placed.right, placed.bottom}));
    EXPECT_EQ(32, ClientRectOf(window_, list_).left);
    EXPECT_EQ(464, ClientRectOf(window_, list_).top);
    const int field200 = static_cast<int>(SendMessageW(list_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    // As at a start at 200 %: the field's border keeps its width.
    EXPECT_GT(field200 * 10, field100 * 16) << "the list's font did not follow: " << field100 << " then " << field200;
    long wrong = -1;
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (wrong = NotDoubled(at100)) == 0; }))
        << wrong << " pixels are not those at 100 % doubled, the first at " << firstWrong_.x << "," << firstWrong_.y;
    ClickAt(window_, {800, 560});
    ASSERT_TRUE(WaitForCompletionScreen(192));
    ExpectInstalled(target);
    ClickAt(window_, {920, 560});
    ExpectExit();
}

// At 150 % a 680 x 400 background makes a 1020 x 600 window, wider than
// the dialog template at that scale: the bottom row's buttons at its right
// end are drawn (Cancel shows its pressed look under the mouse and its
// normal one again) and Install installs.
TEST_F(DpiEndToEnd, AtAnyScaleTheButtonsOfAWideBackgroundAreDrawn)
{
    constexpr int W = 680, H = 400;
    const std::string made = scratch_ / "wide.exe";
    ASSERT_TRUE(PackWithLargeBackground(scratch_, "wide-maker", W, H, made));
    const std::string target = AddEditorFolder();
    LogPixels dpi(144);
    Launch(made);
    ASSERT_EQ(1020, ClientSize(window_).cx);
    ASSERT_EQ(600, ClientSize(window_).cy);
    // The right end of Cancel's face (58 x 19 at (W - 63, H - 21)).
    const LONG right = Scaled({W - 5, 0, 0, 0}, 144).left;
    const RECT end = {right - 20, Scaled({0, H - 21, 0, 0}, 144).top, right, Scaled({0, H - 2, 0, 0}, 144).top};
    const POINT cancel = Centre(Scaled({W - 63, H - 21, W - 5, H - 2}, 144));
    std::vector<DWORD> normal;
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        normal = CapturePixels(window_, end);
        Sleep(150);
        return CapturePixels(window_, end) == normal;
    }));
    PostMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cancel.x, cancel.y));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, end) != normal; }))
        << "Cancel is not drawn at the right end of the window";
    // Released away from it: no click, the normal look again.
    PostMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 300));
    PostMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, end) == normal; }));
    ASSERT_TRUE(installer_.Running());

    ClickAt(window_, Centre(Scaled({W - 125, H - 21, W - 65, H - 2}, 144)));
    ASSERT_TRUE(WaitForCompletionScreen(144));
    ExpectInstalled(target);
    ClickAt(window_, Centre(Scaled({W - 65, H - 21, W - 5, H - 2}, 144)));
    ExpectExit();
}

// A maker's begin button at twice the size (the example maker's
// art/2x/install.bmp) is what the window shows at 200 %, pixel for pixel,
// its white letting the background through; the pictures travel packed. The
// completion lines stand at the maker's place, doubled.
TEST_F(DpiEndToEnd, AMakersTwiceSizeArtIsDrawnAt200Percent)
{
    RegistryFixture editor("Software\\Corvane Studio");
    const std::string folder = scratch_.MakeDir("Corvane Editor");
    editor.SetString("PluginFolder", folder);
    LogPixels dpi(192);
    Launch(CorvanePath(), "Corvane Studio : Setup");
    // Corvane's own background, 420 x 250: the begin button at (295, 229).
    constexpr int W = 420, H = 250;
    ASSERT_EQ(2 * W, ClientSize(window_).cx);
    ASSERT_EQ(2 * H, ClientSize(window_).cy);
    const RECT twiceFace = {0, 0, 120, 38};
    const std::vector<DWORD> twice = CarriedBitmapPixels(CorvanePath(), 219 + 1000, twiceFace);
    ASSERT_EQ(120u * 38u, twice.size()) << "no twice-size begin button in the example maker's installer";
    const std::vector<DWORD> background = CarriedBitmapPixels(CorvanePath(), BackgroundBitmapId, {0, 0, W, H});
    const std::vector<DWORD> normal = CarriedBitmapPixels(CorvanePath(), 219, {0, 0, 60, 19});
    ASSERT_EQ(static_cast<size_t>(W * H), background.size());
    const POINT face = {2 * (W - 125), 2 * (H - 21)};
    std::vector<DWORD> expected, doubled;
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 120; ++x) {
            const DWORD under = background[((face.y + y) / 2) * W + (face.x + x) / 2];
            const DWORD p = twice[y * 120 + x];
            expected.push_back(p == 0xFFFFFF ? under : p);
            const DWORD q = normal[(y / 2) * 60 + x / 2];
            doubled.push_back(q == 0xFFFFFF ? under : q);
        }
    ASSERT_NE(expected, doubled) << "the twice-size picture must differ from the doubled one";
    std::vector<DWORD> shown;
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        shown = CapturePixels(window_, {face.x, face.y, face.x + 120, face.y + 38});
        return shown == expected;
    })) << (shown == doubled ? "the picture at 100 % doubled is shown" : "neither picture is shown");

    // Installed: the completion lines in the maker's colour at (40, 96)
    // doubled, none where the default maker has them.
    ClickAt(window_, {face.x + 60, face.y + 19});
    ASSERT_TRUE(WaitForCompletionScreen(192));
    const COLORREF completion = 0xD8EEEF; // #D8EEEF, as pixels read
    auto lettered = [&](const RECT& r) {
        const std::vector<DWORD> pixels = CapturePixels(window_, Scaled(r, 192));
        return std::count(pixels.begin(), pixels.end(), static_cast<DWORD>(completion));
    };
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return lettered({40, 96, 260, 144}) > 300; }))
        << "no completion lines at the maker's place: " << lettered({40, 96, 260, 144});
    EXPECT_EQ(0, lettered({274, 100, 410, 148})) << "completion lines at the default place";
    EXPECT_EQ(0, lettered({0, 0, 40, 250})) << "completion lines left of their place";
    Reader reader(window_);
    ASSERT_TRUE(reader.ok());
    const RECT place = ClientArea(reader.Location(Completion));
    EXPECT_EQ((std::vector<LONG>{80, 192}), (std::vector<LONG>{place.left, place.top}))
        << "a screen reader finds the lines elsewhere";
    ClickAt(window_, {2 * (W - 40), 2 * (H - 12)});
    ExpectExit();
}

// With no editor found the window asks for the plug-ins folder in the
// program's own words, in the maker's colours: a screen reader hears that
// question as the prompt's and the list's name, Install (here by keyboard)
// opens the folder browser, and once a folder is listed the maker's prompt
// is back for the reader too, announced.
TEST_F(AccessEndToEnd, WithoutEditorsAReaderHearsTheQuestionTheWindowShows)
{
    const struct {
        const char* name;
        std::string program;
        const char* title;
        const wchar_t* prompt;
        const char* installed; // a carried file
    } makers[] = {
        {"default", InstallerPath(), WindowTitle, L"Select folder where setup will install files:", PluginFileName},
        {"Corvane (its own colours)", CorvanePath(), "Corvane Studio : Setup",
         L"Install Lumetric Haze into this plug-ins folder:", "Lumetric Haze Readme.txt"},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.name);
        const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        DesktopFolder chosen(L"Reader plug-ins " + unique);
        Launch(m.program, m.title);
        ASSERT_EQ(1u, ComboEntries(list_).size()) << "an editor was found";
        Reader reader(window_);
        ASSERT_TRUE(reader.ok());
        const std::wstring question = ProgramString(m.program, IDS_PROMPT_NO_EDITOR);
        ASSERT_NE(std::wstring::npos, question.find(L"No image editor")) << tarn_test::Narrow(question);
        EXPECT_EQ(question, reader.Element(Prompt).name);
        EXPECT_EQ(question, reader.Element(FolderList).name);

        // Install by keyboard: the browser opens; cancelled, the question stays.
        ASSERT_TRUE(Type("shift+Tab shift+Tab"));
        ASSERT_EQ(Install, reader.Focus());
        ASSERT_TRUE(Type("Return"));
        HWND browser = nullptr;
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (browser = OtherDialog(installer_.id(), window_)) != nullptr; }))
            << "Install opened no folder browser";
        PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
        EXPECT_EQ(question, reader.Element(Prompt).name);

        // A folder browsed to from the list: the maker's prompt again.
        events.clear();
        PostMessageA(window_, WM_COMMAND, MAKEWPARAM(FolderListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list_));
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return (browser = OtherDialog(installer_.id(), window_)) != nullptr; }))
            << "no folder browser";
        ASSERT_TRUE(SelectDesktopItemInBrowser(installer_.handle(), browser, chosen.name()));
        PostMessageA(browser, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
        ASSERT_EQ(2u, ComboEntries(list_).size());
        EXPECT_EQ(m.prompt, reader.Element(Prompt).name);
        EXPECT_EQ(m.prompt, reader.Element(FolderList).name);
        EXPECT_TRUE(WaitPumping(ScreenTimeoutMs, [&] {
            return Raised(EVENT_OBJECT_NAMECHANGE, Prompt) && Raised(EVENT_OBJECT_NAMECHANGE, FolderList);
        })) << "the new names were not announced";

        EXPECT_EQ(S_OK, reader.Act(Install));
        ASSERT_TRUE(WaitForCompletionScreen());
        EXPECT_TRUE(FileExists(tarn_test::Narrow(chosen.path()) + "\\" + m.installed));
        EXPECT_EQ(S_OK, reader.Act(Finish));
        ExpectExit();
        UnhookWinEvent(hook_);
        hook_ = nullptr;
        window_ = nullptr;
    }
}

// In the language chosen a screen reader hears the buttons' names and the
// default actions as that language's Windows names its own controls, the
// help texts in that language too, and the keys work as they do in English.
TEST_F(AccessEndToEnd, InGermanAReaderHearsGermanNamesAndTheKeysWork)
{
    const std::string target = AddEditorFolder();
    Launch(InstallerPath(), WindowTitle, " /LANG=de");
    Reader reader(window_);
    ASSERT_TRUE(reader.ok());
    const struct {
        long element;
        const wchar_t* name; // null: the maker's text, not the program's
        const wchar_t* action;
        const wchar_t* description;
    } cases[] = {
        {FolderList, nullptr, L"\u00D6ffnen", nullptr},
        {Component, nullptr, L"Deaktivieren", nullptr},
        {WebLink, nullptr, L"Springen", nullptr},
        {Install, L"Installieren", L"Dr\u00FCcken", L"Zum Starten der Installation klicken"},
        {Cancel, L"Abbrechen", L"Dr\u00FCcken", L"Zum Beenden klicken"},
        {Finish, L"Fertig stellen", L"Dr\u00FCcken", L"Zum Abschlie\u00DFen der Installation klicken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "element " << c.element);
        const Read r = reader.Element(c.element);
        if (c.name)
            EXPECT_EQ(std::wstring(c.name), r.name);
        EXPECT_EQ(std::wstring(c.action), r.action);
        if (c.description) {
            BSTR text = nullptr;
            reader->get_accDescription(Reader::Child(c.element), &text);
            EXPECT_EQ(std::wstring(c.description), Reader::Take(text));
        }
    }
    // Space on the focused Install installs, Enter on the completion screen
    // finishes.
    ASSERT_TRUE(Type("shift+Tab shift+Tab"));
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Focus() == Install; }));
    ASSERT_TRUE(Type("space"));
    ASSERT_TRUE(WaitForCompletionScreen()) << "no completion screen";
    ExpectInstalled(target);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return reader.Focus() == Finish; }));
    EXPECT_EQ(L"Fertig stellen", reader.Element(Finish).name);
    ASSERT_TRUE(Type("Return"));
    ExpectExit();
}

} // namespace
