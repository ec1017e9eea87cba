// Installing this program's own payload resources (install_test.rc): files
// under converted names, exclusions, preset routing, and real failures.
#include "payload_fixture.h"

namespace {

using payload_test::FolderEntries;
using payload_test::FolderEntriesW;
using payload_test::PayloadInstallTest;
using payload_test::RecordingObserver;
using payload_test::ToldItem;

const std::set<std::string> kAllFiles = {"Notestxt", "ReadMe.txt", "SwirlenGlimoraDemo.8bf", "Trailer.dat"};
const std::set<std::wstring> kAllFilesW = {L"Notestxt", L"ReadMe.txt", L"SwirlenGlimoraDemo.8bf", L"Trailer.dat"};

// A chain of real folders whose text (with its final backslash) has exactly
// the given length, made and removed through "\\?\" paths so that any
// length works; components stay within the file system's 255.
class LongFolder {
public:
    LongFolder(const std::wstring& base, size_t length)
    {
        text_ = base;
        while (text_.size() + 1 < length) {
            size_t room = length - 1 - text_.size(); // characters left for "\\name" parts
            size_t name = std::min<size_t>(room - 1, 200);
            if (room - 1 - name == 1) // never leave room for a separator alone
                --name;
            text_ += L"\\" + std::wstring(name, L'd');
            EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + text_).c_str(), nullptr)) << GetLastError();
            made_.push_back(text_);
        }
        text_ += L"\\";
        EXPECT_EQ(length, text_.size());
    }
    ~LongFolder()
    {
        if (made_.empty())
            return;
        for (const std::wstring& name : FolderEntriesW(L"\\\\?\\" + made_.back()))
            DeleteFileW((L"\\\\?\\" + made_.back() + L"\\" + name).c_str());
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
            RemoveDirectoryW((L"\\\\?\\" + *folder).c_str());
    }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;

    // The folder text, ending with a backslash.
    const std::wstring& text() const { return text_; }
    // The entries of the deepest folder.
    std::set<std::wstring> Entries() const { return FolderEntriesW(L"\\\\?\\" + made_.back()); }

private:
    std::wstring text_;
    std::vector<std::wstring> made_;
};

TEST_F(PayloadInstallTest, InstallsEveryPayloadWithAnEmptyExclusionList)
{
    EXPECT_TRUE(Install(folder_.slash()));
    EXPECT_TRUE(NoFailure(outcome_.file));
    EXPECT_TRUE(NoFailure(outcome_.preset));

    // Presets and the numeric resource leave no file, and no temporary file stays.
    EXPECT_EQ(kAllFiles, FolderEntries(folder_.path()));
    EXPECT_TRUE(Installed("ReadMe.txt", "READ__ME.TXT"));
    EXPECT_TRUE(Installed("Notestxt", "NOTES:TXT"));
    EXPECT_TRUE(Installed("Trailer.dat", "TRAILER.DAT__"));
    EXPECT_TRUE(Installed("SwirlenGlimoraDemo.8bf", "SWIRLEN__GLIMORA__DEMO.8BF"));

    // The Sketches resource is longer than its layout: the rest is not stored.
    EXPECT_EQ(12, StoredBlocks(PresetKind::Sketches, "PRESETS__SKETCHESBIN"));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, PresetKind::Sketches, 13));
    EXPECT_EQ(16, StoredBlocks(PresetKind::Bouquets, "PRESETS__BOUQUETSBIN"));
    EXPECT_EQ(12, StoredBlocks(PresetKind::Patterns, "GLIMORA__PRESETS__PATTERNSBIN"));
}

