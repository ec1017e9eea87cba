// The install record and the removal of what it holds, in-process: hashing,
// version resources, the record's keys in a private registry, and removals
// from fresh folders, damaged records among them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "record/install_record.h"
#include "record/removal.h"
#include "record/sha256.h"
#include "record/uninstaller_file.h"
#include "record/version_info.h"

#include "child_process.h"
#include "registry_sandbox.h"
#include "system_text.h"
#include "temp_dir.h"

namespace {

using tarn_test::SiblingProgram;
using tarn_test::TempDir;
using tarn_test::Utf8;
using tarn_test::Widen;

// Turns the narrow path SiblingProgram gives for a relative name into a wide string, since every
// file and module call here uses the W functions.
std::wstring Program(const char* relative) { return Widen(SiblingProgram(relative)); }

// Writes each byte as two lowercase hex digits, high half first, so the result has 2 * size
// characters; for example 0xba followed by 0x78 gives "ba78". A size of zero or less gives an
// empty string.
std::string Hex(const BYTE* bytes, int size)
{
    // Lowercase, so the text compares directly with the digests written in the cases.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < size; ++i) {
        // The shift by 4 takes the high half: 0x7a gives 7, and so '7'.
        text += digits[bytes[i] >> 4];
        // The mask with 15 takes the low half: 0x7a gives 10, and so 'a'.
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Read-only open of a file that must already exist. Callers assert against INVALID_HANDLE_VALUE,
// which is what a missing file returns.
HANDLE OpenForReading(const std::wstring& path)
{
    // FILE_SHARE_READ and nothing more: while another handle has the file open for writing, this
    // open fails with a sharing violation.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Any attributes at all count as existing, whether the path is a file or a folder; the tests below
// use it for both.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---------------------------------------------------------------------------
// SHA-256 with CNG

TEST(HashFile, KnownDigestsOfTheWholeFileWhereverItsPointerStands)
{
    // A fresh folder for this test alone, so the case files never meet files from other tests.
    TempDir folder;
    const struct {
        const char* name;
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Larger than one read window.
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, named after the case, holding exactly that case's bytes.
        const std::wstring path = folder.WriteFile(Widen(c.name), c.bytes);
        HANDLE file = OpenForReading(path);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        // Moves the file pointer 3 bytes in before hashing. The expected size and digest are those
        // of the whole file, so HashFile must read from the start wherever the pointer stands. For
        // the empty file the pointer ends up past the end.
        SetFilePointer(file, 3, nullptr, FILE_BEGIN);
        // A filler value, so that a HashFile that never writes the size fails the check below
        // instead of passing on a leftover zero.
        ULONGLONG size = 0xCCCCCCCCCCCCCCCCull;
        BYTE digest[kSha256Size];
        // The digest buffer gets the same kind of filler, so unwritten bytes show up as "cccc..."
        // in the hex text.
        memset(digest, 0xCC, sizeof digest);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), HashFile(file, &size, digest));
        // The size reported is the whole file's, for example 1000000 for the last case, not the 3
        // bytes fewer left after the pointer.
        EXPECT_EQ(c.bytes.size(), size);
        EXPECT_EQ(c.digest, Hex(digest, kSha256Size));
        CloseHandle(file);
    }
}

TEST(HashFile, HandleWithoutReadAccessGivesTheReason)
{
    TempDir folder;
    const std::wstring path = folder.WriteFile(std::wstring(L"x"), "x");
    // FILE_WRITE_DATA only: the handle cannot read, so HashFile has to return ERROR_ACCESS_DENIED
    // rather than a digest.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // Size and digest are not checked after the failure; only the returned code matters here.
    ULONGLONG size = 7;
    BYTE digest[kSha256Size];
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), HashFile(file, &size, digest));
    CloseHandle(file);
}

// ---------------------------------------------------------------------------
// Version resources

