/*
 * Gives each test its own registry by creating a key under the real HKEY_CURRENT_USER and pointing
 * this process's four predefined roots at sub-keys of it with RegOverridePredefKey. TearDown drops
 * the overrides before deleting that key, since until then HKEY_CURRENT_USER names the sandbox's
 * own HKCU sub-key. The static helpers write and read values through whichever root they are
 * given, in ANSI or UTF-16. NativeUserKeyPath turns a redirected HKCU path into the kernel name
 * that a RegistryLinks target needs. RegistryLinks and RealRegistryKeys stand apart from the
 * fixture: each records what it made and undoes it, newest first, in its destructor.
 */
#pragma once
// A private registry for one test: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_USERS and HKEY_CLASSES_ROOT of this process are redirected into
// sub-keys of a fresh key, which is deleted again at the end. Code under test
// uses the predefined keys as usual and never touches the real hives.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarn_test {

class RegistrySandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[96];
        // Process id joined with the tick count plus a counter raised on every SetUp, so two
        // fixtures in one tick still differ: process 4242 at tick 1000 first gets "...\4242-1001".
        // The longest name is 29 + 10 + 1 + 10 = 50 characters, inside the 96.
        wsprintfA(name, "Software\\TarnwickTestSandbox\\%lu-%lu", GetCurrentProcessId(), GetTickCount() + (++counter_));
        sandboxPath_ = name;
        // Created before any override, so this is the real HKEY_CURRENT_USER; sandbox_ stays open
        // as the parent of the four root keys.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &sandbox_, nullptr));
        // An ASSERT failure here ends SetUp only; TearDown still runs, clears every override and
        // deletes whatever key was made.
        for (const Root& root : roots()) {
            HKEY key = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(sandbox_, root.name, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                     nullptr, &key, nullptr));
            // The override holds for the whole process and keeps the key in use after the handle
            // is closed on the next line.
            ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(root.key, key));
            RegCloseKey(key);
        }
    }

    void TearDown() override
    {
        // Overrides go first: while they hold, HKEY_CURRENT_USER opens inside the sandbox and the
        // parent key below could not be found. A null key restores the real root, also for roots
        // SetUp never reached.
        for (const Root& root : roots())
            RegOverridePredefKey(root.key, nullptr);
        if (sandbox_) {
            RegCloseKey(sandbox_);
            sandbox_ = nullptr;
            HKEY parent = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TarnwickTestSandbox", 0, KEY_ALL_ACCESS, &parent) ==
                ERROR_SUCCESS) {
                // Only the last path component, such as "4242-1001", is deleted; the shared parent
                // key stays.
                RegDeleteTreeA(parent, sandboxPath_.substr(sandboxPath_.rfind('\\') + 1).c_str());
                RegCloseKey(parent);
            }
        }
    }

    // Writes a value, creating the key path below a (redirected) root.
    static void SetValue(HKEY root, const std::string& keyPath, const char* valueName, DWORD type,
                         const void* data, DWORD size)
    {
        HKEY key = nullptr;
        // An ASSERT in a void helper ends only the helper; the calling test goes on with the
        // failure recorded.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
            << keyPath;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE*>(data), size))
            << keyPath << " / " << (valueName ? valueName : "(default)");
        RegCloseKey(key);
    }

    static void SetString(HKEY root, const std::string& keyPath, const char* valueName, const std::string& text,
                          DWORD type = REG_SZ)
    {
        // The size counts the terminating zero: "abc" is stored as 4 bytes.
        SetValue(root, keyPath, valueName, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }

    static void CreateKey(HKEY root, const std::string& keyPath)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
            << keyPath;
        RegCloseKey(key);
    }

    // Reads a value back; returns false when the key or value is missing.
    static bool GetValue(HKEY root, const std::string& keyPath, const char* valueName, DWORD* type,
                         std::vector<unsigned char>* data)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // A first query without a buffer yields the size; the second fills a buffer of that size
        // and the resize keeps only the bytes it reported. A zero-length value passes a null
        // buffer and comes back as an empty vector.
        LONG rc = RegQueryValueExA(key, valueName, nullptr, type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            data->assign(size, 0);
            rc = RegQueryValueExA(key, valueName, nullptr, type, data->empty() ? nullptr : data->data(), &size);
            data->resize(size);
        }
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

    // The same in UTF-16, for keys, names and texts in any script.
    static void SetValue(HKEY root, const std::wstring& keyPath, const wchar_t* valueName, DWORD type,
                         const void* data, DWORD size, REGSAM view = 0)
    {
        HKEY key = nullptr;
        // view is or-ed into the access mask, so KEY_WOW64_32KEY or KEY_WOW64_64KEY selects that
        // registry view for the create; 0 keeps the process's own view.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                                 nullptr, &key, nullptr))
            << Utf8(keyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), size))
            << Utf8(keyPath) << " / " << (valueName ? Utf8(valueName) : "(default)");
        RegCloseKey(key);
    }

    static void SetString(HKEY root, const std::wstring& keyPath, const wchar_t* valueName, const std::wstring& text,
                          DWORD type = REG_SZ, REGSAM view = 0)
    {
        // The size is in bytes: "abc" plus its terminating zero is 8 bytes.
        SetValue(root, keyPath, valueName, type, text.c_str(),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), view);
    }

    static void CreateKey(HKEY root, const std::wstring& keyPath)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
            << Utf8(keyPath);
        RegCloseKey(key);
    }

    static bool GetValue(HKEY root, const std::wstring& keyPath, const wchar_t* valueName, DWORD* type,
                         std::vector<unsigned char>* data)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        LONG rc = RegQueryValueExW(key, valueName, nullptr, type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            data->assign(size, 0);
            rc = RegQueryValueExW(key, valueName, nullptr, type, data->empty() ? nullptr : data->data(), &size);
            data->resize(size);
        }
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

    // UTF-8 for messages.
    static std::string Utf8(const std::wstring& text)
    {
        // An empty string returns before any conversion; otherwise the first call measures and the
        // second converts, both with the explicit length, so no terminating zero lands in out.
        if (text.empty())
            return std::string();
        int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
        std::string out(size, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
        return out;
    }

    // The kernel's name of a key below the redirected HKEY_CURRENT_USER, the
    // form a registry link's target takes.
    std::wstring NativeUserKeyPath(const std::wstring& keyPath) const
    {
        // HKEY_CURRENT_USER is the kernel key \Registry\User\<SID>, and the sandbox's HKCU sub-key
        // lies below it at sandboxPath_: key path A\B becomes
        // \Registry\User\<SID>\Software\TarnwickTestSandbox\4242-1001\HKCU\A\B. The "HKCU" here
        // must match the name roots() gives that sub-key.
        std::wstring path = L"\\Registry\\User\\" + UserSid() + L"\\";
        // sandboxPath_ comes from wsprintfA with ASCII text and digits only, so widening each char
        // keeps it intact.
        for (char c : sandboxPath_)
            path += static_cast<wchar_t>(c);
        return path + L"\\HKCU\\" + keyPath;
    }

    static std::wstring UserSid()
    {
        std::wstring text;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return text;
        // 256 bytes hold a TOKEN_USER with its SID; when any step fails the text stays empty and
        // NativeUserKeyPath gets an empty component.
        unsigned char buffer[256];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
            wchar_t* sid = nullptr;
            if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
                text = sid;
                LocalFree(sid);
            }
        }
        CloseHandle(token);
        return text;
    }

    // The sandbox key itself (under the real HKEY_CURRENT_USER), for tests
    // that must look behind the redirection.
    HKEY sandbox() const { return sandbox_; }

