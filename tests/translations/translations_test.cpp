// The installer's own texts in every language it speaks: each table complete
// and with the English markers, each fitting its places on the window in its
// own font; the choice of the language; the maker's language sections.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "app/window/layout.h"
#include "child_process.h"
#include "resource_module.h"
#include "compression/crc32.h"
#include "profile/maker_profile.h"
#include "system_text.h"
#include "temp_dir.h"
#include "tools/packer/maker_texts.h"
#include "translations/language_choice.h"
#include "translations/packed_texts.h"
#include "translations/program_text_ids.h"
#include "translations/string_table.h"

namespace {

using tarn_test::Utf8;

// The languages the installer speaks, by the tags their tables give.
const char* const kLanguages[] = {"en", "de", "fr", "es", "it", "pt-BR", "nl", "pl", "ru", "ja", "zh-Hans", "ko"};

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

HMODULE Self() { return GetModuleHandleW(nullptr); }

TextLanguages ProgramTables(HMODULE module = Self())
{
    TextLanguages tables;
    ListTextLanguages(module, IDS_LANGUAGE_TAG, &tables);
    return tables;
}

struct LanguageSearch {
    LANGID wanted;
    bool found;
};

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context)
{
    auto* search = reinterpret_cast<LanguageSearch*>(context);
    search->found = search->found || language == search->wanted;
    return TRUE;
}

// Whether the block has a copy in exactly that language: FindResourceEx may
// hand out another language's for one the module lacks.
bool HasLanguage(HMODULE module, LPCWSTR block, LANGID language)
{
    LanguageSearch search = {language, false};
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(6), block, OnLanguage, reinterpret_cast<LONG_PTR>(&search));
    return search.found;
}

struct BlockSearch {
    LANGID language;
    std::vector<UINT> blocks;
};

BOOL CALLBACK OnBlock(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR context)
{
    auto* search = reinterpret_cast<BlockSearch*>(context);
    if (IS_INTRESOURCE(name) && HasLanguage(module, name, search->language))
        search->blocks.push_back(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// Every id the table of that language holds a text for, with that text as
// stored (terminator included).
std::map<UINT, std::wstring> TableOf(LANGID language)
{
    BlockSearch search = {language, {}};
    EnumResourceNamesW(Self(), MAKEINTRESOURCEW(6), OnBlock, reinterpret_cast<LONG_PTR>(&search));
    std::map<UINT, std::wstring> texts;
    for (UINT block : search.blocks) {
        for (UINT k = 0; k < 16; ++k) {
            const UINT id = (block - 1) * 16 + k;
            const wchar_t* text = nullptr;
            int length = 0;
            if (FindTableText(Self(), id, language, &text, &length))
                texts[id] = std::wstring(text, length);
        }
    }
    return texts;
}

// The ids and names of the header, as the program's developers wrote them:
// the log's are the ones named IDS_LOG_.
std::map<UINT, std::string> IdNames()
{
    std::map<UINT, std::string> names;
    std::ifstream header(TARN_SOURCE_DIR "/translations/program_text_ids.h");
    std::string line;
    while (std::getline(header, line)) {
        std::istringstream words(line);
        std::string define, name;
        UINT id = 0;
        if (words >> define >> name >> id && define == "#define" && name.compare(0, 4, "IDS_") == 0)
            names[id] = name;
    }
    return names;
}

// The log's texts, and the one shown when every other text is unreadable,
// are English only.
bool StaysEnglish(UINT id)
{
    static const std::map<UINT, std::string> names = IdNames();
    auto found = names.find(id);
    return id == IDS_TEXTS_DAMAGED || (found != names.end() && found->second.compare(0, 8, "IDS_LOG_") == 0);
}

// The markers of a text: %1 to %3, and wsprintfW's fields, in order.
std::vector<std::wstring> Markers(const std::wstring& text)
{
    std::vector<std::wstring> markers;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'%')
            continue;
        size_t end = i + 1;
        while (end < text.size() && (iswdigit(text[end]) || text[end] == L'l'))
            ++end;
        if (end < text.size() && (text[i + 1] < L'1' || text[i + 1] > L'3'))
            ++end; // a field's conversion letter
        markers.push_back(text.substr(i, end - i));
        i = end - 1;
    }
    std::sort(markers.begin(), markers.end());
    return markers;
}

