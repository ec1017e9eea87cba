// Replacing a file whole: a program that shares the folder cannot redirect
// the write, the bytes reach the disk before the rename, the file is never
// reopened by name, and a target in use is told apart from a forbidden one.
#include "payload/file_replacement.h"

#include "iat_patch.h"
#include "payload_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using payload_test::FolderEntriesW;

std::string Bytes(size_t size, int variant)
{
    std::string bytes(size, '\0');
    for (size_t n = 0; n < size; ++n)
        bytes[n] = static_cast<char>(n * 7 + n / 4096 + variant);
    return bytes;
}

// A thread that, like a hostile program with write access to the folder,
// swaps every new file in it (except the target) for a hard link to a victim
// file elsewhere, over and over, until stopped.
class FolderWatcher {
public:
    FolderWatcher(const std::wstring& folder, const std::wstring& spared, const std::wstring& victim)
        : folder_(folder), spared_(spared), victim_(victim)
    {
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &FolderWatcher::Run, this, 0, nullptr);
    }
    ~FolderWatcher() { Stop(); }
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    void Stop()
    {
        if (!thread_)
            return;
        SetEvent(stop_);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread_, 10000)) << "the watcher did not stop";
        CloseHandle(thread_);
        CloseHandle(stop_);
        thread_ = nullptr;
    }

    // Names of files the watcher saw in the folder, and how many it swapped.
    const std::set<std::wstring>& seen() const { return seen_; }
    int swaps() const { return swaps_; }

private:
    static DWORD WINAPI Run(void* self)
    {
        static_cast<FolderWatcher*>(self)->Watch();
        return 0;
    }

    void Watch()
    {
        while (WaitForSingleObject(stop_, 0) == WAIT_TIMEOUT) {
            for (const std::wstring& name : FolderEntriesW(folder_)) {
                if (name == spared_ || name.find(L".link") != std::wstring::npos)
                    continue;
                if (!seen_.insert(name).second)
                    continue;
                // Keeps trying to get the name free (delete it, or move it
                // aside) until whoever holds it lets go, and puts the link
                // there at once; gives up when the name is gone.
                std::wstring full = folder_ + L"\\" + name;
                DWORD until = GetTickCount() + 2000;
                for (int attempt = 0; GetTickCount() < until; ++attempt) {
                    if (DeleteFileW(full.c_str()) ||
                        MoveFileW(full.c_str(), (full + L".link" + std::to_wstring(attempt)).c_str())) {
                        if (CreateHardLinkW(full.c_str(), victim_.c_str(), nullptr))
                            ++swaps_;
                        break;
                    }
                    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES)
                        break;
                }
            }
        }
    }

    std::wstring folder_, spared_, victim_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
    std::set<std::wstring> seen_;
    int swaps_ = 0;
};

TEST(ReplaceFileWhole, AWatcherSwappingEveryNewFileCannotRedirectTheWrite)
{
    tarn_test::TempDir folder;
    tarn_test::TempDir elsewhere;
    const std::string victimBytes = "a file the installer must never write";
    std::wstring victim = elsewhere.WriteFile(std::wstring(L"victim.dat"), victimBytes);
    // The platform must let the watcher make hard links, or the test shows nothing.
    std::wstring probe = elsewhere / std::wstring(L"probe.dat");
    ASSERT_TRUE(CreateHardLinkW(probe.c_str(), victim.c_str(), nullptr)) << GetLastError();
    DeleteFileW(probe.c_str());

    const std::wstring target = folder / std::wstring(L"Plugin.8bf");
    FolderWatcher watcher(folder.wpath(), L"Plugin.8bf", victim);
    const int runs = 40;
    int installed = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        std::string bytes = Bytes(1 << 20, run);
        DWORD result = ReplaceFileWhole(target.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()));
        std::string victimNow;
        ASSERT_TRUE(tarn_test::TempDir::ReadFile(victim, &victimNow));
        ASSERT_TRUE(victimNow == victimBytes) << "the write went through a link into another file (" << victimNow.size()
                                              << " bytes there now), result " << result;
        // A failed run is counted below; the attack goes on with the next one.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), result);
        if (result != ERROR_SUCCESS)
            continue;
        std::string now;
        ASSERT_TRUE(tarn_test::TempDir::ReadFile(target, &now));
        ASSERT_TRUE(now == bytes) << "the target does not hold the bytes just written";
        ++installed;
    }
    watcher.Stop();
    // The watcher did see the temporary files (so it had its chances), and
    // could swap none of them.
    EXPECT_FALSE(watcher.seen().empty());
    EXPECT_EQ(0, watcher.swaps());
    EXPECT_EQ(runs, installed);
    EXPECT_EQ(std::set<std::wstring>({L"Plugin.8bf"}), FolderEntriesW(folder.wpath()));
}

