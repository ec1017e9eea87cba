#pragma once
// A private registry for one test: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_USERS and HKEY_CLASSES_ROOT of this process are redirected into
// sub-keys of a fresh key, which is deleted again at the end. Code under test
// uses the predefined keys as usual and never touches the real hives.
#include <windows.h>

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
        wsprintfA(name, "Software\\TarnwickTestSandbox\\%lu-%lu", GetCurrentProcessId(), GetTickCount() + (++counter_));
        sandboxPath_ = name;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &sandbox_, nullptr));
        for (const Root& root : roots()) {
            HKEY key = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(sandbox_, root.name, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                     nullptr, &key, nullptr));
            ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(root.key, key));
            RegCloseKey(key);
        }
    }

    void TearDown() override
    {
        for (const Root& root : roots())
            RegOverridePredefKey(root.key, nullptr);
        if (sandbox_) {
            RegCloseKey(sandbox_);
            sandbox_ = nullptr;
            HKEY parent = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TarnwickTestSandbox", 0, KEY_ALL_ACCESS, &parent) ==
                ERROR_SUCCESS) {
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
        if (text.empty())
            return std::string();
        int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
        std::string out(size, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
        return out;
    }

    // The sandbox key itself (under the real HKEY_CURRENT_USER), for tests
    // that must look behind the redirection.
    HKEY sandbox() const { return sandbox_; }

private:
    struct Root {
        HKEY key;
        const char* name;
    };
    static std::vector<Root> roots()
    {
        return {{HKEY_CURRENT_USER, "HKCU"},
                {HKEY_LOCAL_MACHINE, "HKLM"},
                {HKEY_USERS, "HKU"},
                {HKEY_CLASSES_ROOT, "HKCR"}};
    }

    inline static unsigned long counter_ = 0;
    HKEY sandbox_ = nullptr;
    std::string sandboxPath_;
};

} // namespace tarn_test