TEST_F(PayloadInstallTest, SkipsFilesAndPresetsWhoseConvertedNameHoldsAnExcludedKey)
{
    struct ExclusionCase {
        const char* key;
        std::set<std::string> files;
        bool patterns;
    };
    const ExclusionCase cases[] = {
        {"Glimora", {"Notestxt", "ReadMe.txt", "Trailer.dat"}, false},
        // Case-sensitive, and tested on the converted name, not the resource name.
        {"glimora", kAllFiles, true},
        {"GLIMORA", kAllFiles, true},
        {"Trailer.dat", {"Notestxt", "ReadMe.txt", "SwirlenGlimoraDemo.8bf"}, true},
        {"PresetsPatterns", kAllFiles, false},
    };
    for (const ExclusionCase& c : cases) {
        SCOPED_TRACE(c.key);
        tarn_test::TempDir folder;
        InitFolderTables();
        AddExclusion(L"NotCarried");
        AddExclusion(tarn_test::Widen(c.key).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tarnwick");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Tarnwick");

        EXPECT_TRUE(InstallPayloads(GetModuleHandleA(nullptr), folder.wslash().c_str(), IMAGE_FILE_MACHINE_I386, &outcome_));
        EXPECT_EQ(c.files, FolderEntries(folder.path()));
        EXPECT_EQ(c.patterns ? 12 : 0, StoredBlocks(PresetKind::Patterns, "GLIMORA__PRESETS__PATTERNSBIN"));
        if (!c.patterns) {
            EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, PresetKind::Patterns, 1));
            EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, PresetKind::Patterns, 1));
        }
        EXPECT_EQ(12, StoredBlocks(PresetKind::Sketches, "PRESETS__SKETCHESBIN"));
    }
}

TEST_F(PayloadInstallTest, AppendsTheFileNameToTheFolderTextUnchanged)
{
    // No backslash is inserted: the folder text is a prefix of every path.
    EXPECT_TRUE(Install(folder_.path() + "\\pre-"));
    EXPECT_EQ(std::set<std::string>({"pre-Notestxt", "pre-ReadMe.txt", "pre-SwirlenGlimoraDemo.8bf",
                                     "pre-Trailer.dat"}),
              FolderEntries(folder_.path()));
}

TEST_F(PayloadInstallTest, ReplacesEarlierFilesWhole)
{
    folder_.WriteFile("ReadMe.txt", std::string(5000, 'x'));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(Install(folder_.slash()));
        EXPECT_TRUE(Installed("ReadMe.txt", "READ__ME.TXT"));
        EXPECT_EQ(kAllFiles, FolderEntries(folder_.path()));
        EXPECT_EQ(12, StoredBlocks(PresetKind::Sketches, "PRESETS__SKETCHESBIN"));
    }
}

TEST_F(PayloadInstallTest, FileHeldOpenWithoutSharingIsReportedAndKeptAsItWas)
{
    std::string held = folder_.WriteFile("Notestxt", "earlier notes");
    HANDLE handle = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);

    EXPECT_FALSE(Install(folder_.slash()));
    CloseHandle(handle);

    EXPECT_STREQ(L"Notestxt", outcome_.file.item);
    EXPECT_EQ(tarn_test::Widen(held), outcome_.file.target);
    // In use, not forbidden: the user is to close the editor, not to choose another folder.
    EXPECT_EQ(static_cast<unsigned long>(ERROR_SHARING_VIOLATION), outcome_.file.systemError);
    EXPECT_TRUE(NoFailure(outcome_.preset));
    std::string bytes;
    EXPECT_TRUE(tarn_test::TempDir::ReadFile(held, &bytes));
    EXPECT_EQ("earlier notes", bytes);
    // The run went on: everything else is installed, and no temporary file is left.
    EXPECT_EQ(kAllFiles, FolderEntries(folder_.path()));
    EXPECT_TRUE(Installed("ReadMe.txt", "READ__ME.TXT"));
    EXPECT_TRUE(Installed("Trailer.dat", "TRAILER.DAT__"));
    EXPECT_EQ(12, StoredBlocks(PresetKind::Sketches, "PRESETS__SKETCHESBIN"));

    // Once the holder has closed the file, pressing the button again works.
    EXPECT_TRUE(Install(folder_.slash()));
    EXPECT_TRUE(NoFailure(outcome_.file));
    EXPECT_TRUE(Installed("Notestxt", "NOTES:TXT"));
    EXPECT_EQ(kAllFiles, FolderEntries(folder_.path()));
}