std::string Join(const std::vector<std::wstring>& markers)
{
    std::string out;
    for (const std::wstring& m : markers)
        out += Utf8(m) + " ";
    return out;
}

TEST(ProgramTables, EveryLanguageIsThereUnderItsOwnTagAndResourceLanguage)
{
    const TextLanguages tables = ProgramTables();
    EXPECT_EQ(static_cast<int>(sizeof kLanguages / sizeof kLanguages[0]), tables.count);
    for (const char* tag : kLanguages) {
        SCOPED_TRACE(tag);
        const TextLanguage* table = FindTextLanguage(tables, Wide(tag).c_str());
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(Wide(tag), table->tag) << "the tag as Windows writes it";
        // The table's resource language is the language its tag names, so
        // that a wrong LANGUAGE line or a copied tag shows.
        EXPECT_EQ(table->resourceLanguage, LANGIDFROMLCID(LocaleNameToLCID(table->tag, 0)));
        EXPECT_EQ(table->resourceLanguage, TableForLanguage(tables, table->tag, L"en"));
    }
}

// Every table holds every id of the English one but the log's, no other,
// each text terminated and with the English markers.
TEST(ProgramTables, EveryTableHoldsEveryIdWithTheEnglishMarkers)
{
    const std::map<UINT, std::wstring> english = TableOf(kReferenceLanguage);
    ASSERT_GT(english.size(), 40u);
    // Every id of the header has its English text, and every English text
    // its id in the header.
    const std::map<UINT, std::string> names = IdNames();
    ASSERT_GT(names.size(), 40u);
    for (const auto& [id, name] : names)
        EXPECT_EQ(1u, english.count(id)) << name << " has no English text";
    for (const auto& entry : english)
        EXPECT_EQ(1u, names.count(entry.first)) << "English text " << entry.first << " has no id in the header";
    for (UINT id : {IDS_LOG_START, IDS_LOG_SYSTEM_ERROR, IDS_LOG_DAMAGED}) {
        EXPECT_TRUE(StaysEnglish(id)) << id;
        EXPECT_EQ(1u, english.count(id)) << "log id " << id << " missing in English";
    }
    const TextLanguages tables = ProgramTables();
    for (int t = 0; t < tables.count; ++t) {
        const TextLanguage& table = tables.list[t];
        SCOPED_TRACE(Utf8(table.tag));
        const std::map<UINT, std::wstring> texts = TableOf(table.resourceLanguage);
        for (const auto& [id, reference] : english) {
            SCOPED_TRACE(id);
            if (StaysEnglish(id) && table.resourceLanguage != kReferenceLanguage) {
                EXPECT_EQ(0u, texts.count(id)) << "stays English";
                continue;
            }
            auto found = texts.find(id);
            ASSERT_NE(texts.end(), found) << "missing";
            const std::wstring& text = found->second;
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(L'\0', text.back()) << "stored without its terminator";
            EXPECT_EQ(text.size() - 1, wcslen(text.c_str())) << "a zero inside the text";
            EXPECT_EQ(Join(Markers(reference)), Join(Markers(text)));
            if (id == IDS_HELP_EXIT || id == IDS_HELP_BEGIN || id == IDS_HELP_FINISH)
                EXPECT_EQ(std::wstring::npos, text.find(L'@')) << "the status line ends a text at '@'";
            EXPECT_EQ(reference.size() > 1 && reference[0] == L'\r', text[0] == L'\r') << "a leading line break";
        }
        for (const auto& entry : texts)
            EXPECT_EQ(1u, english.count(entry.first)) << "id " << entry.first << " is not in the English table";
    }
}

// The markers are read as the program reads them: a table whose text lost a
// marker or gained one shows.
TEST(ProgramTables, MarkersAreReadAsTheProgramReadsThem)
{
    EXPECT_EQ("%1 %2 %3 ", Join(Markers(L"a %2 b %1: %3")));
    EXPECT_EQ("%02u %04u %d %lu ", Join(Markers(L"%04u-%02u %d (%lu)")));
    EXPECT_NE(Join(Markers(L"%1 and %2")), Join(Markers(L"%1 and %1")));
}

