// The installer's command line: which arguments it understands, what it takes
// for the folder and the log, and what it refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/program_texts.h"
#include "app/uninstall/uninstall_run.h"
#include "app/unattended/unattended_install.h"
#include "system_text.h"

namespace {

using tarn_test::SystemText;
using tarn_test::SystemTextWide;
using tarn_test::Utf8;

// One row of the table: force and removeUninstaller default to 0, so most rows leave them out. A
// refused row still lists the fields set before the refusal, such as silent from a /S ahead of the
// bad argument.
struct Case {
    const char* name;
    std::wstring line;
    bool ok;
    int silent;
    int usage;
    std::wstring folder;
    std::wstring log;
    std::wstring badArgument;
    int force = 0;
    unsigned long removeUninstaller = 0;
};

// Parsed into a structure full of 0xCC bytes: every field must be set.
CommandLine Parse(const std::wstring& line, bool* ok)
{
    CommandLine parsed;
    // Parse fills the structure with 0xCC, so a field ParseCommandLine leaves unset shows as a
    // mismatch.
    memset(&parsed, 0xCC, sizeof parsed);
    *ok = ParseCommandLine(line.c_str(), &parsed);
    return parsed;
}

TEST(CommandLine, TableOfLines)
{
    // "C:\\" plus kFolderTextSize - 5 letters is kFolderTextSize - 2 characters, the longest
    // folder accepted; the row with one more letter is refused.
    const std::wstring longFolder = L"C:\\" + std::wstring(kFolderTextSize - 5, L'f');  // kFolderTextSize - 2 long
    // "C:\\" plus LogPathSize - 4 letters is LogPathSize - 1 characters, the longest log name
    // accepted; one more is refused.
    const std::wstring longLog = L"C:\\" + std::wstring(LogPathSize - 4, L'l');         // LogPathSize - 1 long
    // Everything after /D= is the folder, blanks and all, with only trailing blanks cut; a refused
    // line names its first bad argument, cut to BadArgumentSize - 1 characters.
    const Case cases[] = {
        {"no arguments, quoted program", L"\"C:\\Program Files\\Setup\\installer.exe\"", true, 0, 0, L"", L"", L""},
        {"no arguments, blanks after the program", L"installer.exe   ", true, 0, 0, L"", L"", L""},
        {"empty line", L"", true, 0, 0, L"", L"", L""},
        {"silent", L"\"C:\\a b\\installer.exe\" /S", true, 1, 0, L"", L"", L""},
        {"silent in small letters", L"installer /s", true, 1, 0, L"", L"", L""},
        {"silent right after the quoted program", L"\"C:\\a b\\installer.exe\"/S", true, 1, 0, L"", L"", L""},
        {"folder with spaces", L"installer /S /D=C:\\Program Files\\Editor\\Plug-ins", true, 1, 0,
         L"C:\\Program Files\\Editor\\Plug-ins", L"", L""},
        {"blanks after the folder", L"installer /S /D=C:\\Ed\\Plug-ins  \t", true, 1, 0, L"C:\\Ed\\Plug-ins", L"", L""},
        {"folder takes the rest of the line", L"installer /D=C:\\a /S /LOG=x", true, 0, 0, L"C:\\a /S /LOG=x", L"", L""},
        {"double blanks inside the folder stay", L"installer /d=C:\\a  b\\", true, 0, 0, L"C:\\a  b\\", L"", L""},
        {"quoted log and non-ASCII folder", L"installer /S /LOG=\"C:\\My Logs\\setup.log\" /D=D:\\Плагины 表\\😀",
         true, 1, 0, L"D:\\Плагины 表\\😀", L"C:\\My Logs\\setup.log", L""},
        {"whole log argument quoted", L"installer \"/LOG=C:\\My Logs\\a.log\" /S", true, 1, 0, L"",
         L"C:\\My Logs\\a.log", L""},
        {"backslash before a quote is no escape", L"installer /log=\"C:\\Logs\\\" /S", true, 1, 0, L"", L"C:\\Logs\\",
         L""},
        {"network folder", L"installer /S /D=\\\\server\\share\\Plug-ins", true, 1, 0, L"\\\\server\\share\\Plug-ins",
         L"", L""},
        {"usage", L"installer /?", true, 0, 1, L"", L"", L""},
        {"longest folder", L"installer /D=" + longFolder, true, 0, 0, longFolder, L"", L""},
        {"longest log", L"installer /LOG=" + longLog, true, 0, 0, L"", longLog, L""},
        {"force", L"installer /S /force /D=C:\\x", true, 1, 0, L"C:\\x", L"", L"", 1},
        {"uninstaller's copy", L"uninstall.exe /REMOVE-UNINSTALLER=124", true, 0, 0, L"", L"", L"", 0, 124},

        {"unknown switch", L"installer /X", false, 0, 0, L"", L"", L"/X"},
        {"unknown word after silent", L"installer /S extra /LOG=a.log", false, 1, 0, L"", L"a.log", L"extra"},
        {"first of two unknown arguments", L"installer /A /B", false, 0, 0, L"", L"", L"/A"},
        {"a longer switch is not silent", L"installer /SILENT", false, 0, 0, L"", L"", L"/SILENT"},
        {"log without a name", L"installer /S /LOG=", false, 1, 0, L"", L"", L"/LOG="},
        {"folder without a name", L"installer /S /D=   ", false, 1, 0, L"", L"", L"/D=   "},
        {"quoted folder", L"installer /D=\"C:\\Program Files\\X\"", false, 0, 0, L"", L"",
         L"/D=\"C:\\Program Files\\X\""},
        {"quote inside the folder", L"installer /D=C:\\Program Files\\X\"", false, 0, 0, L"", L"",
         L"/D=C:\\Program Files\\X\""},
        {"quoted folder argument", L"installer \"/D=C:\\Program Files\\X\"", false, 0, 0, L"", L"",
         L"\"/D=C:\\Program Files\\X\""},
        {"relative folder", L"installer /D=Plug-ins", false, 0, 0, L"", L"", L"/D=Plug-ins"},
        {"drive-relative folder", L"installer /D=C:Ed1", false, 0, 0, L"", L"", L"/D=C:Ed1"},
        {"network folder without a server", L"installer /D=\\\\\\share", false, 0, 0, L"", L"", L"/D=\\\\\\share"},
        {"folder one character too long", L"installer /D=" + longFolder + L"g", false, 0, 0, L"", L"",
         (L"/D=" + longFolder).substr(0, BadArgumentSize - 1)},
        {"log one character too long", L"installer /LOG=" + longLog + L"m", false, 0, 0, L"", L"",
         (L"/LOG=" + longLog).substr(0, BadArgumentSize - 1)},
        {"log with an open quote", L"installer /LOG=\"C:\\a b.log /S", false, 0, 0, L"", L"",
         L"/LOG=\"C:\\a b.log /S"},
        {"a longer switch is not force", L"installer /FORCED", false, 0, 0, L"", L"", L"/FORCED"},
        {"copy without a handle", L"uninstall /REMOVE-UNINSTALLER=", false, 0, 0, L"", L"", L"/REMOVE-UNINSTALLER="},
        {"copy with a handle of 0", L"uninstall /REMOVE-UNINSTALLER=0", false, 0, 0, L"", L"",
         L"/REMOVE-UNINSTALLER=0"},
        {"copy with no number", L"uninstall /REMOVE-UNINSTALLER=12x", false, 0, 0, L"", L"",
         L"/REMOVE-UNINSTALLER=12x"},
        {"copy with a number too long", L"uninstall /REMOVE-UNINSTALLER=1234567890", false, 0, 0, L"", L"",
         L"/REMOVE-UNINSTALLER=1234567890"},
        // The system takes these past its own path rules: "q9." and "q9"
        // would be two folders, and devices can be reached.
        {"folder in the \\\\?\\ form", L"installer /S /D=\\\\?\\C:\\w\\q9.", false, 1, 0, L"", L"",
         L"/D=\\\\?\\C:\\w\\q9."},
        {"folder in the \\\\.\\ form", L"installer /S /D=\\\\.\\C:\\w", false, 1, 0, L"", L"", L"/D=\\\\.\\C:\\w"},
        {"network folder in the \\\\?\\ form", L"installer /D=\\\\?\\UNC\\server\\share", false, 0, 0, L"", L"",
         L"/D=\\\\?\\UNC\\server\\share"},
        {"a server named ?x is a server", L"installer /D=\\\\?x\\share", true, 0, 0, L"\\\\?x\\share", L"", L""},
        // Names Windows keeps for devices, in any component, any case, with
        // an extension or blanks before it.
        {"device as the last level", L"installer /S /D=C:\\w\\CON", false, 1, 0, L"", L"", L"/D=C:\\w\\CON"},
        {"device in small letters", L"installer /S /D=C:\\w\\nul", false, 1, 0, L"", L"", L"/D=C:\\w\\nul"},
        {"device in the middle", L"installer /D=C:\\Com1\\x", false, 0, 0, L"", L"", L"/D=C:\\Com1\\x"},
        {"device with an extension", L"installer /D=C:\\w\\lpt9.txt", false, 0, 0, L"", L"", L"/D=C:\\w\\lpt9.txt"},
        {"device with blanks before the dot", L"installer /D=C:\\w\\aux  .x\\", false, 0, 0, L"", L"",
         L"/D=C:\\w\\aux  .x\\"},
        {"device names inside longer names are names", L"installer /D=C:\\CONSOLE\\com0\\COM10\\nulx\\a.prn", true, 0,
         0, L"C:\\CONSOLE\\com0\\COM10\\nulx\\a.prn", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts opposite the expected result, so an untouched ok fails.
        bool ok = !c.ok;
        CommandLine parsed = Parse(c.line, &ok);
        EXPECT_EQ(c.ok, ok);
        // bad is 1 exactly when the line is refused.
        EXPECT_EQ(c.ok ? 0 : 1, parsed.bad);
        EXPECT_EQ(c.silent, parsed.silent);
        EXPECT_EQ(c.usage, parsed.usage);
        EXPECT_EQ(Utf8(c.folder), Utf8(parsed.folder));
        EXPECT_EQ(Utf8(c.log), Utf8(parsed.logFile));
        EXPECT_EQ(Utf8(c.badArgument), Utf8(parsed.badArgument));
        EXPECT_EQ(c.force, parsed.force);
        EXPECT_EQ(c.removeUninstaller, parsed.removeUninstaller);
    }
}

// The machine type of the folder's editor, named by its keyword in any case.
TEST(CommandLine, MachineIsOneOfTheThreeKeywords)
{
    // x86, x64 and arm64 in any case; no /MACHINE= leaves 0, and amd64, an empty keyword or a
    // longer one is refused.
    const struct {
        const wchar_t* line;
        bool ok;
        WORD machine;
        const wchar_t* badArgument;
    } cases[] = {
        {L"installer /S /MACHINE=x86 /D=C:\\Ed", true, IMAGE_FILE_MACHINE_I386, L""},
        {L"installer /machine=X64", true, IMAGE_FILE_MACHINE_AMD64, L""},
        {L"installer \"/MACHINE=arm64\" /S", true, IMAGE_FILE_MACHINE_ARM64, L""},
        {L"installer /S", true, 0, L""},
        {L"installer /MACHINE=amd64", false, 0, L"/MACHINE=amd64"},
        {L"installer /MACHINE=", false, 0, L"/MACHINE="},
        {L"installer /MACHINE=x86x", false, 0, L"/MACHINE=x86x"},
        // Taken as the rest of the folder, as everything after /D= is.
        {L"installer /D=C:\\Ed /MACHINE=x64", true, 0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        bool ok = !c.ok;
        const CommandLine parsed = Parse(c.line, &ok);
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(c.machine, parsed.machine);
        EXPECT_EQ(Utf8(c.badArgument), Utf8(parsed.badArgument));
    }
}

// The elevated copy's log handle: a process id and a handle value.
TEST(CommandLine, LogHandleIsTwoNumbers)
{
    const struct {
        const char* name;
        std::wstring argument;
        bool ok;
        unsigned long process;
        unsigned long handle;
    } cases[] = {
        {"process and handle", L"/LOGHANDLE=1234:572", true, 1234, 572},
        {"small letters, nine digits", L"/loghandle=999999999:4", true, 999999999, 4},
        {"ten digits", L"/LOGHANDLE=1234567890:4", false, 0, 0},
        {"no handle", L"/LOGHANDLE=1234:", false, 0, 0},
        {"no colon", L"/LOGHANDLE=1234", false, 0, 0},
        {"process 0", L"/LOGHANDLE=0:4", false, 0, 0},
        {"handle 0", L"/LOGHANDLE=4:0", false, 0, 0},
        {"text after the handle", L"/LOGHANDLE=4:8x", false, 0, 0},
        {"sign", L"/LOGHANDLE=-4:8", false, 0, 0},
    };
    // Each number has one to nine digits and must not be 0, with a colon between them; a refused
    // argument leaves both at 0 and is reported whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = !c.ok;
        // /S before and /D= after check that parsing goes on past the handle, refused or not.
        CommandLine parsed = Parse(L"installer /S " + c.argument + L" /D=C:\\x", &ok);
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(c.process, parsed.logProcess);
        EXPECT_EQ(c.handle, parsed.logHandle);
        EXPECT_EQ(c.ok ? "" : Utf8(c.argument), Utf8(parsed.badArgument));
        EXPECT_EQ(1, parsed.silent);
        EXPECT_EQ("C:\\x", Utf8(parsed.folder));
    }
}

// /LANG= takes a language tag as Windows writes one; whether the installer
// has that language is no concern of the command line.
TEST(CommandLine, LanguageIsATag)
{
    // "a" plus LanguageTagSize - 2 letters is LanguageTagSize - 1 characters, the longest tag
    // accepted.
    const std::wstring longest = L"a" + std::wstring(LanguageTagSize - 2, L'b');
    const struct {
        const char* name;
        std::wstring argument;
        bool ok;
        std::wstring language;
    } cases[] = {
        {"language", L"/LANG=de", true, L"de"},
        {"small letters, region", L"/lang=pt-BR", true, L"pt-BR"},
        {"script", L"/LANG=zh-Hans", true, L"zh-Hans"},
        {"quoted", L"\"/LANG=ja\"", true, L"ja"},
        {"unknown to Windows", L"/LANG=xx", true, L"xx"},
        {"longest", L"/LANG=" + longest, true, longest},
        {"one too long", L"/LANG=" + longest + L"c", false, L""},
        {"empty", L"/LANG=", false, L""},
        {"underscore", L"/LANG=de_DE", false, L""},
        {"hyphen first", L"/LANG=-de", false, L""},
        {"digit first", L"/LANG=1de", false, L""},
        {"blank inside quotes", L"\"/LANG=de DE\"", false, L""},
        {"not Latin", L"/LANG=\u0434\u0435", false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = !c.ok;
        CommandLine parsed;
        memset(&parsed, 0xCC, sizeof parsed);
        // Parse fills the structure with 0xCC again, so every field of the result comes from
        // ParseCommandLine.
        parsed = Parse(L"installer " + c.argument + L" /S", &ok);
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(Utf8(c.language), Utf8(parsed.language));
        // /S after the tag is read whether the tag was accepted or refused.
        EXPECT_EQ(1, parsed.silent) << "the next argument is read";
    }
}

// A null line is taken as a run with no arguments: accepted, with every field zero and every text
// empty.
TEST(CommandLine, NullLineIsTheWindowRun)
{
    bool ok = false;
    CommandLine parsed;
    memset(&parsed, 0xCC, sizeof parsed);
    ok = ParseCommandLine(nullptr, &parsed);
    EXPECT_TRUE(ok);
    EXPECT_EQ(0, parsed.silent);
    EXPECT_EQ(0, parsed.usage);
    EXPECT_EQ(0, parsed.bad);
    EXPECT_EQ(L'\0', parsed.folder[0]);
    EXPECT_EQ(L'\0', parsed.logFile[0]);
    EXPECT_EQ(L'\0', parsed.language[0]);
    EXPECT_EQ(0, parsed.machine);
    EXPECT_EQ(0, parsed.force);
    EXPECT_EQ(0u, parsed.removeUninstaller);
}

// The usage in the language in use, the installer's and the uninstaller's,
// lists every switch, ends with the language, and gives each exit code on a
// line of its own with the meaning the messages give it; no two codes have
// one meaning.
void ExpectUsageListsEverySwitchAndExitCode()
{
    // For each program: the usage text, the switches it must name ("%1" being a placeholder in the
    // text), its exit codes and the function that gives a code's meaning.
    const struct {
        const char* program;
        UINT usage;
        std::vector<const wchar_t*> switches;
        std::vector<int> codes;
        const wchar_t* (*meaning)(int code);
    } programs[] = {
        {"installer",
         IDS_USAGE,
         {L"/S", L"/LOG=", L"/LANG=", L"/MACHINE=", L"/D=", L"/FORCE", L"/?", L"%1"},
         {exit_codes::Installed, exit_codes::NoTargetFolder, exit_codes::PresetNotStored, exit_codes::FileNotWritten,
          exit_codes::AlreadyRunning, exit_codes::NoBuildForMachine, exit_codes::NewerVersionInstalled,
          exit_codes::BadCommandLine},
         [](int code) { return ExitCodeMeaning(code); }},
        {"uninstaller",
         IDS_UNINSTALL_USAGE,
         {L"/S", L"/LOG=", L"/LANG=", L"/?", L"%1"},
         {exit_codes::Removed, exit_codes::RemovalCancelled, exit_codes::NotAllRemoved, exit_codes::NotInstalled,
          exit_codes::DamagedRecord, exit_codes::AlreadyRunning, exit_codes::BadCommandLine},
         [](int code) { return RemovalExitMeaning(code); }},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        const std::wstring usage = ProgramText(p.usage);
        ASSERT_FALSE(usage.empty());
        for (const wchar_t* item : p.switches) {
            SCOPED_TRACE(Utf8(item));
            EXPECT_NE(std::wstring::npos, usage.find(item));
        }
        // The meaning given for an unknown code; every listed code must have a meaning of its own,
        // unlike this one and unlike each other.
        const std::wstring unknown = p.meaning(-1);
        ASSERT_FALSE(unknown.empty());
        std::vector<std::wstring> meanings;
        for (int code : p.codes) {
            SCOPED_TRACE(code);
            const std::wstring meaning = p.meaning(code);
            EXPECT_FALSE(meaning.empty());
            EXPECT_NE(unknown, meaning);
            EXPECT_EQ(meanings.end(), std::find(meanings.begin(), meanings.end(), meaning)) << Utf8(meaning);
            meanings.push_back(meaning);
            wchar_t line[32];
            // Each code starts a line and is followed by a tab, then the exact meaning the
            // program's messages use.
            wsprintfW(line, L"\r\n%d\t", code);
            EXPECT_NE(std::wstring::npos, usage.find(line + meaning)) << Utf8(usage);
        }
    }
}

// What an administrator reads with /? must match what the program returns,
// in every language the installer speaks.
TEST(CommandLine, UsageListsEverySwitchAndExitCode)
{
    for (const wchar_t* language : {L"en", L"de", L"fr", L"es", L"it", L"pt-BR", L"nl", L"pl", L"ru", L"ja",
                                    L"zh-Hans", L"ko"}) {
        SCOPED_TRACE(Utf8(language));
        // Switches this program's texts to the language; the assertion checks that it took the
        // language asked for.
        UseLanguage(GetModuleHandleW(nullptr), language);
        ASSERT_STREQ(language, Language.tag);
        ExpectUsageListsEverySwitchAndExitCode();
    }
    // Puts English back, so tests that run later read English texts.
    UseLanguage(GetModuleHandleW(nullptr), L"en");
}
} // namespace