TEST_F(PayloadInstallTest, TargetNameThatIsAFolderIsReported)
{
    folder_.MakeDir("ReadMe.txt");
    folder_.WriteFile("ReadMe.txt\\inside.txt", "kept");

    EXPECT_FALSE(Install(folder_.slash()));
    EXPECT_STREQ(L"ReadMe.txt", outcome_.file.item);
    EXPECT_EQ(folder_ / std::wstring(L"ReadMe.txt"), outcome_.file.target);
    EXPECT_NE(0ul, outcome_.file.systemError);

    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY,
              GetFileAttributesA((folder_ / "ReadMe.txt").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(std::set<std::string>({"inside.txt"}), FolderEntries(folder_ / "ReadMe.txt"));
    EXPECT_EQ(kAllFiles, FolderEntries(folder_.path()));
    EXPECT_TRUE(Installed("Trailer.dat", "TRAILER.DAT__"));
}

TEST_F(PayloadInstallTest, ReportsOnlyTheFirstFailure)
{
    // Notestxt comes first in the platform's order, ReadMe.txt later.
    folder_.MakeDir("Notestxt");
    folder_.MakeDir("ReadMe.txt");
    EXPECT_FALSE(Install(folder_.slash()));
    EXPECT_STREQ(L"Notestxt", outcome_.file.item);
    EXPECT_TRUE(Installed("Trailer.dat", "TRAILER.DAT__"));
}

TEST_F(PayloadInstallTest, PathLongerThanItsBufferIsAFailureNotAShorterPath)
{
    struct LengthCase {
        size_t folderLength;
        bool fits;
    };
    // "Notestxt", the first file, has 8 characters; the path buffer holds 539.
    const LengthCase cases[] = {{531, true}, {532, false}, {600, false}, {2000, false}};
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.folderLength);
        std::string folder = folder_.slash();
        folder += std::string(c.folderLength - folder.size() - 1, 'd') + "\\";
        ASSERT_EQ(c.folderLength, folder.size());
        memset(&outcome_, 0xCC, sizeof outcome_);

        EXPECT_FALSE(Install(folder));
        EXPECT_STREQ(L"Notestxt", outcome_.file.item);
        if (c.fits) {
            // The path is whole; the system refuses it.
            EXPECT_EQ(tarn_test::Widen(folder + "Notestxt"), outcome_.file.target);
        } else {
            EXPECT_STREQ(L"", outcome_.file.target);
            EXPECT_EQ(static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE), outcome_.file.systemError);
        }
        EXPECT_NE(0ul, outcome_.file.systemError);
        EXPECT_TRUE(NoFailure(outcome_.preset));
        // Nothing was written anywhere near the folder, and the presets still went in.
        EXPECT_TRUE(FolderEntries(folder_.path()).empty());
        EXPECT_EQ(16, StoredBlocks(PresetKind::Bouquets, "PRESETS__BOUQUETSBIN"));
    }
}