// The installer's own texts on the window fit their places in every
// language, measured in the font it draws that language in as the packer
// measures them, and that font has every character of them: the prompt
// even on the narrowest background the packer takes (it refuses a maker's
// background too narrow for it), the rest on the installer's own window;
// the uninstaller's lines where the maker's completion lines stand by
// default, its prompt with the example product's name.
TEST(ProgramTables, TextsFitTheirPlacesInEveryLanguage)
{
    const InstallerLayout layout = ComputeLayout(500, 292);
    const int completionRoom = layout.width - kDefaultCompletionX;
    const int uninstallPromptRoom = layout.width - layout.selectionText.x;
    // The check box and its caption's start must fit: 311 pixels.
    const int narrowest = static_cast<int>(ComponentSelectorPosition.left) + ComponentCaptionDx + 1;
    const int promptRoom = ComputeLayout(narrowest, 292).width - layout.selectionText.x;
    ASSERT_EQ(291, promptRoom);
    const int statusRoom = layout.statusRect.right - layout.statusRect.left;
    const TextLanguages tables = ProgramTables();
    ASSERT_GT(tables.count, 0);
    for (int t = 0; t < tables.count; ++t) {
        const TextLanguage& table = tables.list[t];
        SCOPED_TRACE(Utf8(table.tag));
        const TextFont font = FontForLanguage(Self(), tables, table.tag, L"en");
        const struct {
            UINT id;
            int height;
            int room; // 0: the folder list's, as wide as the window
        } places[] = {
            {IDS_PROMPT_NO_EDITOR, 13, promptRoom}, {IDS_HELP_EXIT, 13, statusRoom},
            {IDS_HELP_BEGIN, 13, statusRoom},       {IDS_HELP_FINISH, 13, statusRoom},
            {IDS_BROWSE_ENTRY, 13, layout.listWidth - 20},
            {IDS_HELP_REMOVE, 13, statusRoom},
            {IDS_UNINSTALL_PROMPT, 13, uninstallPromptRoom},
            {IDS_UNINSTALL_PRESETS1, 13, completionRoom}, {IDS_UNINSTALL_PRESETS2, 13, completionRoom},
            {IDS_UNINSTALL_PRESETS3, 13, completionRoom}, {IDS_UNINSTALL_DONE1, 16, completionRoom},
            {IDS_UNINSTALL_DONE2, 16, completionRoom},    {IDS_UNINSTALL_DONE3, 16, completionRoom},
            {IDS_UNINSTALL_PARTIAL1, 16, completionRoom}, {IDS_UNINSTALL_PARTIAL2, 16, completionRoom},
            {IDS_UNINSTALL_PARTIAL3, 16, completionRoom},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(place.id);
            const wchar_t* text = TerminatedTableText(Self(), place.id, table.resourceLanguage);
            ASSERT_NE(nullptr, text);
            std::vector<uint32_t> missing = {0xCCCC};
            std::wstring face;
            // The uninstaller's prompt names the product.
            std::wstring shown = text;
            const size_t product = shown.find(L"%1");
            if (product != std::wstring::npos)
                shown.replace(product, 2, L"Swirlen Glimora demo");
            const SIZE size = MeasureTextBox(shown, font, place.height, false, &missing, &face);
            EXPECT_TRUE(missing.empty()) << Utf8(face) << " lacks " << missing.size() << " of its characters";
            EXPECT_GT(size.cx, 0);
            EXPECT_LE(size.cx, place.room) << Utf8(shown) << " in " << Utf8(face);
        }
        // The status line's build sentence with each machine's short name,
        // in the same language.
        for (UINT sentence : {IDS_STATUS_BUILD, IDS_STATUS_NO_BUILD}) {
            for (UINT machine : {IDS_MACHINE_X86_SHORT, IDS_MACHINE_X64_SHORT, IDS_MACHINE_ARM64}) {
                SCOPED_TRACE(testing::Message() << sentence << " with " << machine);
                const wchar_t* text = TerminatedTableText(Self(), sentence, table.resourceLanguage);
                const wchar_t* name = TerminatedTableText(Self(), machine, table.resourceLanguage);
                ASSERT_NE(nullptr, text);
                ASSERT_NE(nullptr, name);
                std::wstring shown = text;
                for (size_t at = shown.find(L"%1"); at != std::wstring::npos; at = shown.find(L"%1", at))
                    shown.replace(at, 2, name);
                std::vector<uint32_t> missing = {0xCCCC};
                std::wstring face;
                const SIZE size = MeasureTextBox(shown, font, 13, false, &missing, &face);
                EXPECT_TRUE(missing.empty()) << Utf8(face) << " lacks " << missing.size() << " of its characters";
                EXPECT_LE(size.cx, statusRoom) << Utf8(shown) << " in " << Utf8(face);
            }
        }
    }
}

