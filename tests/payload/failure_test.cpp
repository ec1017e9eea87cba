// Resources that cannot be installed whole (failure_test.rc): a preset shorter
// than its layout, and an empty resource, which ends the run.
#include "payload_fixture.h"

namespace {

using payload_test::FolderEntries;
using payload_test::PayloadInstallTest;

TEST_F(PayloadInstallTest, ShortPresetStoresItsWholeBlocksAndIsReported)
{
    EXPECT_FALSE(Install(folder_.slash()));
    // A preset failure, with its registry key: no folder could help with it.
    EXPECT_STREQ(L"ShortPresetsBouquetsbin", outcome_.preset.item);
    EXPECT_STREQ(L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Quadrel", outcome_.preset.target);
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_DATA), outcome_.preset.systemError);

    // 14 whole blocks and 5 bytes: the 5 bytes are not read or stored.
    EXPECT_EQ(14, StoredBlocks(PresetKind::Bouquets, "SHORT__PRESETS__BOUQUETSBIN"));
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        EXPECT_FALSE(ValueExists(root, PresetKind::Bouquets, 15));
        EXPECT_FALSE(ValueExists(root, PresetKind::Bouquets, 16));
    }
    EXPECT_TRUE(Installed("AFirst.txt", "A__FIRST.TXT"));
}

TEST_F(PayloadInstallTest, EmptyResourceEndsTheRunAndIsReported)
{
    AddExclusion(L"Short");
    EXPECT_FALSE(Install(folder_.slash()));
    EXPECT_STREQ(L"ZZ__EMPTY.BIN", outcome_.file.item);
    EXPECT_STREQ(L"", outcome_.file.target);
    EXPECT_NE(0ul, outcome_.file.systemError);
    EXPECT_TRUE(NoFailure(outcome_.preset));

    // What came before stays; what comes after the empty resource is not installed.
    EXPECT_EQ(std::set<std::string>({"AFirst.txt"}), FolderEntries(folder_.path()));
    EXPECT_TRUE(Installed("AFirst.txt", "A__FIRST.TXT"));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, PresetKind::Bouquets, 1));
}

} // namespace