// The observer hears of every file written and every preset stored, with
// where it went, and nothing of excluded items.
TEST_F(PayloadInstallTest, TellsTheObserverAboutEveryItem)
{
    AddExclusion(L"Trailer");
    RecordingObserver observer;
    EXPECT_TRUE(Install(folder_.wslash(), observer.get()));
    const std::wstring folder = folder_.wslash();
    const std::wstring key = L"HKEY_CURRENT_USER\\Software\\Tarnwick\\";
    // In the platform's (sorted) order of the resource names.
    const std::vector<ToldItem> expected = {
        {L"GlimoraPresetsPatternsbin", key + L"Quadrel", 0, 1},
        {L"Notestxt", folder + L"Notestxt", 0, 0},
        {L"PresetsBouquetsbin", key + L"Quadrel", 0, 1},
        {L"PresetsSketchesbin", key + L"Scrivane", 0, 1},
        {L"ReadMe.txt", folder + L"ReadMe.txt", 0, 0},
        {L"SwirlenGlimoraDemo.8bf", folder + L"SwirlenGlimoraDemo.8bf", 0, 0},
    };
    EXPECT_EQ(expected, observer.told());

    // A failure is told with its reason, and the run goes on.
    tarn_test::TempDir other;
    other.MakeDir("ReadMe.txt");
    RecordingObserver failing;
    EXPECT_FALSE(Install(other.wslash(), failing.get()));
    EXPECT_EQ(6u, failing.told().size());
    ToldItem readMe = failing.About(L"ReadMe.txt");
    EXPECT_EQ(other.wslash() + L"ReadMe.txt", readMe.where);
    EXPECT_EQ(outcome_.file.systemError, readMe.systemError);
    EXPECT_NE(0ul, readMe.systemError);
    EXPECT_EQ(0ul, failing.About(L"SwirlenGlimoraDemo.8bf").systemError);
}

// Folder names in any script, including characters outside the code page,
// a double-byte character whose second byte is a backslash in code page 932
// (表, ソ) and one outside the Basic Multilingual Plane, get the files in
// exactly that folder.
TEST_F(PayloadInstallTest, InstallsIntoExactlyTheFolderNamedInAnyScript)
{
    const wchar_t* const names[] = {
        L"Caf\u00e9 Plug-ins",
        L"\u041f\u043b\u0430\u0433\u0438\u043d\u044b",       // Cyrillic
        L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", // Greek
        L"\u8868",                                                  // 表
        L"\u30bd\u30d5\u30c8",                                    // ソフト
        L"\u30a2\u30d7\u30ea\\Plug-ins",                        // アプリ\Plug-ins
        L"\u5916\u6302 \U0001F3A8",                               // CJK and an emoji
    };
    for (const wchar_t* name : names) {
        std::wstring sub(name);
        SCOPED_TRACE(tarn_test::Narrow(sub));
        tarn_test::TempDir root;
        std::wstring folder = root.MakeDir(sub) + L"\\";
        RecordingObserver observer;
        memset(&outcome_, 0xCC, sizeof outcome_);
        EXPECT_TRUE(Install(folder, observer.get()));
        EXPECT_TRUE(NoFailure(outcome_.file));
        EXPECT_EQ(kAllFilesW, FolderEntriesW(folder));
        EXPECT_EQ(folder + L"ReadMe.txt", observer.About(L"ReadMe.txt").where);
        std::string bytes;
        EXPECT_TRUE(tarn_test::TempDir::ReadFile(folder + L"ReadMe.txt", &bytes));
        EXPECT_EQ(payload_test::ResourceBytes("READ__ME.TXT"), bytes);
        // Nothing beside the named folder: the top level holds only its first part.
        EXPECT_EQ(std::set<std::wstring>({sub.substr(0, sub.find(L'\\'))}), FolderEntriesW(root.wpath()));
    }
}

// A folder works exactly when every target path fits the path buffer
// (539 characters); a file whose path would not fit fails cleanly with
// ERROR_FILENAME_EXCED_RANGE, and no temporary file is left anywhere.
TEST_F(PayloadInstallTest, FolderLengthsThatWorkAreExactlyThoseWhereTheTargetFits)
{
    const size_t lengths[] = {200, 247, 248, 249, 259, 260, 261, 300, 517, 518, 528, 529, 531, 532, 539, 540};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        LongFolder folder(folder_.wpath(), length);
        if (::testing::Test::HasFailure())
            return;
        RecordingObserver observer;
        memset(&outcome_, 0xCC, sizeof outcome_);
        bool everything = Install(folder.text(), observer.get());

        std::set<std::wstring> fitting;
        for (const std::wstring& name : kAllFilesW) {
            SCOPED_TRACE(tarn_test::Narrow(name));
            bool fits = length + name.size() <= static_cast<size_t>(kTargetPathSize - 1);
            ToldItem told = observer.About(name);
            if (fits) {
                fitting.insert(name);
                EXPECT_EQ(0ul, told.systemError);
                EXPECT_EQ(folder.text() + name, told.where);
            } else {
                EXPECT_EQ(static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE), told.systemError);
                EXPECT_EQ(L"", told.where);
            }
        }
        EXPECT_EQ(fitting.size() == kAllFilesW.size(), everything);
        EXPECT_EQ(fitting, folder.Entries());
        EXPECT_EQ(16, StoredBlocks(PresetKind::Bouquets, "PRESETS__BOUQUETSBIN"));
        if (fitting.size() < kAllFilesW.size())
            EXPECT_EQ(static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE), outcome_.file.systemError);
        else
            EXPECT_TRUE(NoFailure(outcome_.file));
    }
}