private:
    struct Root {
        HKEY key;
        const char* name;
    };
    // SetUp and TearDown walk this same list, so a root added here is both redirected and
    // restored; each name is the sandbox sub-key that root points to.
    static std::vector<Root> roots()
    {
        return {{HKEY_CURRENT_USER, "HKCU"},
                {HKEY_LOCAL_MACHINE, "HKLM"},
                {HKEY_USERS, "HKU"},
                {HKEY_CLASSES_ROOT, "HKCR"}};
    }

    // Shared by every fixture in the process, so names made within the same tick still differ.
    inline static unsigned long counter_ = 0;
    HKEY sandbox_ = nullptr;
    std::string sandboxPath_;
};

// Registry link keys made by a test, removed again at its end. A link is
// removed through a handle to the link itself: a tree delete would follow it
// and empty its target instead.
class RegistryLinks {
public:
    RegistryLinks() = default;
    RegistryLinks(const RegistryLinks&) = delete;
    RegistryLinks& operator=(const RegistryLinks&) = delete;
    ~RegistryLinks()
    {
        using DeleteKey = LONG(WINAPI*)(HANDLE);
        // NtDeleteKey is looked up in ntdll at run time; when it is missing the check below fails
        // for each link.
        auto deleteKey = reinterpret_cast<DeleteKey>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
        // Newest first; REG_OPTION_OPEN_LINK opens the link key itself rather than its target,
        // with DELETE access for NtDeleteKey, whose success status is 0.
        for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
            HKEY link = nullptr;
            LONG rc = RegOpenKeyExW(it->root, it->path.c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_READ, &link);
            EXPECT_EQ(ERROR_SUCCESS, rc) << "reopening a link key to delete it";
            if (rc == ERROR_SUCCESS) {
                EXPECT_TRUE(deleteKey && deleteKey(link) == 0) << "deleting a link key";
                RegCloseKey(link);
            }
        }
    }

    // Makes `path` below `root` a link to the key whose kernel name is `target`.
    bool Create(HKEY root, const std::wstring& path, const std::wstring& target)
    {
        HKEY link = nullptr;
        // REG_OPTION_CREATE_LINK needs KEY_CREATE_LINK in the access mask; the new key has no
        // target until SymbolicLinkValue is set.
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK,
                            nullptr, &link, nullptr) != ERROR_SUCCESS)
            return false;
        // Recorded before the value is written, so the key is removed at the end even when setting
        // its target fails.
        links_.push_back({root, path});
        // The target's length without a terminating zero.
        const LONG rc = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                       reinterpret_cast<const BYTE*>(target.c_str()),
                                       static_cast<DWORD>(target.size() * sizeof(wchar_t)));
        RegCloseKey(link);
        return rc == ERROR_SUCCESS;
    }