TEST(ReadFileVersion, ProgramFilesOfBothKindsAndFilesWithoutVersion)
{
    TempDir folder;
    std::string bytes;
    // Reads a real plug-in so that a cut copy of it can be made below.
    ASSERT_TRUE(TempDir::ReadFile(Program("plugins\\v1.2\\SwirlenGlimoraDemo.8bf"), &bytes));
    // Keeps only the first 1024 bytes: the start of a program image with its later parts,
    // resources among them, gone.
    const std::wstring cut = folder.WriteFile(std::wstring(L"cut.8bf"), bytes.substr(0, 1024));
    // Starts with the two letters of a program header and holds nothing else.
    const std::wstring text = folder.WriteFile(std::wstring(L"text.8bf"), "MZ, but nothing more");
    const std::wstring empty = folder.WriteFile(std::wstring(L"empty.8bf"), "");
    const struct {
        const char* name;
        std::wstring path;
        bool has;
        ULONGLONG version;
    } cases[] = {
        {"1.0", Program("plugins\\v1.0\\SwirlenGlimoraDemo.8bf"), true, 0x0001000000000000ull},
        {"1.2", Program("plugins\\v1.2\\SwirlenGlimoraDemo.8bf"), true, 0x0001000200000000ull},
        {"64-bit", Program("plugins\\x64\\SwirlenGlimoraDemo.8bf"), true, 0x0002000500000007ull},
        {"this program", Program("record_test.exe"), true, 0x0003000100040001ull},
        {"without version information", Program("SwirlenGlimoraDemo.8bf"), false, 0},
        {"cut short", cut, false, 0},
        {"not a program", text, false, 0},
        {"empty", empty, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE file = OpenForReading(c.path);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << Utf8(c.path);
        // Filler that is checked only when a version is expected, so ReadFileVersion may leave it
        // untouched when it returns false.
        ULONGLONG version = 0xCCCCCCCCCCCCCCCCull;
        EXPECT_EQ(c.has, ReadFileVersion(file, &version));
        // Each 16-bit quarter of the value is one part, most significant first: 0x0001000200000000
        // stands for 1.2.0.0.
        if (c.has)
            EXPECT_EQ(c.version, version);
        CloseHandle(file);
    }
    // 24 characters fit the longest text, "65535.65535.65535.65535": 4 * 5 digits + 3 dots = 23,
    // plus the terminator.
    wchar_t text16[24];
    FormatVersion(0x0001000200030004ull, text16);
    EXPECT_STREQ(L"1.2.3.4", text16);
    // 0xFFFF is the largest a part can be, so 65535 is the widest part the text can hold.
    FormatVersion(0xFFFF000000000000ull, text16);
    EXPECT_STREQ(L"65535.0.0.0", text16);
}

// The test program's own version resource is the source. The backslash in its product name becomes
// '-' in the entry key and '_' in the folder name, while the publisher is the maker folder text
// passed in.
TEST(LoadProduct, FromTheProgramsOwnVersionResource)
{
    Product product;
    // Filler over every field, so any field LoadProduct leaves unwritten fails its comparison.
    memset(&product, 0xCC, sizeof product);
    LoadProduct(GetModuleHandleW(nullptr), L"Corvane Studio", &product);
    EXPECT_STREQ(L"Lumetric Haze \\ Pro", product.name);
    EXPECT_STREQ(L"Corvane Studio", product.publisher);
    EXPECT_STREQ(L"3.1.4.1", product.version);
    // The entry key is the maker folder, a colon, then the product name with the backslash turned
    // to '-'.
    EXPECT_STREQ(L"Corvane Studio:Lumetric Haze - Pro", product.entryKey);
    EXPECT_STREQ(L"Lumetric Haze _ Pro", product.folderName);
}

TEST(LoadProduct, WithoutVersionResourceTheMakerFolderStandsIn)
{
    // Loaded as a data file, so its resources can be read without the plug-in's code ever running.
    HMODULE plugin = LoadLibraryExW(Program("SwirlenGlimoraDemo.8bf").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, plugin);
    Product product;
    memset(&product, 0xCC, sizeof product);
    LoadProduct(plugin, L"Tarnwick", &product);
    // The checks come after FreeLibrary, so whatever LoadProduct wrote must not point into the
    // unloaded module.
    FreeLibrary(plugin);
    EXPECT_STREQ(L"Tarnwick", product.name);
    EXPECT_STREQ(L"Tarnwick", product.publisher);
    // Without a version resource the version stays empty and both name and publisher fall back to
    // the maker folder text.
    EXPECT_STREQ(L"", product.version);
    EXPECT_STREQ(L"Tarnwick:Tarnwick", product.entryKey);
}

// ---------------------------------------------------------------------------
// Names

TEST(EntryKeyName, MakerFolderColonProductCutToAKeyName)
{
    // 300 characters, far more than an entry key holds, to force the cut.
    const std::wstring longProduct(300, L'p');
    const struct {
        const wchar_t* maker;
        std::wstring product;
        std::wstring key;
    } cases[] = {
        {L"Tarnwick", L"Swirlen Glimora demo", L"Tarnwick:Swirlen Glimora demo"},
        {L"Corvane Studio", L"Haze\\Pro\\", L"Corvane Studio:Haze-Pro-"},
        {L"Tarnwick", L"", L"Tarnwick:"},
        {L"T", longProduct, L"T:" + std::wstring(253, L'p')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.key));
        // 8 extra slots past kEntryKeySize, all holding filler, so any write past the key shows at
        // key[kEntryKeySize].
        wchar_t key[kEntryKeySize + 8];
        wmemset(key, 0xCCCC, kEntryKeySize + 8);
        // "Haze\\Pro\\" becomes "Haze-Pro-" because a backslash would split the name into subkeys.
        // The long case gives "T:" plus 253 p's, 255 characters, which is the registry's limit for
        // a key name; with its terminator that is 256 slots.
        EntryKeyName(c.maker, c.product.c_str(), key);
        EXPECT_EQ(Utf8(c.key), Utf8(key));
        EXPECT_EQ(static_cast<wchar_t>(0xCCCC), key[kEntryKeySize]) << "written past the key";
    }
}

