// The registry walk that keeps its handles open must hand on exactly the
// values, in exactly the order, that the walk by full paths did: generated
// trees around every limit of the walk (depth 19/20, key paths of 260/261 and
// 399/400 characters, names of 255/256 characters, data of 256/257
// characters) and with every value type.
#include "host_folders.h"
#include "reference_walk.h"

#include "discovery/registry_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using discovery_test::WalkBoth;
using discovery_test::WalkResults;

class WalkEquivalenceTest : public tarn_test::RegistrySandbox {
protected:
    // A small deterministic generator, so that a failing tree can be made again.
    unsigned Next(unsigned below)
    {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) % below;
    }

    static HKEY Create(HKEY parent, const std::wstring& name)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
            << name.size() << " characters";
        return key;
    }

    static void Set(HKEY key, const std::wstring& name, DWORD type, const void* data, DWORD size)
    {
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size))
            << name.size() << " characters, " << size << " bytes";
    }

    // A REG_SZ of `units` characters; `terminated` adds the zero. The
    // character after the data is never zero, or the registry would store one.
    static void SetText(HKEY key, const std::wstring& name, const std::wstring& text, bool terminated)
    {
        std::wstring storage = text + (terminated ? L'\0' : L'Z');
        Set(key, name, REG_SZ, storage.c_str(),
            static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)));
    }

    std::wstring Folder() { return L"C:\\Folder" + std::to_wstring(++folders_); }

    // A value that may or may not count, of any type and size.
    void AddRandomValue(HKEY key)
    {
        static const wchar_t* const names[] = {L"PlugIns", L"Path", L"Directory2", L"directory4", L"InstallDir",
                                               L"Plug-in Folder", L"Setting"};
        std::wstring name = names[Next(7)] + std::to_wstring(++values_);
        switch (Next(12)) {
        case 0: {
            DWORD number = values_;
            Set(key, name, REG_DWORD, &number, sizeof number);
            break;
        }
        case 1: {
            std::vector<BYTE> bytes(Next(2) ? 16 : 600, 0x41);
            Set(key, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
            break;
        }
        case 2: {
            const std::wstring text = Folder();
            Set(key, name, REG_EXPAND_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
            break;
        }
        case 3: {
            const std::wstring text = Folder() + L'\0' + Folder() + L'\0';
            Set(key, name, REG_MULTI_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
            break;
        }
        case 4: {
            // 255, 256 or 257 characters, with or without the zero.
            std::wstring text = Folder() + L"\\";
            text += std::wstring(255 + Next(3) - text.size(), L'd');
            SetText(key, name, text, Next(2) != 0);
            break;
        }
        case 5: {
            // An odd number of bytes.
            const std::wstring text = Folder() + L"xy";
            Set(key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() * 2 + 1));
            break;
        }
        case 6:
            // A value name of 255 or 256 characters.
            SetText(key, std::wstring(255 + Next(2) - 4, L'n') + L"plug", Folder(), true);
            break;
        case 7:
            SetText(key, name, L"\"" + Folder() + L"\"", true);
            break;
        case 8:
            SetText(key, name, L"\\\\server\\share", true);
            break;
        default:
            SetText(key, name, Folder(), true);
            break;
        }
    }

    // A random tree below `parent`, whose path is `length` characters long.
    void AddRandomTree(HKEY parent, size_t length, int depth)
    {
        const int children = depth >= 22 ? 0 : static_cast<int>(Next(depth < 3 ? 5 : 3));
        for (int i = 0; i < children; ++i) {
            static const wchar_t* const names[] = {L"Photoshop ", L"Paint ", L"XaraX ", L"Plug-Ins ", L"Other ",
                                                   L"Data "};
            std::wstring name;
            switch (Next(10)) {
            case 0:
                // Brings the path to exactly 260, 261, 399 or 400 characters
                // when there is room for it.
                {
                    static const size_t targets[] = {260, 261, 399, 400};
                    const size_t target = targets[Next(4)];
                    if (target > length + 2 && target - length - 1 <= 255)
                        name = std::wstring(target - length - 1, L'p');
                }
                break;
            case 1:
                name = std::wstring(255 + Next(2), L'k');
                break;
            default:
                break;
            }
            if (name.empty())
                name = names[Next(6)] + std::to_wstring(++keys_);
            HKEY child = nullptr;
            if (RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr) !=
                ERROR_SUCCESS)
                continue; // e.g. a registry that refuses 256 characters
            const int values = static_cast<int>(Next(4));
            for (int v = 0; v < values; ++v)
                AddRandomValue(child);
            // Long chains reach the depth limit.
            AddRandomTree(child, length + 1 + name.size(), depth + 1);
            RegCloseKey(child);
        }
    }

    // A chain 21 levels deep with a counting value on every level.
    void AddDeepChain(HKEY vendorKey)
    {
        HKEY key = vendorKey;
        for (int depth = 1; depth <= 21; ++depth) {
            HKEY child = Create(key, L"Deep Plug");
            SetText(child, L"PlugIns", Folder(), true);
            if (key != vendorKey)
                RegCloseKey(key);
            key = child;
        }
        RegCloseKey(key);
    }

    unsigned state_ = 2026;
    unsigned folders_ = 0;
    unsigned values_ = 0;
    unsigned keys_ = 0;
};

TEST_F(WalkEquivalenceTest, GeneratedTreesGiveTheSameValuesInTheSameOrder)
{
    struct Search {
        const wchar_t* vendor;
        const wchar_t* pattern;
        const wchar_t* valueNamePattern;
        const wchar_t* suffix;
    } searches[] = {
        {L"tarnwick", L"", nullptr, nullptr},
        {L"adobe", L"photoshop", nullptr, nullptr},
        {L"corel", L"paint", L"installdir", L"plug-ins"},
        {L"xara", L"xarax", nullptr, nullptr},
    };
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const Search& search : searches) {
            HKEY vendorKey = Create(root, std::wstring(L"software\\") + search.vendor);
            ASSERT_NE(nullptr, vendorKey);
            AddRandomValue(vendorKey);
            AddDeepChain(vendorKey);
            AddRandomTree(vendorKey, 9 + lstrlenW(search.vendor), 0);
            RegCloseKey(vendorKey);
        }
    }
    ASSERT_FALSE(HasFailure()) << "the generated tree is incomplete";

    for (const Search& search : searches) {
        SCOPED_TRACE(search.vendor);
        const WalkResults walks = WalkBoth(L"software", search.vendor, search.pattern, search.valueNamePattern,
                                           search.suffix);
        // Both walks must find something, or the comparison shows nothing.
        EXPECT_GT(walks.reference.size(), 20u);
        EXPECT_EQ(walks.reference, walks.current);
        RecordProperty(tarn_test::RegistrySandbox::Utf8(search.vendor), static_cast<int>(walks.reference.size()));
    }
    RecordProperty("keys", static_cast<int>(keys_));
    RecordProperty("values", static_cast<int>(values_));
}

} // namespace