private:
    struct Link {
        HKEY root;
        std::wstring path;
    };
    std::vector<Link> links_;
};

// Values written into the real registry (not a sandbox), in a chosen view of
// it; at the end every key this object had to create is deleted again, in
// the same view, and every value it wrote into an existing key is removed.
class RealRegistryKeys {
public:
    RealRegistryKeys() = default;
    RealRegistryKeys(const RealRegistryKeys&) = delete;
    RealRegistryKeys& operator=(const RealRegistryKeys&) = delete;
    ~RealRegistryKeys()
    {
        // Values go first, each removed in the view it was written in; a key that no longer opens
        // is skipped without a check.
        for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(it->root, it->path.c_str(), 0, KEY_SET_VALUE | it->view, &key) == ERROR_SUCCESS) {
                RegDeleteValueW(key, it->name.c_str());
                RegCloseKey(key);
            }
        }
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            // RegDeleteTreeW takes no view, so a nested key is deleted through its parent opened
            // in the recorded view; a top-level key, with no backslash, is deleted straight from
            // root.
            const size_t cut = it->path.rfind(L'\\');
            HKEY parent = nullptr;
            if (cut == std::wstring::npos) {
                EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(it->root, it->path.c_str()));
                continue;
            }
            const LONG rc = RegOpenKeyExW(it->root, it->path.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | it->view,
                                          &parent);
            EXPECT_EQ(ERROR_SUCCESS, rc) << "opening the parent of a key to delete";
            if (rc != ERROR_SUCCESS)
                continue;
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(parent, it->path.substr(cut + 1).c_str()));
            RegCloseKey(parent);
        }
    }

    // `view`: 0, KEY_WOW64_32KEY or KEY_WOW64_64KEY.
    bool SetString(HKEY root, REGSAM view, const std::wstring& path, const wchar_t* name, const std::wstring& data)
    {
        bool createdHere = false;
        // Walks every prefix of path: "A\B\C" opens or creates "A", "A\B" and then "A\B\C", the
        // last round coming from substr with npos. A path without a backslash takes a single
        // round.
        for (size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1)) {
            const std::wstring sofar = path.substr(0, end);
            HKEY key = nullptr;
            DWORD disposition = 0;
            if (RegCreateKeyExW(root, sofar.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                                &disposition) != ERROR_SUCCESS)
                return false;
            RegCloseKey(key);
            // Only the first key that had to be created is recorded, since deleting its tree later
            // removes every key made below it: with "A" present and "A\B" new, created_ gets "A\B"
            // alone.
            if (disposition == REG_CREATED_NEW_KEY && !createdHere) {
                created_.push_back({root, view, sofar, L""});
                createdHere = true;
            }
            if (end == std::wstring::npos)
                break;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE | view, &key) != ERROR_SUCCESS)
            return false;
        const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        // When a key was created the value lies inside it and goes with that tree; otherwise the
        // value alone is recorded for removal.
        if (!createdHere)
            values_.push_back({root, view, path, name});
        return rc == ERROR_SUCCESS;
    }

    // Whether `path` can be opened in `view`.
    static bool Exists(HKEY root, REGSAM view, const std::wstring& path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    struct Written {
        HKEY root;
        REGSAM view;
        std::wstring path;
        std::wstring name;
    };
    std::vector<Written> created_;
    std::vector<Written> values_;
};

} // namespace tarn_test