TEST(ProductFolderName, OnlyCharactersAFolderNameMayHold)
{
    const struct {
        std::wstring product;
        std::wstring folder;
    } cases[] = {
        {L"Swirlen Glimora demo", L"Swirlen Glimora demo"},
        {L"A/B\\C:D*E?F\"G<H>I|J", L"A_B_C_D_E_F_G_H_I_J"},
        {L"Haze 2.0...  ", L"Haze 2.0"},
        {L"...", L"_"},
        {L"", L"_"},
        {L"Tab\there", L"Tab_here"},
        {std::wstring(100, L'x'), std::wstring(64, L'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.product));
        Product product;
        // Filler over the whole buffer, so a missing terminator would show as stray characters in
        // the compared text.
        wmemset(product.folderName, 0xCCCC, sizeof product.folderName / sizeof product.folderName[0]);
        ProductFolderName(c.product.c_str(), product.folderName,
                          sizeof product.folderName / sizeof product.folderName[0]);
        EXPECT_EQ(Utf8(c.folder), Utf8(product.folderName));
    }
}

// Accepted are only names of files in the folder itself. Rejected are empty names, "." and "..",
// any backslash or slash, a drive, a colon such as a stream name, wildcards, control characters,
// and a trailing dot or space. Letters outside ASCII are accepted.
TEST(IsPlainFileName, OnlyNamesOfFilesInTheFolderItself)
{
    const struct {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"SwirlenGlimoraDemo.8bf", true},
        {L"Lumetric Haze Readme.txt", true},
        {L"Плагин 表.8bf", true},
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"..\\outside.8bf", false},
        {L"sub\\inside.8bf", false},
        {L"sub/inside.8bf", false},
        {L"C:\\Windows\\win.ini", false},
        {L"C:outside.8bf", false},
        {L"file.8bf:stream", false},
        {L"trailing dot.", false},
        {L"trailing space ", false},
        {L"star*.8bf", false},
        {L"line\nbreak", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        EXPECT_EQ(c.plain, IsPlainFileName(c.name));
    }
}

TEST(IsRecordedFolder, FullPathsEndingWithABackslash)
{
    const struct {
        const wchar_t* folder;
        bool valid;
    } cases[] = {
        {L"C:\\Program Files\\Editor\\Plug-ins\\Tarnwick\\", true},
        {L"d:\\x\\", true},
        {L"\\\\server\\share\\Plug-ins\\", true},
        {L"C:\\", true},
        {L"C:\\Plug-ins", false},
        {L"Plug-ins\\", false},
        {L"C:Plug-ins\\", false},
        {L"\\Plug-ins\\", false},
        {L"C:\\x\\..\\Windows\\", false},
        {L"C:\\x\\.\\y\\", false},
        {L"C:\\x\\\\y\\", false},
        {L"\\\\?\\C:\\x\\", false},
        {L"\\\\.\\pipe\\x\\", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.folder));
        EXPECT_EQ(c.valid, IsRecordedFolder(c.folder));
    }
}

// ---------------------------------------------------------------------------
// The record and the removal, in a private registry

constexpr wchar_t kEntry[] = L"Tarnwick:Swirlen Glimora demo";
// The Apps entry every RecordTest case writes and removes, below kUninstallKey under whichever
// root the case uses.
const std::wstring kEntryPath = std::wstring(kUninstallKey) + L"\\" + kEntry;
// The record key sits inside the Apps entry. Its numbered subkeys ("1" and on) each hold Folder,
// Created and a Files key, as the checks below read them.
const std::wstring kRecordPath = kEntryPath + L"\\" + kRecordKeyName;

// One copy of each observer call. The strings are owned here, so they outlive the pointers the
// callback receives.
struct Note {
    RemovalNote note;
    std::wstring item;
    std::wstring detail;
    DWORD code;
};

// RemovalObserver callback: the context is the vector handed in by Remove. Building the
// std::wstring members needs item and detail to be non-null, even when they are empty.
void Collect(void* context, RemovalNote note, const wchar_t* item, const wchar_t* detail, DWORD code)
{
    static_cast<std::vector<Note>*>(context)->push_back({note, item, detail, code});
}

// Cases run against the registry sandbox fixture, which also provides the SetString, SetValue and
// GetValue helpers used below.
class RecordTest : public tarn_test::RegistrySandbox {
protected:
    // Writes the files into the folder and records them as one install run.
    void Install(const std::wstring& folder, bool created, const std::vector<std::pair<std::wstring, std::string>>& files,
                 HKEY root = HKEY_LOCAL_MACHINE)
    {
        // One RecordWriter per call, so each call records one install run into the folder given,
        // marked as created by the install or not.
        RecordWriter writer(root, kEntry, folder.c_str(), created);
        for (const auto& file : files) {
            // Names in files are relative to the folder; the folder text always ends in a
            // backslash, so plain concatenation makes the full path.
            const std::wstring path = folder + file.first;
            // Long paths only in the form that takes any length.
            const std::wstring open = path.size() < MAX_PATH ? path : L"\\\\?\\" + path;
            // CREATE_ALWAYS replaces the bytes of an earlier install of the same name. Share mode
            // 0 holds the file exclusively until it is closed.
            HANDLE handle = CreateFileW(open.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, handle) << Utf8(path);
            DWORD written = 0;
            // After the write the file pointer sits at the end. HashFile still covers the whole
            // file, as the first HashFile test requires.
            WriteFile(handle, file.second.data(), static_cast<DWORD>(file.second.size()), &written, nullptr);
            ULONGLONG size = 0;
            BYTE digest[kSha256Size];
            ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), HashFile(handle, &size, digest));
            CloseHandle(handle);
            // Records the name, size and digest that a removal later compares against the file on
            // disk.
            EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), writer.AddFile(file.first.c_str(), size, digest));
        }
        // The writer's own error must also be clear once every file has been added.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), writer.error());
        // Zero-filled, so every string field not copied below is empty and terminated.
        Product product = {};
        lstrcpyW(product.name, L"Swirlen Glimora demo");
        lstrcpyW(product.version, L"1.0.0.0");
        lstrcpyW(product.publisher, L"Tarnwick Plugins");
        lstrcpyW(product.entryKey, kEntry);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  WriteAppsEntry(root, product, (scratch_.wslash() + L"uninstall.exe").c_str(), folder.c_str(),
                                 L"https://example.test/help"));
    }

    // Clears the notes first, so NotesOf reports only this run. The outcome gets filler, so any
    // field RemoveRecordedInstall leaves unset fails the checks.
    RemovalOutcome Remove(HKEY root = HKEY_LOCAL_MACHINE)
    {
        notes_.clear();
        RemovalOutcome outcome;
        memset(&outcome, 0xCC, sizeof outcome);
        const RemovalObserver observer = {Collect, &notes_};
        RemoveRecordedInstall(root, kEntry, observer, &outcome);
        return outcome;
    }

    // Keeps the notes in arrival order; the presets check below depends on that order.
    std::vector<Note> NotesOf(RemovalNote kind) const
    {
        std::vector<Note> found;
        for (const Note& n : notes_)
            if (n.note == kind)
                found.push_back(n);
        return found;
    }

    bool KeyExists(HKEY root, const std::wstring& path) const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Lists value names under the Files key of one numbered folder entry in the machine record. A
    // missing key gives an empty list.
    std::vector<std::wstring> FileValues(const std::wstring& folderEntry) const
    {
        std::vector<std::wstring> names;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kRecordPath + L"\\" + folderEntry + L"\\Files").c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return names;
        for (DWORD i = 0;; ++i) {
            wchar_t name[300];
            DWORD size = 300;
            // Enumeration stops at the first failure: ERROR_NO_MORE_ITEMS at the end, but also a
            // name longer than the 300-character buffer.
            if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.push_back(name);
        }
        RegCloseKey(key);
        return names;
    }

    // Holds the install folders of each case. Its root is also where WriteAppsEntry is told the
    // uninstaller lives.
    TempDir scratch_;
    std::vector<Note> notes_;
};

