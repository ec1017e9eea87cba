// A preset that is not a whole number of blocks (short_preset_test.rc) is a
// packaging mistake: it is reported as a preset, with its registry key and
// the reason, and is no failure of the folder; the files around it install.
#include "payload_fixture.h"

namespace {

using payload_test::FolderEntries;
using payload_test::PayloadInstallTest;
using payload_test::RecordingObserver;
using payload_test::ToldItem;

TEST_F(PayloadInstallTest, ShortPresetIsAPresetFailureAndTheFilesStay)
{
    RecordingObserver observer;
    EXPECT_FALSE(Install(folder_.wslash(), observer.get()));

    // Nothing against the folder: the user is not sent to choose another one.
    EXPECT_TRUE(NoFailure(outcome_.file));
    EXPECT_STREQ(L"ShortPresetsBouquetsbin", outcome_.preset.item);
    EXPECT_STREQ(L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Quadrel", outcome_.preset.target);
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_DATA), outcome_.preset.systemError);

    EXPECT_EQ(std::set<std::string>({"AFirst.txt", "ZzLater.txt"}), FolderEntries(folder_.path()));
    EXPECT_TRUE(Installed("AFirst.txt", "A__FIRST.TXT"));
    EXPECT_TRUE(Installed("ZzLater.txt", "ZZ__LATER.TXT"));
    EXPECT_EQ(14, StoredBlocks(PresetKind::Bouquets, "SHORT__PRESETS__BOUQUETSBIN"));

    const std::vector<ToldItem> expected = {
        {L"AFirst.txt", folder_.wslash() + L"AFirst.txt", 0, 0},
        {L"ShortPresetsBouquetsbin", L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Quadrel", ERROR_INVALID_DATA, 1},
        {L"ZzLater.txt", folder_.wslash() + L"ZzLater.txt", 0, 0},
    };
    EXPECT_EQ(expected, observer.told());
}

} // namespace