// Each language's texts are drawn in its own script: the fonts the choice
// gives measure the texts with all their characters, where the English font
// would not.
TEST(ProgramTables, ScriptsOutsideWesternEuropeGetTheirOwnFaces)
{
    const TextLanguages tables = ProgramTables();
    const struct {
        const wchar_t* tag;
        const wchar_t* face;
        BYTE charset;
    } cases[] = {
        {L"de", L"MS Sans Serif", ANSI_CHARSET},     {L"pl", L"MS Sans Serif", EASTEUROPE_CHARSET},
        {L"ru", L"MS Sans Serif", RUSSIAN_CHARSET},  {L"ja", L"MS UI Gothic", SHIFTJIS_CHARSET},
        {L"zh-Hans", L"SimSun", GB2312_CHARSET},     {L"ko", L"Gulim", HANGUL_CHARSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.tag));
        const TextFont font = FontForLanguage(Self(), tables, c.tag, L"en");
        ASSERT_NE(nullptr, font.faces);
        EXPECT_EQ(0, wcsncmp(font.faces, c.face, wcslen(c.face))) << Utf8(font.faces);
        EXPECT_EQ(c.charset, font.charset);
    }
}

std::string Fixture() { return tarn_test::SiblingProgram("language_fixture.dll"); }

LANGID LanguageOf(const wchar_t* tag) { return LANGIDFROMLCID(LocaleNameToLCID(tag, 0)); }

// The user's language (or /LANG=), then its neutral language, then the
// maker's default, French in the fixture; a section's language counts as
// much as a table's.
TEST(LanguageChoice, LanguageThenItsNeutralThenTheMakersDefault)
{
    ResourceModule module(Fixture());
    ASSERT_NE(nullptr, module.get());
    const struct {
        const wchar_t* requested;
        const wchar_t* tag;
        const wchar_t* table;   // the program's table in use
        const wchar_t* section; // the maker's section in use; null: the default one
    } cases[] = {
        {L"de", L"de", L"de", L"de"},
        {L"de-AT", L"de", L"de", L"de"},         // its neutral language
        {L"DE-at", L"de", L"de", L"de"},         // any case
        {L"sv-SE", L"sv", L"fr", L"sv"},         // a section alone; the program's texts in the maker's default
        {L"pt-BR", L"pt-BR", L"pt-BR", nullptr}, // a table alone; the maker's default texts
        {L"pt-PT", L"fr", L"fr", nullptr},       // neither it nor "pt" is there: the maker's default
        {L"zh-CN", L"zh-Hans", L"zh-Hans", nullptr},
        {L"zh-SG", L"zh-Hans", L"zh-Hans", nullptr},
        {L"zh-TW", L"fr", L"fr", nullptr},       // Traditional Chinese is another language
        {L"ja-JP", L"ja", L"ja", nullptr},
        {L"en-GB", L"en", L"en", nullptr},
        {L"xx", L"fr", L"fr", nullptr},          // no language at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.requested));
        LanguageChoice choice;
        memset(&choice, 0xCC, sizeof choice);
        ChooseLanguage(module.get(), c.requested, kProfileStringBase + kProfileLanguageSlot, &choice);
        EXPECT_EQ(std::wstring(c.tag), choice.tag);
        EXPECT_EQ(std::wstring(L"fr"), choice.makerDefault);
        EXPECT_EQ(LanguageOf(c.table), choice.programTable);
        EXPECT_EQ(c.section ? LanguageOf(c.section) : static_cast<LANGID>(LANG_NEUTRAL), choice.makerSection);
    }
}