// What the code under test asks of the file system, in order.
struct FileCall {
    enum Kind { Create, Write, Flush, RenameByHandle, DisposeByHandle, Move, Delete } kind;
    HANDLE handle;
    std::wstring name;
    DWORD flags;
};

std::vector<FileCall>* g_calls = nullptr;
tarn_test::IatPatch* g_createPatch = nullptr;
tarn_test::IatPatch* g_writePatch = nullptr;
tarn_test::IatPatch* g_flushPatch = nullptr;
tarn_test::IatPatch* g_lookUpPatch = nullptr;
tarn_test::IatPatch* g_movePatch = nullptr;
tarn_test::IatPatch* g_deletePatch = nullptr;
FARPROC g_realSetInformation = nullptr;

HANDLE WINAPI RecordCreate(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                           DWORD flags, HANDLE templ)
{
    HANDLE file = g_createPatch->original<decltype(&CreateFileW)>()(name, access, share, security, creation, flags,
                                                                     templ);
    DWORD error = GetLastError();
    g_calls->push_back({FileCall::Create, file, name, creation});
    SetLastError(error);
    return file;
}

BOOL WINAPI RecordWrite(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    g_calls->push_back({FileCall::Write, file, L"", size});
    return g_writePatch->original<decltype(&WriteFile)>()(file, bytes, size, written, overlapped);
}

BOOL WINAPI RecordFlush(HANDLE file)
{
    g_calls->push_back({FileCall::Flush, file, L"", 0});
    return g_flushPatch->original<decltype(&FlushFileBuffers)>()(file);
}

BOOL WINAPI RecordSetInformation(HANDLE file, int infoClass, LPVOID info, DWORD size)
{
    if (infoClass == 3) {
        // FILE_RENAME_INFO: the name starts after a BOOLEAN, a HANDLE and a DWORD.
        const BYTE* bytes = static_cast<const BYTE*>(info);
        DWORD length = *reinterpret_cast<const DWORD*>(bytes + 2 * sizeof(void*));
        std::wstring name(reinterpret_cast<const wchar_t*>(bytes + 2 * sizeof(void*) + sizeof(DWORD)),
                          length / sizeof(wchar_t));
        g_calls->push_back({FileCall::RenameByHandle, file, name, 0});
    } else if (infoClass == 4) {
        g_calls->push_back({FileCall::DisposeByHandle, file, L"", 0});
    }
    typedef BOOL(WINAPI * Real)(HANDLE, int, LPVOID, DWORD);
    return reinterpret_cast<Real>(reinterpret_cast<void*>(g_realSetInformation))(file, infoClass, info, size);
}

FARPROC WINAPI RecordLookUp(HMODULE module, LPCSTR name)
{
    FARPROC real = g_lookUpPatch->original<decltype(&GetProcAddress)>()(module, name);
    if (HIWORD(reinterpret_cast<UINT_PTR>(name)) && std::strcmp(name, "SetFileInformationByHandle") == 0 && real) {
        g_realSetInformation = real;
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordSetInformation));
    }
    return real;
}

BOOL WINAPI RecordMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    g_calls->push_back({FileCall::Move, nullptr, std::wstring(from) + L" -> " + to, flags});
    return g_movePatch->original<decltype(&MoveFileExW)>()(from, to, flags);
}

BOOL WINAPI RecordDelete(LPCWSTR name)
{
    g_calls->push_back({FileCall::Delete, nullptr, name, 0});
    return g_deletePatch->original<decltype(&DeleteFileW)>()(name);
}