TEST_F(RecordTest, RemovesExactlyTheRecordedFilesAndTheFoldersTheInstallMade)
{
    // A folder that already exists and holds another product's file, so it is recorded as not made
    // by the install.
    const std::wstring existing = scratch_.MakeDir(std::wstring(L"Editor\\Plug-ins")) + L"\\";
    scratch_.WriteFile(std::wstring(L"Editor\\Plug-ins\\Other Product.8bf"), "another product's plug-in");
    // Only the last level, Tarnwick, is marked as made; "Second" must survive the removal.
    const std::wstring made = scratch_.MakeDir(std::wstring(L"Second\\Tarnwick")) + L"\\";
    Install(existing, false, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}, {L"Read me.txt", "text"}});
    Install(made, true, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}});
    {
        // A third writer on the made folder adds preset keys. The block ends the writer's life
        // before anything reads the record.
        RecordWriter presets(HKEY_LOCAL_MACHINE, kEntry, made.c_str(), true);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), presets.AddPresetKey(L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), presets.AddPresetKey(L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Quadrel"));
        // The same key as the first one, differing only in letter case. The two PresetsStay notes
        // below show it is reported once, in first-added order.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), presets.AddPresetKey(L"hkey_current_user\\Software\\Tarnwick\\Scrivane"));
    }
    // A preset value of the user's; the removal must leave it in place.
    SetString(HKEY_CURRENT_USER, std::wstring(L"Software\\Tarnwick\\Scrivane"), L"Portrait01", L"the user's");
    EXPECT_TRUE(RecordHoldsPresets(HKEY_LOCAL_MACHINE, kEntry));

    const RemovalOutcome outcome = Remove();
    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(0, outcome.kept);
    EXPECT_EQ(0, outcome.damaged);
    EXPECT_TRUE(outcome.removed);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), outcome.entryError);

    EXPECT_FALSE(Exists(existing + L"SwirlenGlimoraDemo.8bf"));
    EXPECT_FALSE(Exists(existing + L"Read me.txt"));
    EXPECT_TRUE(Exists(existing + L"Other Product.8bf")) << "another product's file went";
    EXPECT_TRUE(Exists(existing)) << "a folder the install did not make went";
    EXPECT_FALSE(Exists(made)) << "the folder the install made stays";
    EXPECT_TRUE(Exists(scratch_ / std::wstring(L"Second")));
    // Three files: two in the existing folder and one in the made folder.
    EXPECT_EQ(3u, NotesOf(RemovalNote::FileRemoved).size());
    ASSERT_EQ(1u, NotesOf(RemovalNote::FolderRemoved).size());
    EXPECT_EQ(Utf8(made), Utf8(NotesOf(RemovalNote::FolderRemoved)[0].item));
    const std::vector<Note> presets = NotesOf(RemovalNote::PresetsStay);
    ASSERT_EQ(2u, presets.size());
    EXPECT_EQ("HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane", Utf8(presets[0].item));
    EXPECT_EQ("HKEY_CURRENT_USER\\Software\\Tarnwick\\Quadrel", Utf8(presets[1].item));
    DWORD type = 0;
    std::vector<unsigned char> data;
    EXPECT_TRUE(GetValue(HKEY_CURRENT_USER, std::wstring(L"Software\\Tarnwick\\Scrivane"), L"Portrait01", &type, &data))
        << "the presets went";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath)) << "the Apps entry stays";

    // Nothing is left to remove a second time.
    EXPECT_FALSE(Remove().found);
    EXPECT_TRUE(notes_.empty());
}

TEST_F(RecordTest, ChangedFileStaysNamedAndKeepsTheEntryUntilItIsGone)
{
    const std::wstring made = scratch_.MakeDir(std::wstring(L"Tarnwick")) + L"\\";
    Install(made, true, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}, {L"Read me.txt", "text"}});
    // The same size, other bytes: only the hash tells.
    scratch_.WriteFile(std::wstring(L"Tarnwick\\SwirlenGlimoraDemo.8bf"), "plug-IN");

    RemovalOutcome outcome = Remove();
    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(1, outcome.kept);
    EXPECT_FALSE(outcome.removed);
    ASSERT_EQ(1u, NotesOf(RemovalNote::FileChanged).size());
    EXPECT_EQ(Utf8(made + L"SwirlenGlimoraDemo.8bf"), Utf8(NotesOf(RemovalNote::FileChanged)[0].item));
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(made + L"SwirlenGlimoraDemo.8bf", &bytes));
    EXPECT_EQ("plug-IN", bytes);
    EXPECT_FALSE(Exists(made + L"Read me.txt"));
    EXPECT_TRUE(Exists(made)) << "a folder with a kept file went";
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath)) << "the Apps entry went while a file stays";
    // The record is trimmed to what stays: folder entry "1" still lists the changed file but no
    // longer "Read me.txt".
    EXPECT_EQ(std::vector<std::wstring>{L"SwirlenGlimoraDemo.8bf"}, FileValues(L"1"));

    // The user deletes it; the removal then finishes.
    ASSERT_TRUE(DeleteFileW((made + L"SwirlenGlimoraDemo.8bf").c_str()));
    outcome = Remove();
    EXPECT_TRUE(outcome.removed);
    // On the second run the missing file counts as done; with the folder now empty and marked as
    // made, it goes too.
    EXPECT_EQ(1u, NotesOf(RemovalNote::FileMissing).size());
    EXPECT_EQ(1u, NotesOf(RemovalNote::FolderRemoved).size());
    EXPECT_FALSE(Exists(made));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath));
}

