#pragma once
// What the end-to-end tests of the skinned windows use to reach them as
// people without a mouse, with a screen reader or on a high-DPI display do:
// keys typed through the X server, the window read through Active
// Accessibility, the events it raises, the test bed's DPI and the keyboard
// focus mark read from the pixels.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "installer_driver.h"

namespace access_test {

using installer_test::CapturePixels;
using installer_test::ScreenTimeoutMs;
using installer_test::WaitUntil;

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline RECT Scaled(const RECT& r, int dpi)
{
    auto s = [dpi](LONG v) { return static_cast<LONG>((v * dpi + 48) / 96); };
    return {s(r.left), s(r.top), s(r.right), s(r.bottom)};
}

inline POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Waits like WaitUntil, but keeps this thread's messages flowing: the
// events of the installer's window arrive as messages.
inline bool WaitPumping(DWORD timeoutMs, const std::function<bool()>& condition)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

// Keys as a person types them: xdotool gives the installer's X window the
// input focus and sends the keys through the X server's test extension.
// Wine starts the Unix program but cannot wait for it, so it leaves a
// marker file when done.
inline bool TypeKeys(const std::string& title, const std::string& keys)
{
    static unsigned counter = 0;
    const std::string marker = "/tmp/tarn-keys-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++counter);
    std::string windowsMarker = "Z:" + marker;
    std::replace(windowsMarker.begin(), windowsMarker.end(), '/', '\\');
    const std::string script = "xdotool search --limit 1 --name '^" + title +
                               "$' windowfocus --sync key --delay 60 " + keys + "; touch " + marker;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    std::string line = "Z:\\bin\\sh -c \"" + script + "\"";
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "xdotool could not be started: error " << GetLastError();
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    const bool done = WaitUntil(ScreenTimeoutMs, [&] { return FileExists(windowsMarker); });
    DeleteFileA(windowsMarker.c_str());
    EXPECT_TRUE(done) << "xdotool did not finish: " << keys;
    // The keys are in the installer's queue; let it handle them.
    Sleep(300);
    return done;
}

inline std::wstring Wide(const char* text) { return tarn_test::Widen(text); }

// An element as the test reads it through Active Accessibility.
struct Read {
    std::wstring name;
    long role = -1;
    long state = -1;
    std::wstring value;
    std::wstring action;
};

class Reader {
public:
    explicit Reader(HWND window)
    {
        EXPECT_EQ(S_OK, AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                                   reinterpret_cast<void**>(&object_)));
    }
    ~Reader()
    {
        if (object_)
            object_->Release();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    IAccessible* operator->() const { return object_; }
    bool ok() const { return object_ != nullptr; }

    static VARIANT Child(long id)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    }
    static std::wstring Take(BSTR text)
    {
        std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
        SysFreeString(text);
        return out;
    }
    Read Element(long id) const
    {
        Read r;
        BSTR text = nullptr;
        object_->get_accName(Child(id), &text);
        r.name = Take(text);
        text = nullptr;
        object_->get_accValue(Child(id), &text);
        r.value = Take(text);
        text = nullptr;
        object_->get_accDefaultAction(Child(id), &text);
        r.action = Take(text);
        VARIANT v;
        VariantInit(&v);
        if (object_->get_accRole(Child(id), &v) == S_OK && v.vt == VT_I4)
            r.role = v.lVal;
        VariantInit(&v);
        if (object_->get_accState(Child(id), &v) == S_OK && v.vt == VT_I4)
            r.state = v.lVal;
        return r;
    }
    long Focus() const
    {
        VARIANT v;
        VariantInit(&v);
        object_->get_accFocus(&v);
        return v.vt == VT_I4 ? v.lVal : -1;
    }
    HRESULT Act(long id) const { return object_->accDoDefaultAction(Child(id)); }
    RECT Location(long id) const
    {
        long x = 0, y = 0, w = 0, h = 0;
        EXPECT_EQ(S_OK, object_->accLocation(&x, &y, &w, &h, Child(id)));
        return {x, y, x + w, y + h};
    }

private:
    IAccessible* object_ = nullptr;
};

// The events the installer's window raises, gathered by an out-of-context hook.
struct WindowEvent {
    DWORD event;
    long child;
};
inline std::vector<WindowEvent> events;
inline void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD)
{
    if (object == OBJID_CLIENT)
        events.push_back({event, child});
}
inline bool Raised(DWORD event, long child)
{
    for (const WindowEvent& e : events)
        if (e.event == event && e.child == child)
            return true;
    return false;
}

// HKCU\Control Panel\Desktop\LogPixels of the test bed, set for one test and
// put back afterwards (programs started meanwhile read it when they start).
class LogPixels {
public:
    explicit LogPixels(DWORD dpi)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr);
        DWORD size = sizeof saved_;
        had_ = RegQueryValueExA(key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&saved_), &size) ==
               ERROR_SUCCESS;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi));
    }
    ~LogPixels()
    {
        if (had_)
            RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_), sizeof saved_);
        else
            RegDeleteValueA(key_, "LogPixels");
        RegCloseKey(key_);
    }
    LogPixels(const LogPixels&) = delete;
    LogPixels& operator=(const LogPixels&) = delete;

private:
    HKEY key_ = nullptr;
    DWORD saved_ = 0;
    bool had_ = false;
};

// Of the ring one pixel (or dot pixels) outside a client rectangle of the
// window: how many pixels show the dotted mark (black and white, in turn).
inline double MarkedShare(HWND window, const RECT& area, int dot = 1)
{
    const RECT ring = {area.left - dot, area.top - dot, area.right + dot, area.bottom + dot};
    const std::vector<DWORD> pixels = CapturePixels(window, ring);
    const int width = ring.right - ring.left;
    int onRing = 0, marked = 0;
    for (int y = ring.top; y < ring.bottom; ++y)
        for (int x = ring.left; x < ring.right; ++x) {
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
                continue;
            const DWORD p = pixels[(y - ring.top) * width + (x - ring.left)];
            ++onRing;
            marked += p == ((x / dot + y / dot) % 2 ? 0xFFFFFFu : 0u);
        }
    return onRing ? static_cast<double>(marked) / onRing : 0;
}

// A rectangle in screen coordinates in the window's client coordinates.
inline RECT ClientArea(HWND window, const RECT& screen)
{
    RECT r = screen;
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace access_test
