// Resource names for carried files: the packer's search finds a name for
// every printable file name, and the installer's own conversion turns it
// back into exactly that name.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "payload/payload.h"
#include "temp_dir.h"
#include "payload/settings_record.h"
#include "tools/packer/payload_names.h"

namespace {

// The installer's conversion, run directly on a copy with canaries behind it.
std::wstring Convert(const std::wstring& resourceName)
{
    // The copy gets its own terminator and then eight 0xCCCC values; the loop below flags any of
    // them the conversion overwrote, since it may write only up to the terminator.
    std::wstring buffer = resourceName;
    buffer.push_back(L'\0');
    buffer.append(8, static_cast<wchar_t>(0xCCCC));
    PayloadFileName(&buffer[0]);
    for (size_t i = resourceName.size() + 1; i < buffer.size(); ++i)
        EXPECT_EQ(static_cast<wchar_t>(0xCCCC), buffer[i]) << "written past the name";
    // Building the result from c_str() cuts it at the first null, so only what the conversion left
    // before its terminator is compared.
    return buffer.c_str();
}

// Each pair is checked both ways: the packer's search must give exactly this resource name, and
// the installer's conversion must turn it back into the file name. Every expected form is upper
// case, and the one for "#1.txt" starts with ':' rather than '#'.
TEST(ResourceNames, WorkedExamplesKeepTheirForm)
{
    const struct {
        const wchar_t* file;
        const wchar_t* resource;
    } cases[] = {
        {L"SwirlenGlimoraDemo.8bf", L"SWIRLEN__GLIMORA__DEMO.8BF"},
        {L"Maker's Guide.txt", L"MAKER'S_GUIDE.TXT"},
        {L"read_me.txt", L":READ:_ME.TXT"},
        {L"#1.txt", L":#1.TXT"},
        {L"Two  Spaces.txt", L"TWO_ SPACES.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tarn_test::Narrow(c.file));
        std::wstring why;
        EXPECT_EQ(c.resource, ResourceNameFor(c.file, &why)) << tarn_test::Narrow(why);
        EXPECT_EQ(c.file, Convert(c.resource));
    }
}

TEST(ResourceNames, EveryListedNameConvertsBack)
{
    std::ifstream list(TARN_NAME_CASES);
    ASSERT_TRUE(list.good()) << TARN_NAME_CASES;
    int count = 0;
    std::string line;
    while (std::getline(list, line)) {
        // Dropping a trailing carriage return makes a list saved with CRLF line ends read the
        // same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Each listed name ends in '|', which keeps trailing spaces in the file; the bar is cut
        // off before the name is used.
        ASSERT_EQ('|', line.back()) << line;
        const std::wstring file = tarn_test::Widen(line.substr(0, line.size() - 1));
        SCOPED_TRACE(line);
        std::wstring why;
        const std::wstring resource = ResourceNameFor(file, &why);
        ASSERT_FALSE(resource.empty()) << tarn_test::Narrow(why);
        EXPECT_EQ(file, Convert(resource));
        ++count;
    }
    // More than twenty names must have been checked, so an empty or wrongly found list fails.
    EXPECT_GT(count, 20);
}

TEST(ResourceNames, EveryPrintableNameHasOne)
{
    const std::wstring alphabet = L"aAbBzZ _.8'19-()#!~$%&";
    // The fixed seed gives the same 20000 names on every run, each 1 to 9 characters long and
    // drawn from the alphabet above.
    std::mt19937 chance(3000);
    for (int n = 0; n < 20000; ++n) {
        std::wstring file;
        for (int k = 1 + static_cast<int>(chance() % 9); k > 0; --k)
            file += alphabet[chance() % alphabet.size()];
        std::wstring why;
        const std::wstring resource = ResourceNameFor(file, &why);
        ASSERT_EQ(file, Convert(resource)) << tarn_test::Narrow(file) << ": " << tarn_test::Narrow(why);
        // Besides converting back, the resource name must already be upper case (CharUpperBuffW
        // leaves it unchanged) and must not begin with '#'.
        std::wstring upper = resource;
        CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
        ASSERT_EQ(upper, resource) << "the resource loader would change its case";
        ASSERT_NE(L'#', resource[0]) << "the resource loader would read a number";
    }
}

TEST(ResourceNames, RefusedNamesSayWhy)
{
    const struct {
        const wchar_t* file;
        const wchar_t* reason;
    } cases[] = {
        {L"", L"the file name is empty"},
        {L"caf\u00e9.txt", L"only printable ASCII"},
        {L"tab\there", L"only printable ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tarn_test::Narrow(c.file));
        // An empty resource name means the name is refused; the reason only has to contain the
        // expected phrase.
        std::wstring why = L"canary";
        EXPECT_EQ(L"", ResourceNameFor(c.file, &why));
        EXPECT_NE(std::wstring::npos, why.find(c.reason)) << tarn_test::Narrow(why);
    }
}

} // namespace