TEST_F(RecordTest, FolderThatNoLongerExistsLeavesNothingToRemove)
{
    const std::wstring made = scratch_.MakeDir(std::wstring(L"Gone")) + L"\\";
    Install(made, true, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}});
    // Drops the trailing backslash to name the folder itself for RemoveTree.
    TempDir::RemoveTree(made.substr(0, made.size() - 1));

    const RemovalOutcome outcome = Remove();
    // A recorded folder that is gone counts as finished; the note names it with its trailing
    // backslash.
    EXPECT_TRUE(outcome.removed);
    ASSERT_EQ(1u, NotesOf(RemovalNote::FolderMissing).size());
    EXPECT_EQ(Utf8(made), Utf8(NotesOf(RemovalNote::FolderMissing)[0].item));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath));
}

// Wine's Restart Manager names no program for any file: the note then has
// no name and the file is kept all the same.
TEST_F(RecordTest, FileHeldOpenIsKeptWithTheProgramsTheSystemNames)
{
    const std::wstring folder = scratch_.MakeDir(std::wstring(L"Held")) + L"\\";
    Install(folder, false, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}});
    const std::wstring path = folder + L"SwirlenGlimoraDemo.8bf";
    // Share mode 0 keeps every other open out, so the removal's delete of this file fails with a
    // sharing violation.
    HANDLE editor = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, editor);
    wchar_t named[512];
    wmemset(named, 0xCCCC, 512);
    // Asked while the handle is still open, so the text matches what the removal reports as the
    // note's detail.
    ProgramsHoldingFile(path.c_str(), named, 512);
    const RemovalOutcome outcome = Remove();
    // Closed only after the removal, so the file is held throughout it.
    CloseHandle(editor);

    EXPECT_EQ(1, outcome.kept);
    EXPECT_FALSE(outcome.removed);
    const std::vector<Note> inUse = NotesOf(RemovalNote::FileInUse);
    ASSERT_EQ(1u, inUse.size());
    const Note& note = inUse[0];
    EXPECT_EQ(Utf8(path), Utf8(note.item));
    EXPECT_EQ(Utf8(named), Utf8(note.detail));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), note.code);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath));

    // Once the editor has let go, the removal goes through.
    EXPECT_TRUE(Remove().removed);
    EXPECT_FALSE(Exists(path));
}