// Records the file calls of one ReplaceFileWhole.
class RecordedReplacement {
public:
    RecordedReplacement()
        : create_("kernel32.dll", "CreateFileW", reinterpret_cast<const void*>(&RecordCreate)),
          write_("kernel32.dll", "WriteFile", reinterpret_cast<const void*>(&RecordWrite)),
          flush_("kernel32.dll", "FlushFileBuffers", reinterpret_cast<const void*>(&RecordFlush)),
          lookUp_("kernel32.dll", "GetProcAddress", reinterpret_cast<const void*>(&RecordLookUp)),
          move_("kernel32.dll", "MoveFileExW", reinterpret_cast<const void*>(&RecordMove)),
          delete_("kernel32.dll", "DeleteFileW", reinterpret_cast<const void*>(&RecordDelete))
    {
        g_calls = &calls_;
        g_createPatch = &create_;
        g_writePatch = &write_;
        g_flushPatch = &flush_;
        g_lookUpPatch = &lookUp_;
        g_movePatch = &move_;
        g_deletePatch = &delete_;
        EXPECT_TRUE(create_.installed() && write_.installed() && flush_.installed() && lookUp_.installed() &&
                    move_.installed() && delete_.installed());
    }
    ~RecordedReplacement() { g_calls = nullptr; }
    RecordedReplacement(const RecordedReplacement&) = delete;
    RecordedReplacement& operator=(const RecordedReplacement&) = delete;

    DWORD Run(const std::wstring& target, const std::string& bytes, RenameWay way)
    {
        calls_.clear();
        return ReplaceFileWhole(target.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()), way);
    }

    const std::vector<FileCall>& calls() const { return calls_; }

private:
    std::vector<FileCall> calls_;
    tarn_test::IatPatch create_, write_, flush_, lookUp_, move_, delete_;
};

std::string Describe(const std::vector<FileCall>& calls)
{
    static const char* const kinds[] = {"create", "write", "flush", "rename-by-handle", "dispose", "move", "delete"};
    std::string text;
    for (const FileCall& call : calls)
        text += std::string(kinds[call.kind]) + " " + std::to_string(reinterpret_cast<UINT_PTR>(call.handle)) + " " +
                tarn_test::Narrow(call.name) + "; ";
    return text;
}

TEST(ReplaceFileWhole, WritesFlushesAndRenamesThroughTheOneHandleItCreated)
{
    tarn_test::TempDir folder;
    std::wstring target = folder.WriteFile(std::wstring(L"Plugin.8bf"), "older plug-in");
    std::string bytes = Bytes(70000, 3);
    RecordedReplacement recorded;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), recorded.Run(target, bytes, RenameWay::ByHandle));
    const std::vector<FileCall>& calls = recorded.calls();
    SCOPED_TRACE(Describe(calls));

    // Exactly one file is opened: a new one, never an existing name.
    ASSERT_EQ(1, std::count_if(calls.begin(), calls.end(), [](const FileCall& c) { return c.kind == FileCall::Create; }));
    ASSERT_EQ(FileCall::Create, calls.front().kind);
    EXPECT_EQ(static_cast<DWORD>(CREATE_NEW), calls.front().flags);
    HANDLE file = calls.front().handle;
    std::wstring temporary = calls.front().name;
    EXPECT_NE(std::wstring::npos, temporary.find(std::wstring(L"\\") + kTemporaryFilePrefix));
    // Windows limits paths without the "\\?\" form to MAX_PATH (Wine does not).
    EXPECT_EQ(L"\\\\?\\", temporary.substr(0, 4));
    // Then only writes and a flush through that handle, then the rename of that same handle.
    ASSERT_GE(calls.size(), 4u);
    for (size_t i = 1; i + 2 < calls.size(); ++i) {
        EXPECT_EQ(FileCall::Write, calls[i].kind) << i;
        EXPECT_EQ(file, calls[i].handle) << i;
    }
    EXPECT_EQ(FileCall::Flush, calls[calls.size() - 2].kind);
    EXPECT_EQ(file, calls[calls.size() - 2].handle);
    EXPECT_EQ(FileCall::RenameByHandle, calls.back().kind);
    EXPECT_EQ(file, calls.back().handle);
    EXPECT_EQ(L"\\??\\", calls.back().name.substr(0, 4));

    std::string installed;
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(target, &installed));
    EXPECT_TRUE(installed == bytes);
    EXPECT_EQ(std::set<std::wstring>({L"Plugin.8bf"}), FolderEntriesW(folder.wpath()));
}