// Without a maker's texts the default language is English; without /LANG=
// the user's language is taken (English in this test bed).
TEST(LanguageChoice, WithoutMakersTextsEnglishIsTheDefault)
{
    LanguageChoice choice;
    ChooseLanguage(Self(), L"xx", kProfileStringBase + kProfileLanguageSlot, &choice);
    EXPECT_STREQ(L"en", choice.tag);
    EXPECT_EQ(kReferenceLanguage, choice.programTable);
    EXPECT_EQ(LANG_NEUTRAL, choice.makerSection);

    wchar_t user[LOCALE_NAME_MAX_LENGTH] = L"";
    ASSERT_GT(LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), user, LOCALE_NAME_MAX_LENGTH, 0), 0);
    LanguageChoice asUser, asked;
    ChooseLanguage(Self(), nullptr, kProfileStringBase + kProfileLanguageSlot, &asUser);
    ChooseLanguage(Self(), user, kProfileStringBase + kProfileLanguageSlot, &asked);
    EXPECT_STREQ(asked.tag, asUser.tag) << Utf8(user);
    EXPECT_EQ(asked.programTable, asUser.programTable);
}

// The program's texts and the maker's are drawn each in the font of its own
// language: Japanese program texts beside the maker's French default, and a
// Swedish section in the faces of the table it falls back to.
TEST(LanguageChoice, ProgramAndMakerTextsEachGetTheirLanguagesFont)
{
    ResourceModule module(Fixture());
    ASSERT_NE(nullptr, module.get());
    LanguageChoice choice;
    ChooseLanguage(module.get(), L"ja", kProfileStringBase + kProfileLanguageSlot, &choice);
    ASSERT_NE(nullptr, choice.programFont.faces);
    ASSERT_NE(nullptr, choice.makerFont.faces);
    EXPECT_EQ(0, wcsncmp(choice.programFont.faces, L"MS UI Gothic", 12)) << Utf8(choice.programFont.faces);
    EXPECT_EQ(SHIFTJIS_CHARSET, choice.programFont.charset);
    EXPECT_STREQ(L"MS Sans Serif", choice.makerFont.faces);
    EXPECT_EQ(ANSI_CHARSET, choice.makerFont.charset);

    ChooseLanguage(module.get(), L"sv", kProfileStringBase + kProfileLanguageSlot, &choice);
    EXPECT_STREQ(L"MS Sans Serif", choice.makerFont.faces);
    EXPECT_EQ(ANSI_CHARSET, choice.makerFont.charset);
}

