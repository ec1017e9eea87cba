// Resource names to file names, the generator's names for file names, and the
// routing of preset resources by the markers in their converted names.
#include "payload/payload.h"

#include "generated_payload_names.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Converts in a buffer with canary bytes after the text, so that a write past
// the end of the name shows.
std::string Convert(const char* resourceName)
{
    wchar_t buffer[600];
    memset(buffer, 0xCC, sizeof buffer);
    std::wstring wide = tarn_test::Widen(resourceName);
    size_t length = wide.size();
    memcpy(buffer, wide.c_str(), (length + 1) * sizeof(wchar_t));
    wchar_t* result = PayloadFileName(buffer);
    EXPECT_EQ(buffer, result);
    for (size_t i = length + 1; i < sizeof buffer / sizeof buffer[0]; ++i) {
        if (buffer[i] != 0xCCCC) {
            ADD_FAILURE() << "character " << i << " after the name was changed";
            break;
        }
    }
    return tarn_test::Narrow(buffer);
}

struct NameCase {
    const char* resourceName;
    const char* fileName;
};

TEST(PayloadFileName, ConvertsResourceNames)
{
    const NameCase cases[] = {
        // The worked examples.
        {"SWIRLEN__GLIMORA__DEMO.8BF", "SwirlenGlimoraDemo.8bf"},
        {"PRESETS__SKETCHESBIN", "PresetsSketchesbin"},
        {"NOTES:TXT", "Notestxt"},
        {"MY_FILTER.8BF", "My Filter.8bf"},
        {"MAKER'S_GUIDE.TXT", "Maker's Guide.txt"},
        {"FILTER2D.TXT", "Filter2D.txt"},
        // A name that ends in "__" loses both underscores.
        {"TRAILER.DAT__", "Trailer.dat"},
        {"AB__", "Ab"},
        // Three underscores make one space, and the next letter a capital.
        {"A___B", "A B"},
        // The character after a colon keeps its case, even after a non-letter.
        {"A1:B", "A1b"},
        {"X:_Y", "X_y"},
        // The last character is never examined: a final colon or underscore stays.
        {"AB:", "Ab:"},
        {"AB_", "Ab_"},
        // After a digit other than 8 the next letter is a capital; after 8 it is not.
        {"V2B8C", "V2B8c"},
        {"", ""},
        {"Q", "Q"},
        {"_", "_"},
        {"__", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.resourceName);
        EXPECT_EQ(c.fileName, Convert(c.resourceName));
    }
}

TEST(PayloadFileName, IgnoresTheCaseOfTheResourceName)
{
    EXPECT_EQ("SwirlenGlimoraDemo.8bf", Convert("swirlen__Glimora__demo.8Bf"));
}

// The build packs payload files under names found by its generator; each must
// convert back to exactly the file's name.
TEST(PayloadFileName, TurnsGeneratedNamesBackIntoTheirFileNames)
{
    ASSERT_GT(sizeof kGeneratedPayloadNames / sizeof kGeneratedPayloadNames[0], 20u);
    for (const GeneratedPayloadName& generated : kGeneratedPayloadNames) {
        SCOPED_TRACE(std::string("file name \"") + generated.fileName + "\", resource name \"" +
                     generated.resourceName + "\"");
        EXPECT_EQ(generated.fileName, Convert(generated.resourceName));
    }
}

TEST(FindPresetKind, RoutesByTheFirstMarkerInTableOrder)
{
    struct RouteCase {
        const char* fileName;
        bool preset;
        PresetKind kind;
    };
    const RouteCase cases[] = {
        {"PresetsSketchesbin", true, PresetKind::Sketches},
        {"PresetsBouquetsbin", true, PresetKind::Bouquets},
        {"GlimoraPresetsPatternsbin", true, PresetKind::Patterns},
        // Sketches is tested first, wherever the markers stand.
        {"PresetsPatternsbinPresetsSketchesbin", true, PresetKind::Sketches},
        {"PresetsPatternsbinPresetsBouquetsbin", true, PresetKind::Bouquets},
        // The markers are case-sensitive.
        {"Presetssketchesbin", false, PresetKind::Sketches},
        {"SwirlenGlimoraDemo.8bf", false, PresetKind::Sketches},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        PresetKind kind = static_cast<PresetKind>(-1);
        EXPECT_EQ(c.preset, FindPresetKind(tarn_test::Widen(c.fileName).c_str(), &kind));
        if (c.preset)
            EXPECT_EQ(c.kind, kind);
        else
            EXPECT_EQ(static_cast<PresetKind>(-1), kind);
    }
}

} // namespace