TEST_F(RecordTest, InstallingIntoTheSameFolderAgainUpdatesItsEntry)
{
    const std::wstring made = scratch_.MakeDir(std::wstring(L"Again")) + L"\\";
    Install(made, true, {{L"SwirlenGlimoraDemo.8bf", "version 1"}, {L"Old notes.txt", "notes"}});
    // The folder text in other letters, and the folder there already now.
    std::wstring upper = made;
    // Uppercases the whole path in place, drive letter included. The record must still match it to
    // the earlier folder, so the folder comparison ignores letter case.
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    // Now created is false, because the folder exists.
    Install(upper, false, {{L"SwirlenGlimoraDemo.8bf", "version 2"}});

    HKEY record = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordPath.c_str(), 0, KEY_READ, &record));
    DWORD entries = 0;
    RegQueryInfoKeyW(record, nullptr, nullptr, nullptr, &entries, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(record);
    EXPECT_EQ(1u, entries) << "a second entry for the same folder";
    DWORD type = 0;
    std::vector<unsigned char> created;
    ASSERT_TRUE(GetValue(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1", L"Created", &type, &created));
    // Created is a 4-byte number; a 1 in its lowest byte means the first install made the folder,
    // and the later install with false must not clear it.
    ASSERT_EQ(4u, created.size());
    EXPECT_EQ(1, created[0]) << "the mark that an install made the folder was lost";

    // The new bytes are the ones recorded; the earlier version's notes stay recorded.
    const RemovalOutcome outcome = Remove();
    EXPECT_TRUE(outcome.removed);
    // Two files go: the plug-in with its new digest, and the notes recorded by the first run only.
    // The folder then goes as well, because the made mark was kept.
    EXPECT_EQ(2u, NotesOf(RemovalNote::FileRemoved).size());
    EXPECT_FALSE(Exists(made));
}

// A record damaged in one place: what it says there is not acted on, what it
// says elsewhere is, and the record and the Apps entry stay.
TEST_F(RecordTest, DamagedRecordsRemoveNothingTheyCannotVouchFor)
{
    // Nothing means none of the recorded files may go; OtherFiles means only the entry with the
    // damage is left alone.
    enum class Scope { Nothing, OtherFiles };
    const struct {
        const char* name;
        std::function<void(RecordTest&, const std::wstring& folder)> damage;
        RecordDamage kind;
        std::wstring detail;
        Scope removedStill;
    } cases[] = {
        {"no format", [](RecordTest&, const std::wstring&) { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRecordPath.c_str(), L"Format"); },
         RecordDamage::Format, L"Format", Scope::Nothing},
        {"format as text",
         [](RecordTest& t, const std::wstring&) { t.SetString(HKEY_LOCAL_MACHINE, kRecordPath, L"Format", L"1"); },
         RecordDamage::Format, L"Format", Scope::Nothing},
        {"a newer format",
         [](RecordTest& t, const std::wstring&) {
             // A number, but one above the record format the removal reads.
             DWORD two = 2;
             t.SetValue(HKEY_LOCAL_MACHINE, kRecordPath, L"Format", REG_DWORD, &two, sizeof two);
         },
         RecordDamage::Format, L"Format", Scope::Nothing},
        {"no folder",
         [](RecordTest&, const std::wstring&) { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, (kRecordPath + L"\\1").c_str(), L"Folder"); },
         RecordDamage::FolderValue, L"Folder", Scope::Nothing},
        {"folder as a number",
         [](RecordTest& t, const std::wstring&) {
             DWORD one = 1;
             t.SetValue(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1", L"Folder", REG_DWORD, &one, sizeof one);
         },
         RecordDamage::FolderValue, L"Folder", Scope::Nothing},
        {"relative folder",
         [](RecordTest& t, const std::wstring&) { t.SetString(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1", L"Folder", L"Plug-ins\\"); },
         RecordDamage::FolderValue, L"Folder", Scope::Nothing},
        {"folder leading out",
         [](RecordTest& t, const std::wstring& folder) {
             // A folder path that climbs out of the install folder through "..".
             t.SetString(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1", L"Folder", folder + L"..\\");
         },
         RecordDamage::FolderValue, L"Folder", Scope::Nothing},
        {"created as text",
         [](RecordTest& t, const std::wstring&) { t.SetString(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1", L"Created", L"1"); },
         RecordDamage::CreatedValue, L"Created", Scope::Nothing},
        {"file as text",
         [](RecordTest& t, const std::wstring&) {
             t.SetString(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1\\Files", L"SwirlenGlimoraDemo.8bf", L"x");
         },
         RecordDamage::FileValue, L"SwirlenGlimoraDemo.8bf", Scope::OtherFiles},
        {"file value one byte short",
         [](RecordTest& t, const std::wstring&) {
             // Zero bytes, one short of a file value's full size.
             BYTE value[kFileValueSize] = {};
             t.SetValue(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1\\Files", L"SwirlenGlimoraDemo.8bf", REG_BINARY, value,
                        kFileValueSize - 1);
         },
         RecordDamage::FileValue, L"SwirlenGlimoraDemo.8bf", Scope::OtherFiles},
        {"name leading out of the folder", nullptr, RecordDamage::FileName, L"..\\outside.8bf", Scope::OtherFiles},
        {"full path as name", nullptr, RecordDamage::FileName, L"", Scope::OtherFiles},
        {"name in a sub-folder", nullptr, RecordDamage::FileName, L"sub\\outside.8bf", Scope::OtherFiles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir place;
        // Each case builds its own folder and a fresh record, so no damage carries from one case
        // to the next.
        const std::wstring folder = place.MakeDir(std::wstring(L"Plug-ins")) + L"\\";
        // The sub-folder also keeps the install folder from ever emptying, so the folder stays in
        // every case.
        place.MakeDir(std::wstring(L"Plug-ins\\sub"));
        Install(folder, true, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}, {L"Read me.txt", "text"}});
        // Files outside the folder with exactly the recorded bytes: a record
        // that names them must still not reach them.
        const std::wstring outside = place.WriteFile(std::wstring(L"outside.8bf"), "plug-in");
        const std::wstring inSub = place.WriteFile(std::wstring(L"Plug-ins\\sub\\outside.8bf"), "plug-in");
        // Cases without a damage function plant a copied file value under the bad name in detail.
        // An empty detail stands for the full path of the file outside the folder.
        std::wstring detail = c.detail;
        if (c.damage) {
            c.damage(*this, folder);
        } else {
            // A valid value for the plug-in's bytes, under a name that is not a plain file name.
            DWORD type = 0;
            std::vector<unsigned char> value;
            // Copies the plug-in's valid value, so the file outside the folder and the one in sub
            // match it byte for byte; only the name check can keep them.
            ASSERT_TRUE(GetValue(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1\\Files", L"SwirlenGlimoraDemo.8bf", &type, &value));
            if (detail.empty())
                detail = outside;
            SetValue(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1\\Files", detail.c_str(), REG_BINARY, value.data(),
                     static_cast<DWORD>(value.size()));
        }

        const RemovalOutcome outcome = Remove();
        EXPECT_TRUE(outcome.found);
        EXPECT_FALSE(outcome.removed);
        EXPECT_EQ(1, outcome.damaged);
        const std::vector<Note> damaged = NotesOf(RemovalNote::Damaged);
        ASSERT_EQ(1u, damaged.size());
        // The note's code carries the RecordDamage kind, and its detail names the bad value, or
        // the planted name for the name cases.
        EXPECT_EQ(static_cast<DWORD>(c.kind), damaged[0].code);
        EXPECT_EQ(Utf8(detail), Utf8(damaged[0].detail));
        // Position 0 means the item begins with the full key path, root name included.
        EXPECT_EQ(0u, damaged[0].item.find(L"HKEY_LOCAL_MACHINE\\" + kRecordPath)) << Utf8(damaged[0].item);
        EXPECT_TRUE(Exists(outside)) << "a file outside the folder went";
        EXPECT_TRUE(Exists(inSub)) << "a file in a sub-folder went";
        EXPECT_TRUE(Exists(folder)) << "the folder went";
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath)) << "the Apps entry went";
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kRecordPath)) << "the record went";
        // Where only one file's value is damaged, the others are vouched for.
        const bool othersGo = c.removedStill == Scope::OtherFiles;
        EXPECT_EQ(!othersGo, Exists(folder + L"Read me.txt"));
        // With a bad file value only that file stays. With a bad file name the recorded plug-in
        // entry is still valid and goes along with "Read me.txt".
        if (c.kind != RecordDamage::FileValue)
            EXPECT_EQ(!othersGo, Exists(folder + L"SwirlenGlimoraDemo.8bf"));
        else
            EXPECT_TRUE(Exists(folder + L"SwirlenGlimoraDemo.8bf")) << "a file with a damaged value went";
        // Clears the Apps entry and its record before the next case installs again.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kEntryPath.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEntryPath.c_str());
    }
}

TEST_F(RecordTest, AppsEntryWithoutItsRecordIsDamaged)
{
    // An Apps entry with one value and no record key below it.
    SetString(HKEY_LOCAL_MACHINE, kEntryPath, L"UninstallString", L"x");
    const RemovalOutcome outcome = Remove();
    EXPECT_TRUE(outcome.found);
    EXPECT_FALSE(outcome.removed);
    ASSERT_EQ(1u, NotesOf(RemovalNote::Damaged).size());
    // The missing record is reported as NoRecord damage, and the entry stays.
    EXPECT_EQ(static_cast<DWORD>(RecordDamage::NoRecord), NotesOf(RemovalNote::Damaged)[0].code);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath));
}

// The installer writes into folders of up to 399 characters, longer than
// the paths the plain file calls take; their files are removed all the same.
TEST_F(RecordTest, FoldersLongerThanPlainPathsAreRemovedToo)
{
    // 398 characters with the backslash at its end, the longest the installer takes.
    std::wstring folder = scratch_.wpath();
    // The levels made here, kept so they can be removed deepest first at the end.
    std::vector<std::wstring> made;
    while (folder.size() < 388) {
        // Each step adds a backslash and up to 60 d's, the last step just enough to reach 388.
        // "\\Tarnwick" then makes 397 and the closing backslash 398.
        folder += L"\\" + std::wstring(std::min<size_t>(60, 387 - folder.size()), L'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
        made.push_back(folder);
    }
    folder += L"\\Tarnwick";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    folder += L"\\";
    ASSERT_EQ(398u, folder.size());
    Install(folder, true, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}});

    const RemovalOutcome outcome = Remove();
    EXPECT_TRUE(outcome.removed);
    EXPECT_EQ(0, outcome.damaged);
    EXPECT_EQ(1u, NotesOf(RemovalNote::FileRemoved).size());
    EXPECT_EQ(1u, NotesOf(RemovalNote::FolderRemoved).size());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((L"\\\\?\\" + folder).c_str()));
    // Deepest level first, because RemoveDirectoryW removes only empty folders.
    for (auto level = made.rbegin(); level != made.rend(); ++level)
        RemoveDirectoryW((L"\\\\?\\" + *level).c_str());
}

