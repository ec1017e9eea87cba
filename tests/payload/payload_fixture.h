#pragma once
// Shared pieces of the tests that install this test program's own payload
// resources: a private registry, a fresh folder, an empty ExclusionList, and
// readers for resources, files and preset values.
#include "discovery/folder_lists.h"
#include "payload/payload.h"

#include "registry_sandbox.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace payload_test {

// The bytes of one of this program's own type-3000 resources.
inline std::string ResourceBytes(const char* name)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(self, name, MAKEINTRESOURCEA(kPayloadResourceType));
    if (!resource)
        return std::string();
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(self, resource)));
    return std::string(bytes, SizeofResource(self, resource));
}

// The names of the entries of a folder, "." and ".." left out.
inline std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The name of block k's value, "Portrait01" and so on.
inline std::string ValueName(const PresetLayout& layout, int k)
{
    char name[32];
    wsprintfA(name, "%02d", k);
    return tarn_test::Narrow(layout.valuePrefix) + name;
}

// The names of the entries of a folder named in any script.
inline std::set<std::wstring> FolderEntriesW(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// One item as an InstallObserver was told about it.
struct ToldItem {
    std::wstring item;
    std::wstring where;
    unsigned long systemError;
    int isPreset;

    bool operator==(const ToldItem& other) const
    {
        return item == other.item && where == other.where && systemError == other.systemError &&
               isPreset == other.isPreset;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ToldItem& told)
{
    return out << "{" << tarn_test::Narrow(told.item) << ", " << tarn_test::Narrow(told.where) << ", "
               << told.systemError << ", " << told.isPreset << "}";
}

// An InstallObserver that keeps what it is told, in order.
class RecordingObserver {
public:
    RecordingObserver() : observer_{&RecordingObserver::ItemDone, this} {}
    RecordingObserver(const RecordingObserver&) = delete;
    RecordingObserver& operator=(const RecordingObserver&) = delete;

    const InstallObserver* get() const { return &observer_; }
    const std::vector<ToldItem>& told() const { return told_; }
    // What it was told about one item; systemError 0xCCCCCCCC when nothing.
    ToldItem About(const std::wstring& item) const
    {
        for (const ToldItem& told : told_)
            if (told.item == item)
                return told;
        return {item, L"", 0xCCCCCCCCul, -1};
    }

private:
    static void ItemDone(void* context, const wchar_t* item, const wchar_t* where, unsigned long systemError,
                         int isPreset)
    {
        static_cast<RecordingObserver*>(context)->told_.push_back({item, where, systemError, isPreset});
    }

    InstallObserver observer_;
    std::vector<ToldItem> told_;
};

class PayloadInstallTest : public tarn_test::RegistrySandbox {
protected:
    void SetUp() override
    {
        tarn_test::RegistrySandbox::SetUp();
        InitFolderTables();
        // An outcome that nobody filled in shows.
        memset(&outcome_, 0xCC, sizeof outcome_);
    }

    void TearDown() override
    {
        InitFolderTables();
        tarn_test::RegistrySandbox::TearDown();
    }

    bool Install(const std::string& folder) { return Install(tarn_test::Widen(folder)); }
    bool Install(const std::wstring& folder, const InstallObserver* observer = nullptr)
    {
        return InstallPayloads(GetModuleHandleA(nullptr), folder.c_str(), IMAGE_FILE_MACHINE_I386, &outcome_, observer);
    }

    // The outcome holds no failure of either kind.
    static ::testing::AssertionResult NoFailure(const ItemFailure& failure)
    {
        if (failure.item[0] == L'\0' && failure.target[0] == L'\0' && failure.systemError == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "failure of " << tarn_test::Narrow(failure.item) << " at "
                                             << tarn_test::Narrow(failure.target) << ", error "
                                             << failure.systemError;
    }

    // The installed file holds exactly the bytes of the resource.
    ::testing::AssertionResult Installed(const std::string& fileName, const char* resourceName)
    {
        std::string expected = ResourceBytes(resourceName);
        if (expected.empty())
            return ::testing::AssertionFailure() << "no resource " << resourceName;
        std::string bytes;
        if (!tarn_test::TempDir::ReadFile(folder_ / fileName, &bytes))
            return ::testing::AssertionFailure() << fileName << " is missing";
        if (bytes != expected)
            return ::testing::AssertionFailure() << fileName << " holds " << bytes.size() << " bytes that differ from the "
                                                 << expected.size() << " bytes of " << resourceName;
        return ::testing::AssertionSuccess();
    }

    // Counts the values of `prefix`01, 02, ... that hold their block of the
    // resource under both roots; stops at the first that is missing or wrong.
    int StoredBlocks(PresetKind kind, const char* resourceName)
    {
        const PresetLayout& layout = PresetLayoutOf(kind);
        std::string bytes = ResourceBytes(resourceName);
        int k = 1;
        for (; k <= layout.blockCount; ++k) {
            std::string name = ValueName(layout, k);
            std::string expected = bytes.substr((k - 1) * layout.blockSize, layout.blockSize);
            bool bothRoots = true;
            for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
                DWORD type = 0;
                std::vector<unsigned char> stored;
                bothRoots = bothRoots && GetValue(root, tarn_test::Narrow(layout.keyPath), name.c_str(), &type, &stored) &&
                            type == REG_BINARY && std::string(stored.begin(), stored.end()) == expected;
            }
            if (!bothRoots)
                break;
        }
        return k - 1;
    }

    bool ValueExists(HKEY root, PresetKind kind, int k)
    {
        const PresetLayout& layout = PresetLayoutOf(kind);
        DWORD type = 0;
        std::vector<unsigned char> stored;
        return GetValue(root, tarn_test::Narrow(layout.keyPath), ValueName(layout, k).c_str(), &type, &stored);
    }

    tarn_test::TempDir folder_;
    InstallOutcome outcome_;
};

} // namespace payload_test
