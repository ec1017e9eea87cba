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
    EXPECT_EQ(1, outcome_.ok);
    EXPECT_STREQ("", outcome_.item);
    EXPECT_STREQ("", outcome_.target);
    EXPECT_EQ(0ul, outcome_.systemError);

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
        AddExclusion("NotCarried");
        AddExclusion(c.key);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tarnwick");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Tarnwick");

        EXPECT_TRUE(InstallPayloads(GetModuleHandleA(nullptr), folder.slash().c_str(), &outcome_));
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

    EXPECT_EQ(0, outcome_.ok);
    EXPECT_STREQ("Notestxt", outcome_.item);
    EXPECT_EQ(held, outcome_.target);
    EXPECT_TRUE(outcome_.systemError == ERROR_SHARING_VIOLATION || outcome_.systemError == ERROR_ACCESS_DENIED)
        << outcome_.systemError;
    std::string bytes;
    EXPECT_TRUE(tarn_test::TempDir::ReadFile(held, &bytes));
    EXPECT_EQ("earlier notes", bytes);
    // The run went on: everything else is installed, and no temporary file is left.
    EXPECT_EQ(kAllFiles, FolderEntries(folder_.path()));
    EXPECT_TRUE(Installed("ReadMe.txt", "READ__ME.TXT"));
    EXPECT_TRUE(Installed("Trailer.dat", "TRAILER.DAT__"));
    EXPECT_EQ(12, StoredBlocks(PresetKind::Sketches, "PRESETS__SKETCHESBIN"));
}

TEST_F(PayloadInstallTest, TargetNameThatIsAFolderIsReported)
{
    folder_.MakeDir("ReadMe.txt");
    folder_.WriteFile("ReadMe.txt\\inside.txt", "kept");

    EXPECT_FALSE(Install(folder_.slash()));
    EXPECT_EQ(0, outcome_.ok);
    EXPECT_STREQ("ReadMe.txt", outcome_.item);
    EXPECT_EQ(folder_ / "ReadMe.txt", outcome_.target);
    EXPECT_NE(0ul, outcome_.systemError);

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
    EXPECT_STREQ("Notestxt", outcome_.item);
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
        EXPECT_EQ(0, outcome_.ok);
        EXPECT_STREQ("Notestxt", outcome_.item);
        if (c.fits) {
            // The path is whole; the system refuses it.
            EXPECT_EQ(folder + "Notestxt", outcome_.target);
        } else {
            EXPECT_STREQ("", outcome_.target);
            EXPECT_EQ(static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE), outcome_.systemError);
        }
        EXPECT_NE(0ul, outcome_.systemError);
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
    outcome.ok = 1;
    outcome.item[0] = '\0';
    outcome.target[0] = '\0';
    outcome.systemError = 0;
    std::string folder = folder_.slash();
    PayloadRun run = {folder.c_str(), &outcome};
    EXPECT_TRUE(InstallPayload(self, MAKEINTRESOURCEA(kPayloadResourceType), MAKEINTRESOURCEA(42),
                               reinterpret_cast<LONG_PTR>(&run)));
    EXPECT_EQ(1, outcome.ok);
    EXPECT_TRUE(FolderEntries(folder_.path()).empty());
}

} // namespace
