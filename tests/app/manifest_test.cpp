// The manifest that the built installer.exe carries (RT_MANIFEST 1): it asks
// for no rights of its own, names the Windows versions it was made for and
// says that it draws itself at the monitor's DPI.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

const std::set<std::string> kSupportedOs = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
};

// The manifest text of a program file, or empty when it has none.
std::string CarriedManifest(const std::string& program)
{
    std::string text;
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return text;
    if (HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */)) {
        HGLOBAL loaded = LoadResource(module, found);
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (bytes)
            text.assign(bytes, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

// Comments may mention any word; only the markup counts.
std::string WithoutComments(std::string text)
{
    for (size_t start; (start = text.find("<!--")) != std::string::npos;) {
        size_t end = text.find("-->", start);
        text.erase(start, end == std::string::npos ? std::string::npos : end + 3 - start);
    }
    return text;
}

// The value of one attribute of every element with the given name.
std::vector<std::string> AttributeOfElements(const std::string& xml, const std::string& element,
                                             const std::string& attribute)
{
    std::vector<std::string> values;
    const std::string open = "<" + element;
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const char after = xml[at + open.size()];
        if (after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != '/' && after != '>')
            continue;
        size_t end = xml.find('>', at);
        std::string tag = xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t name = tag.find(" " + attribute + "=");
        if (name == std::string::npos) {
            values.push_back("");
            continue;
        }
        size_t quote = name + attribute.size() + 2;
        size_t close = tag.find(tag[quote], quote + 1);
        values.push_back(tag.substr(quote + 1, close - quote - 1));
    }
    return values;
}

TEST(InstallerManifest, RunsAsTheInvokingUserAndNamesWindows7To11)
{
    const std::string manifest = CarriedManifest(tarn_test::SiblingProgram("installer.exe"));
    ASSERT_FALSE(manifest.empty()) << "installer.exe carries no manifest 1";
    const std::string xml = WithoutComments(manifest);

    std::vector<std::string> levels = AttributeOfElements(xml, "requestedExecutionLevel", "level");
    ASSERT_EQ(1u, levels.size()) << xml;
    EXPECT_EQ("asInvoker", levels[0]);
    EXPECT_EQ(std::vector<std::string>{"false"}, AttributeOfElements(xml, "requestedExecutionLevel", "uiAccess"));

    // Only inside <compatibility> do the entries count.
    size_t begin = xml.find("<compatibility");
    size_t end = xml.find("</compatibility>");
    ASSERT_NE(std::string::npos, begin) << xml;
    ASSERT_NE(std::string::npos, end);
    std::vector<std::string> ids = AttributeOfElements(xml.substr(begin, end - begin), "supportedOS", "Id");
    EXPECT_EQ(kSupportedOs, std::set<std::string>(ids.begin(), ids.end()));
    EXPECT_EQ(kSupportedOs.size(), ids.size()) << "an entry is listed twice";
}

// The text of the one element with the given name, or "" (none, or more).
std::string ElementText(const std::string& xml, const std::string& element)
{
    const std::string open = "<" + element;
    std::string text;
    int found = 0;
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const char after = xml[at + open.size()];
        if (after != ' ' && after != '>')
            continue; // a longer name that starts alike
        const size_t start = xml.find('>', at) + 1;
        const size_t end = xml.find("</" + element + ">", start);
        text = end == std::string::npos ? "" : xml.substr(start, end - start);
        ++found;
    }
    return found == 1 ? text : "";
}

// Per-monitor DPI awareness (version 2), with the system's DPI for Windows
// that do not know it: dpiAwareness read from Windows 10 1607 on, the first
// value it knows taken; dpiAware read before that. Each in its own namespace
// inside <windowsSettings>, or Windows ignores it.
TEST(InstallerManifest, DeclaresPerMonitorV2DpiAwarenessWithTheSystemDpiAsFallback)
{
    const std::string xml = WithoutComments(CarriedManifest(tarn_test::SiblingProgram("installer.exe")));
    size_t begin = xml.find("<windowsSettings");
    size_t end = xml.find("</windowsSettings>");
    ASSERT_NE(std::string::npos, begin) << xml;
    ASSERT_NE(std::string::npos, end);
    const std::string settings = xml.substr(begin, end - begin);
    EXPECT_NE(std::string::npos, xml.rfind("urn:schemas-microsoft-com:asm.v3", begin)) << "not in an asm.v3 <application>";

    EXPECT_EQ("PerMonitorV2, System", ElementText(settings, "dpiAwareness"));
    EXPECT_EQ(std::vector<std::string>{"http://schemas.microsoft.com/SMI/2016/WindowsSettings"},
              AttributeOfElements(settings, "dpiAwareness", "xmlns"));
    EXPECT_EQ("true", ElementText(settings, "dpiAware"));
    EXPECT_EQ(std::vector<std::string>{"http://schemas.microsoft.com/SMI/2005/WindowsSettings"},
              AttributeOfElements(settings, "dpiAware", "xmlns"));
}

} // namespace