// A hostile program that learnt the temporary names of one run and planted
// links to a victim under them gains nothing in the next runs: the names are
// not predictable, and an existing name is never opened.
TEST(ReplaceFileWhole, LinksPlantedUnderEarlierTemporaryNamesAreNeverOpened)
{
    tarn_test::TempDir folder;
    tarn_test::TempDir elsewhere;
    const std::string victimBytes = "a file the installer must never write";
    std::wstring victim = elsewhere.WriteFile(std::wstring(L"victim.dat"), victimBytes);
    std::wstring target = folder / std::wstring(L"Plugin.8bf");
    std::set<std::wstring> planted;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        std::string bytes = Bytes(4096, run);
        RecordedReplacement recorded;
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), recorded.Run(target, bytes, RenameWay::ByHandle));
        for (const FileCall& call : recorded.calls()) {
            if (call.kind != FileCall::Create)
                continue;
            EXPECT_EQ(0u, planted.count(call.name)) << "a name of an earlier run was used again";
            if (planted.insert(call.name).second) {
                EXPECT_TRUE(CreateHardLinkW(call.name.c_str(), victim.c_str(), nullptr)) << GetLastError();
            }
        }
        std::string now;
        ASSERT_TRUE(tarn_test::TempDir::ReadFile(victim, &now));
        ASSERT_EQ(victimBytes, now);
        ASSERT_TRUE(tarn_test::TempDir::ReadFile(target, &now));
        EXPECT_TRUE(now == bytes);
    }
    EXPECT_EQ(8u, planted.size());
}

TEST(ReplaceFileWhole, WithoutTheByHandleRenameFlushesThenMovesWithWriteThrough)
{
    tarn_test::TempDir folder;
    std::wstring target = folder.WriteFile(std::wstring(L"Plugin.8bf"), "older plug-in");
    std::string bytes = Bytes(5000, 4);
    RecordedReplacement recorded;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), recorded.Run(target, bytes, RenameWay::ByName));
    const std::vector<FileCall>& calls = recorded.calls();
    SCOPED_TRACE(Describe(calls));

    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(FileCall::Create, calls.front().kind);
    EXPECT_EQ(FileCall::Flush, calls[calls.size() - 2].kind);
    EXPECT_EQ(calls.front().handle, calls[calls.size() - 2].handle);
    ASSERT_EQ(FileCall::Move, calls.back().kind);
    EXPECT_EQ(static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), calls.back().flags);

    std::string installed;
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(target, &installed));
    EXPECT_TRUE(installed == bytes);
    EXPECT_EQ(std::set<std::wstring>({L"Plugin.8bf"}), FolderEntriesW(folder.wpath()));
}

// A target another program holds is "in use", one the user may not replace
// is "access denied"; either way the old file stays and no temporary file is left.
TEST(ReplaceFileWhole, TellsATargetInUseFromAForbiddenOne)
{
    struct HoldCase {
        const char* what;
        DWORD share; // how another program holds the target open; ~0u: not open
        DWORD attributes;
        DWORD error;
    };
    const HoldCase cases[] = {
        {"open without sharing", 0, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION},
        {"open for reading, sharing reads", FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION},
        // A folder standing in the target's place cannot be replaced by anyone.
        {"a folder, not open", ~0u, FILE_ATTRIBUTE_DIRECTORY, ERROR_ACCESS_DENIED},
    };
    for (RenameWay way : {RenameWay::ByHandle, RenameWay::ByName}) {
        for (const HoldCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (way == RenameWay::ByName ? ", by name" : ", by handle"));
            tarn_test::TempDir folder;
            std::wstring target = folder / std::wstring(L"Plugin.8bf");
            if (c.attributes == FILE_ATTRIBUTE_DIRECTORY)
                folder.WriteFile(folder.MakeDir(std::wstring(L"Plugin.8bf")).substr(folder.wpath().size() + 1) +
                                     L"\\inside.txt",
                                 "older plug-in");
            else
                folder.WriteFile(std::wstring(L"Plugin.8bf"), "older plug-in");
            HANDLE holder = INVALID_HANDLE_VALUE;
            if (c.share != ~0u) {
                holder = CreateFileW(target.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, holder);
            }
            std::string bytes = Bytes(3000, 5);
            SetLastError(0xDEADBEEF);
            EXPECT_EQ(c.error, ReplaceFileWhole(target.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()), way));
            if (holder != INVALID_HANDLE_VALUE)
                CloseHandle(holder);
            std::string kept;
            EXPECT_TRUE(tarn_test::TempDir::ReadFile(
                c.attributes == FILE_ATTRIBUTE_DIRECTORY ? target + L"\\inside.txt" : target, &kept));
            EXPECT_EQ("older plug-in", kept);
            EXPECT_EQ(std::set<std::wstring>({L"Plugin.8bf"}), FolderEntriesW(folder.wpath()));

            // Once nothing stands in the way, the same call works.
            tarn_test::TempDir::RemoveTree(target);
            EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                      ReplaceFileWhole(target.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()), way));
            EXPECT_TRUE(tarn_test::TempDir::ReadFile(target, &kept));
            EXPECT_TRUE(kept == bytes) << kept.size() << " bytes";
        }
    }
}

