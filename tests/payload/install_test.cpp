// Installing this program's own payload resources (install_test.rc): files
// under converted names, exclusions, preset routing, and real failures.
#include "payload_fixture.h"

namespace {

using payload_test::FolderEntries;
using payload_test::PayloadInstallTest;

const std::set<std::string> kAllFiles = {"Notestxt", "ReadMe.txt", "SwirlenGlimoraDemo.8bf", "Trailer.dat"};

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

        EXPECT_TRUE(InstallPayloads(GetModuleHandleA(nullptr), folder.wslash().c_str(), &outcome_));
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

TEST_F(PayloadInstallTest, ResourceWithANumericIdentifierIsPassedOver)
{
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(nullptr, FindResourceA(self, MAKEINTRESOURCEA(42), MAKEINTRESOURCEA(kPayloadResourceType)));
    InstallOutcome outcome;
    memset(&outcome, 0, sizeof outcome);
    std::wstring folder = folder_.wslash();
    PayloadRun run = {folder.c_str(), &outcome, nullptr};
    EXPECT_TRUE(InstallPayload(self, MAKEINTRESOURCEW(kPayloadResourceType), MAKEINTRESOURCEW(42),
                               reinterpret_cast<LONG_PTR>(&run)));
    EXPECT_TRUE(NoFailure(outcome.file));
    EXPECT_TRUE(NoFailure(outcome.preset));
    EXPECT_TRUE(FolderEntries(folder_.path()).empty());
}

} // namespace