TEST_F(RecordTest, FolderGivenWithDotLevelsIsRecordedAsTheSystemResolvesIt)
{
    const std::wstring real = scratch_.MakeDir(std::wstring(L"Editor\\Plug-ins")) + L"\\";
    // "Other" never exists; the path resolves from its text alone to ...\\Editor\\Plug-ins\\, and
    // that resolved form is what the record stores, not the given one.
    Install(scratch_.wpath() + L"\\Editor\\.\\Other\\..\\Plug-ins\\", false, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}});
    DWORD type = 0;
    std::vector<unsigned char> folder;
    ASSERT_TRUE(GetValue(HKEY_LOCAL_MACHINE, kRecordPath + L"\\1", L"Folder", &type, &folder));
    EXPECT_EQ(Utf8(real), Utf8(reinterpret_cast<const wchar_t*>(folder.data())));
    EXPECT_TRUE(Remove().removed);
    EXPECT_FALSE(Exists(real + L"SwirlenGlimoraDemo.8bf"));
}

TEST_F(RecordTest, UserAndMachineRecordsAreApart)
{
    const std::wstring mine = scratch_.MakeDir(std::wstring(L"Mine")) + L"\\";
    const std::wstring machine = scratch_.MakeDir(std::wstring(L"Machine")) + L"\\";
    // Same entry name under the user root and the machine root.
    Install(mine, false, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}}, HKEY_CURRENT_USER);
    Install(machine, false, {{L"SwirlenGlimoraDemo.8bf", "plug-in"}});
    EXPECT_TRUE(Remove(HKEY_CURRENT_USER).removed);
    EXPECT_FALSE(Exists(mine + L"SwirlenGlimoraDemo.8bf"));
    // The user's folder was not made by the install, so only its file goes.
    EXPECT_TRUE(Exists(mine)) << "an empty folder that no install made went";
    EXPECT_TRUE(Exists(machine + L"SwirlenGlimoraDemo.8bf"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kEntryPath));
}