TEST(ReplaceFileWhole, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    tarn_test::TempDir folder;
    std::wstring target = folder.WriteFile(std::wstring(L"Plugin.8bf"), "older plug-in");
    // Bytes that cannot be read: the write fails part way.
    void* unreadable = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(nullptr, unreadable);
    {
        RecordedReplacement recorded;
        EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS),
                  ReplaceFileWhole(target.c_str(), unreadable, 65536, RenameWay::ByHandle));
        // The temporary file goes through its own handle, never by name.
        const std::vector<FileCall>& calls = recorded.calls();
        SCOPED_TRACE(Describe(calls));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(FileCall::Create, calls.front().kind);
        EXPECT_EQ(FileCall::DisposeByHandle, calls.back().kind);
        EXPECT_EQ(calls.front().handle, calls.back().handle);
    }
    VirtualFree(unreadable, 0, MEM_RELEASE);
    std::string kept;
    EXPECT_TRUE(tarn_test::TempDir::ReadFile(target, &kept));
    EXPECT_EQ("older plug-in", kept);
    EXPECT_EQ(std::set<std::wstring>({L"Plugin.8bf"}), FolderEntriesW(folder.wpath()));
}

// The check sees the finished new file through a handle it can read, before
// the target changes; what it refuses leaves the earlier file and nothing
// else behind, in either rename way.
struct FinishedFileCheck {
    DWORD answer;
    std::string seen;          // the finished file's bytes, as the check read them
    std::string targetThen;    // the target's bytes while the check ran
    std::wstring target;
    int calls = 0;
};

DWORD FillWith(HANDLE file, void* context)
{
    const std::string* bytes = static_cast<const std::string*>(context);
    return WriteWhole(file, bytes->data(), static_cast<DWORD>(bytes->size()));
}

DWORD CheckFinishedFile(HANDLE finished, const wchar_t* target, void* context)
{
    FinishedFileCheck* check = static_cast<FinishedFileCheck*>(context);
    ++check->calls;
    check->target = target;
    char bytes[64] = {};
    OVERLAPPED from = {};
    DWORD got = 0;
    if (ReadFile(finished, bytes, sizeof bytes, &got, &from))
        check->seen.assign(bytes, got);
    tarn_test::TempDir::ReadFile(std::wstring(target), &check->targetThen);
    return check->answer;
}

TEST(ReplaceFileWith, TheCheckSeesTheFinishedFileAndItsRefusalKeepsTheOldOne)
{
    for (RenameWay way : {RenameWay::ByHandle, RenameWay::ByName}) {
        SCOPED_TRACE(way == RenameWay::ByHandle ? "by handle" : "by name");
        tarn_test::TempDir folder;
        const std::wstring target = folder.WriteFile(std::wstring(L"Plugin.8bf"), "newer plug-in");
        const std::string bytes = "older plug-in, carried";

        FinishedFileCheck refuse = {ERROR_PRODUCT_VERSION};
        EXPECT_EQ(static_cast<DWORD>(ERROR_PRODUCT_VERSION),
                  ReplaceFileWith(target.c_str(), FillWith, const_cast<std::string*>(&bytes), way, CheckFinishedFile,
                                  &refuse));
        EXPECT_EQ(1, refuse.calls);
        EXPECT_EQ(bytes, refuse.seen);
        EXPECT_EQ("newer plug-in", refuse.targetThen);
        EXPECT_EQ(target, refuse.target);
        std::string kept;
        EXPECT_TRUE(tarn_test::TempDir::ReadFile(target, &kept));
        EXPECT_EQ("newer plug-in", kept);
        EXPECT_EQ(std::set<std::wstring>({L"Plugin.8bf"}), FolderEntriesW(folder.wpath()));

        FinishedFileCheck allow = {ERROR_SUCCESS};
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  ReplaceFileWith(target.c_str(), FillWith, const_cast<std::string*>(&bytes), way, CheckFinishedFile,
                                  &allow));
        EXPECT_EQ(1, allow.calls);
        EXPECT_TRUE(tarn_test::TempDir::ReadFile(target, &kept));
        EXPECT_EQ(bytes, kept);
        EXPECT_EQ(std::set<std::wstring>({L"Plugin.8bf"}), FolderEntriesW(folder.wpath()));
    }
}

} // namespace