TEST_F(PayloadInstallTest, ResourceWithANumericIdentifierIsPassedOver)
{
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(nullptr, FindResourceA(self, MAKEINTRESOURCEA(42), MAKEINTRESOURCEA(kPayloadResourceType)));
    InstallOutcome outcome;
    memset(&outcome, 0, sizeof outcome);
    std::wstring folder = folder_.wslash();
    PayloadRun run = {folder.c_str(), &outcome, nullptr, IMAGE_FILE_MACHINE_I386};
    EXPECT_TRUE(InstallPayload(self, MAKEINTRESOURCEW(kPayloadResourceType), MAKEINTRESOURCEW(42),
                               reinterpret_cast<LONG_PTR>(&run)));
    EXPECT_TRUE(NoFailure(outcome.file));
    EXPECT_TRUE(NoFailure(outcome.preset));
    EXPECT_TRUE(FolderEntries(folder_.path()).empty());
}

// The observer's check decides about each file before it takes its place.
// A file it keeps for a newer version installed ends the run: what comes
// after it is not installed. Any other refusal is that file's failure alone.
struct RefusingCheck {
    const wchar_t* file;
    DWORD answer;
    std::vector<std::wstring> checked;
};

DWORD RefuseOne(void* context, const wchar_t* item, HANDLE, const wchar_t*, const BYTE*)
{
    RefusingCheck* check = static_cast<RefusingCheck*>(context);
    check->checked.push_back(item);
    return lstrcmpW(item, check->file) == 0 ? check->answer : static_cast<DWORD>(ERROR_SUCCESS);
}

void Ignore(void*, const wchar_t*, const wchar_t*, unsigned long, int) {}

TEST_F(PayloadInstallTest, CheckKeepingANewerFileEndsTheRunAnyOtherRefusalOnlyItsFile)
{
    const struct {
        const char* name;
        DWORD answer;
        std::set<std::string> installed;
        std::vector<std::wstring> checked;
    } cases[] = {
        // In the platform's (sorted) order: Notestxt, ReadMe.txt, SwirlenGlimoraDemo.8bf, Trailer.dat.
        {"newer version kept", kNewerVersionKept, {"Notestxt"}, {L"Notestxt", L"ReadMe.txt"}},
        {"other refusal", ERROR_INVALID_DATA, {"Notestxt", "SwirlenGlimoraDemo.8bf", "Trailer.dat"},
         {L"Notestxt", L"ReadMe.txt", L"SwirlenGlimoraDemo.8bf", L"Trailer.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarn_test::TempDir folder;
        RefusingCheck check = {L"ReadMe.txt", c.answer, {}};
        const InstallObserver observer = {Ignore, &check, RefuseOne};
        EXPECT_FALSE(Install(folder.wslash(), &observer));
        EXPECT_EQ(c.installed, FolderEntries(folder.path()));
        EXPECT_EQ(c.checked, check.checked);
        EXPECT_EQ(std::wstring(L"ReadMe.txt"), outcome_.file.item);
        EXPECT_EQ(c.answer, outcome_.file.systemError);
    }
}

} // namespace