TEST_F(RecordTest, AppsEntryHoldsWhatWindowsAndDeploymentToolsRead)
{
    const std::wstring a = scratch_.MakeDir(std::wstring(L"A")) + L"\\";
    const std::wstring b = scratch_.MakeDir(std::wstring(L"B")) + L"\\";
    const std::wstring uninstaller = scratch_.WriteFile(std::wstring(L"uninstall.exe"), std::string(1000, 'u'));
    Install(a, false, {{L"SwirlenGlimoraDemo.8bf", std::string(2000, 'p')}});
    // The second folder is marked as made and holds two files, so the entry's InstallLocation is
    // this later folder.
    Install(b, true, {{L"SwirlenGlimoraDemo.8bf", std::string(2000, 'p')}, {L"x.txt", std::string(100, 't')}});

    SYSTEMTIME today;
    GetLocalTime(&today);
    wchar_t date[16];
    // Today's local date as eight digits, year, month, day; it fits the 16-character buffer.
    wsprintfW(date, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    const struct {
        const wchar_t* name;
        std::wstring text;
    } texts[] = {
        {L"DisplayName", L"Swirlen Glimora demo"},
        {L"DisplayVersion", L"1.0.0.0"},
        {L"Publisher", L"Tarnwick Plugins"},
        {L"DisplayIcon", uninstaller + L",0"},
        {L"InstallLocation", b},
        {L"InstallDate", date},
        {L"URLInfoAbout", L"https://example.test/help"},
        {L"UninstallString", L"\"" + uninstaller + L"\""},
        {L"QuietUninstallString", L"\"" + uninstaller + L"\" /S"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(Utf8(t.name));
        DWORD type = 0;
        std::vector<unsigned char> data;
        ASSERT_TRUE(GetValue(HKEY_LOCAL_MACHINE, kEntryPath, t.name, &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(Utf8(t.text), Utf8(reinterpret_cast<const wchar_t*>(data.data())));
    }
    // Every recorded file of both folders and the uninstaller, in whole KB.
    const struct {
        const wchar_t* name;
        DWORD number;
    } numbers[] = {{L"EstimatedSize", (2000 + 2000 + 100 + 1000 + 1023) / 1024}, {L"NoModify", 1}, {L"NoRepair", 1}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(Utf8(n.name));
        DWORD type = 0;
        std::vector<unsigned char> data;
        ASSERT_TRUE(GetValue(HKEY_LOCAL_MACHINE, kEntryPath, n.name, &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
        ASSERT_EQ(4u, data.size());
        EXPECT_EQ(n.number, *reinterpret_cast<const DWORD*>(data.data()));
    }
}

// ---------------------------------------------------------------------------
// The uninstaller's file

// A program whose initialised data the running code may have changed cannot
// be written back from memory; this test program has such data.
TEST(WriteModuleImage, RefusesAProgramWithWritableDataOfItsOwn)
{
    TempDir folder;
    const std::wstring path = folder / std::wstring(L"copy.exe");
    // CREATE_NEW starts the file empty, so a size of 0 afterwards shows nothing was written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), WriteModuleImage(GetModuleHandleW(nullptr), file));
    EXPECT_EQ(0u, GetFileSize(file, nullptr)) << "something was written";
    CloseHandle(file);
}

// The uninstaller's resources are written afresh without the carried files,
// so the installer's own are not read for it (each page read would stay in
// memory: a large installer's files twice over). Without resources their
// section is zeros; with them it is the image's.
TEST(WriteModuleImage, WithoutResourcesTheirSectionIsNotRead)
{
    // Maps the installer image without running its entry point or loading what it imports.
    HMODULE installer = LoadLibraryExW(Program("installer.exe").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, installer);
    const BYTE* base = reinterpret_cast<const BYTE*>(installer);
    // Reads the image's headers as 32-bit, with e_lfanew giving the offset of the NT headers from
    // the base.
    const IMAGE_NT_HEADERS32* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const DWORD resourcesAt = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    const IMAGE_SECTION_HEADER* resources = nullptr;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    // The resource section is the one whose start matches the resource directory's address.
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if (section->VirtualAddress == resourcesAt)
            resources = section;
    ASSERT_NE(nullptr, resources);
    // Takes only the bytes both mapped in memory and present in the file: the smaller of the two
    // sizes.
    const std::string inImage(reinterpret_cast<const char*>(base + resources->VirtualAddress),
                              std::min<DWORD>(resources->Misc.VirtualSize, resources->SizeOfRawData));
    // The resources must not be all zeros, or the comparison with zeros below could not tell the
    // two modes apart.
    ASSERT_NE(std::string(inImage.size(), '\0'), inImage);

    TempDir folder;
    for (bool withResources : {false, true}) {
        SCOPED_TRACE(withResources ? "with resources" : "without");
        const std::wstring path = folder / std::wstring(withResources ? L"with.exe" : L"without.exe");
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), WriteModuleImage(installer, file, withResources));
        CloseHandle(file);
        std::string written;
        ASSERT_TRUE(TempDir::ReadFile(path, &written));
        ASSERT_GE(written.size(), static_cast<size_t>(resources->PointerToRawData) + inImage.size());
        // The resource section's bytes at their file offset must be zeros without resources and
        // the image's bytes with them.
        const std::string section = written.substr(resources->PointerToRawData, inImage.size());
        EXPECT_TRUE(section == (withResources ? inImage : std::string(inImage.size(), '\0')));
        // The code is the image's either way.
        const IMAGE_SECTION_HEADER* code = IMAGE_FIRST_SECTION(nt);
        // Compares the first section's file bytes with the mapped image, over the smaller of its
        // two sizes.
        EXPECT_EQ(0, memcmp(written.data() + code->PointerToRawData, base + code->VirtualAddress,
                            std::min<DWORD>(code->SizeOfRawData, code->Misc.VirtualSize)));
    }
    FreeLibrary(installer);
}

TEST(IsUninstaller, OnlyAProgramWithTheMark)
{
    // Filler that must survive: with no mark present, IsUninstaller returns false and leaves the
    // scope untouched.
    InstallScope scope = static_cast<InstallScope>(0xCCCC);
    EXPECT_FALSE(IsUninstaller(GetModuleHandleW(nullptr), &scope));
    EXPECT_EQ(static_cast<InstallScope>(0xCCCC), scope);
}

} // namespace