// A maker's German section gives two texts; the other texts are the default
// section's, and a section the module lacks gives the default ones alone.
TEST(MakerProfile, GermanSectionOverridesTwoKeysAndTheDefaultGivesTheRest)
{
    ResourceModule module(Fixture());
    ASSERT_NE(nullptr, module.get());
    const std::wstring defaults[kProfileTextCount] = {
        L"Corvane : Installation", L"www.corvane.example", L"https://corvane.example/aide",
        L"Visiter le site de Corvane", L"Lumetric Haze", L"Cochez pour installer Lumetric Haze", L"Haze",
        L"Corvane", L"Choisissez un dossier", L"Où installer ?", L"Installation terminée.",
        L"Redémarrez l’éditeur", L"d’images.",
    };
    const struct {
        LANGID section;
        std::map<ProfileText, std::wstring> own;
    } cases[] = {
        {LanguageOf(L"de"),
         {{ProfileText::WindowTitle, L"Corvane : Einrichtung"}, {ProfileText::Completion1, L"Installation abgeschlossen."}}},
        {LanguageOf(L"sv"), {{ProfileText::ListPrompt, L"Var ska filerna installeras?"}}},
        {LanguageOf(L"ja"), {}},
        {LANG_NEUTRAL, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        MakerProfile profile;
        memset(&profile, 0xCC, sizeof profile);
        LoadMakerProfile(module.get(), c.section, &profile);
        for (int i = 0; i < kProfileTextCount; ++i) {
            SCOPED_TRACE(i);
            const auto own = c.own.find(static_cast<ProfileText>(i));
            EXPECT_EQ(own != c.own.end() ? own->second : defaults[i], ProfileTextOf(&profile, static_cast<ProfileText>(i)));
        }
    }
}

// A copy of the fixture with a packed table: a Swedish block with its tag
// and faces, stored (method 0), its checksum as given.
std::wstring FixtureWithPackedSwedish(const tarn_test::TempDir& folder, const std::wstring& name, bool damaged)
{
    const std::wstring copy = folder / name;
    EXPECT_TRUE(CopyFileW(tarn_test::Widen(Fixture()).c_str(), copy.c_str(), FALSE));
    std::vector<BYTE> block;
    auto put16 = [](std::vector<BYTE>& out, unsigned v) { out.insert(out.end(), {BYTE(v), BYTE(v >> 8)}); };
    auto put32 = [&](std::vector<BYTE>& out, DWORD v) { put16(out, v & 0xFFFF); put16(out, v >> 16); };
    for (const wchar_t* text : {L"sv", L"Tahoma"}) {
        put16(block, static_cast<unsigned>(wcslen(text) + 1));
        for (const wchar_t* c = text; *c; ++c)
            put16(block, *c);
        put16(block, 0);
    }
    for (int i = 2; i < 16; ++i)
        put16(block, 0);
    std::vector<BYTE> blocks;
    put16(blocks, LanguageOf(L"sv"));
    put16(blocks, IDS_LANGUAGE_TAG / 16 + 1);
    put32(blocks, static_cast<DWORD>(block.size()));
    blocks.insert(blocks.end(), block.begin(), block.end());
    std::vector<BYTE> resource;
    put32(resource, static_cast<DWORD>(blocks.size()));
    put32(resource, Crc32(0, blocks.data(), blocks.size()) ^ (damaged ? 1u : 0u));
    resource.insert(resource.end(), 6, 0); // stored: no properties
    resource.insert(resource.end(), blocks.begin(), blocks.end());
    HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
    EXPECT_NE(nullptr, update);
    EXPECT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(kPackedTextsResourceType), MAKEINTRESOURCEW(1), 0,
                                resource.data(), static_cast<DWORD>(resource.size())));
    EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
    return copy;
}

// A packed table counts as a table of its language; a damaged one (another
// checksum) is left out, and the plain tables still serve.
TEST(PackedTables, AreReadAsTablesAndDamagedOnesAreLeftOut)
{
    tarn_test::TempDir folder;
    const std::wstring intact = FixtureWithPackedSwedish(folder, L"intact.dll", false);
    const std::wstring damaged = FixtureWithPackedSwedish(folder, L"damaged.dll", true);
    const struct {
        const std::wstring* file;
        bool swedish;
    } cases[] = {{&intact, true}, {&damaged, false}, {&intact, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swedish);
        ResourceModule module(tarn_test::Narrow(*c.file));
        ASSERT_NE(nullptr, module.get());
        const TextLanguages tables = ProgramTables(module.get());
        EXPECT_EQ(c.swedish ? 13 : 12, tables.count);
        EXPECT_EQ(c.swedish, FindTextLanguage(tables, L"sv") != nullptr);
        LanguageChoice choice;
        ChooseLanguage(module.get(), L"sv", kProfileStringBase + kProfileLanguageSlot, &choice);
        EXPECT_EQ(c.swedish ? LanguageOf(L"sv") : LanguageOf(L"fr"), choice.programTable);
        EXPECT_STREQ(c.swedish ? L"Tahoma" : L"MS Sans Serif", choice.programFont.faces);
        EXPECT_STREQ(L"de", TerminatedTableText(module.get(), IDS_LANGUAGE_TAG, LanguageOf(L"de")));
    }
}

TEST(DescribeLanguage, NamesTheLanguageInItselfAndNeverOverruns)
{
    wchar_t text[64];
    DescribeLanguage(L"de", text, 64);
    EXPECT_STREQ(L"Deutsch (de)", text);
    DescribeLanguage(L"ja", text, 64);
    EXPECT_STREQ(L"\u65e5\u672c\u8a9e (ja)", text);
    DescribeLanguage(L"xx", text, 64);
    EXPECT_STREQ(L"xx", text);
    wchar_t small[8];
    for (wchar_t& c : small)
        c = static_cast<wchar_t>(0xCCCC);
    DescribeLanguage(L"de", small, 5);
    EXPECT_STREQ(L"Deut", small);
    EXPECT_EQ(static_cast<wchar_t>(0xCCCC), small[5]);
}

} // namespace
