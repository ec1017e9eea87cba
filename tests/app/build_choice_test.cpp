// What the installer says about the build for a folder: on the status line,
// in the sentence that refuses a folder, and in the log, for every machine
// type and every kind of evidence; and which editors an installer fits.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/build_choice.h"
#include "child_process.h"
#include "system_text.h"

namespace {

using tarn_test::Utf8;

constexpr WORD X86 = IMAGE_FILE_MACHINE_I386;
constexpr WORD X64 = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD Arm64 = IMAGE_FILE_MACHINE_ARM64;
// A machine type the texts have no name for, so the installer writes it as the number 0x0200.
constexpr WORD Itanium = 0x0200;

// A program file's resources, without running it.
class DataModule {
public:
    // Maps the program only for its resources: LOAD_LIBRARY_AS_DATAFILE runs none of its code and
    // resolves none of its imports.
    explicit DataModule(const char* program)
        : module_(LoadLibraryExA(tarn_test::SiblingProgram(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~DataModule()
    {
        if (module_)
            FreeLibrary(module_);
    }
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// The filled buffer shows whether DescribeBuildForFolder ends its text with a null; the string is
// read up to the first one.
std::wstring StatusFor(WORD machine)
{
    wchar_t text[200];
    wmemset(text, 0xCCCC, 200);
    DescribeBuildForFolder(machine, text, 200);
    return text;
}

// The installer carries the demo plug-in for x86 and x64.
TEST(BuildChoice, TheStatusLineSaysWhichBuildGoesThereOrThatNoneDoes)
{
    DataModule installer("installer.exe");
    ASSERT_NE(nullptr, installer.get());
    // Reads what this installer carries from its resources; every later question about builds is
    // answered from that until the next PrepareBuildChoice.
    PrepareBuildChoice(installer.get());
    const struct {
        WORD machine;
        bool fits;
        const wchar_t* status;
    } cases[] = {
        {X86, true, L"32-bit editor: the 32-bit plug-in will be installed"},
        {X64, true, L"64-bit editor: the 64-bit plug-in will be installed"},
        {Arm64, false, L"ARM64 editor: this installer has no ARM64 plug-in"},
        {Itanium, false, L"0x0200 editor: this installer has no 0x0200 plug-in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.status));
        // Whether a machine fits and what the status line says must agree for each machine.
        EXPECT_EQ(c.fits, CarriesBuildForMachine(c.machine));
        EXPECT_EQ(Utf8(c.status), Utf8(StatusFor(c.machine)));
    }
}

TEST(BuildChoice, ARefusedFolderGetsOneSentenceNamingTheEditorsMachineAndWhatIsCarried)
{
    DataModule installer("installer.exe");
    ASSERT_NE(nullptr, installer.get());
    PrepareBuildChoice(installer.get());
    const wchar_t folder[] = L"D:\\Editor\\Plug-Ins\\Tarnwick\\";
    wchar_t text[1400];
    wmemset(text, 0xCCCC, 1400);
    // With false the text is a full sentence quoting the folder and ending with advice on its own
    // paragraph; with true it is the same finding as a clause, without quotes or advice.
    DescribeNoBuild(folder, Arm64, false, text, 1400);
    EXPECT_EQ("The image editor of the folder \"D:\\Editor\\Plug-Ins\\Tarnwick\\\" runs as ARM64 and loads only ARM64 "
              "plug-ins, but this installer carries the plug-in for 32-bit (x86) and 64-bit (x64) only, so nothing "
              "was written there.\r\n\r\nPlease choose another folder and try again.",
              Utf8(text));
    wmemset(text, 0xCCCC, 1400);
    DescribeNoBuild(folder, Itanium, true, text, 1400);
    EXPECT_EQ("the image editor of the folder D:\\Editor\\Plug-Ins\\Tarnwick\\ runs as machine type 0x0200 and loads "
              "only machine type 0x0200 plug-ins, but this installer carries the plug-in for 32-bit (x86) and 64-bit "
              "(x64) only, so nothing was written there",
              Utf8(text));
    // Cut to its buffer, never past it.
    wmemset(text, 0xCCCC, 1400);
    // A 40-character buffer takes 39 characters and a null; text[40] still holds the filler, so
    // nothing was written past it.
    DescribeNoBuild(folder, Arm64, false, text, 40);
    EXPECT_EQ(39, lstrlenW(text));
    EXPECT_EQ(0xCCCC, text[40]);
}

TEST(BuildChoice, TheLogNamesTheMachineAndTheEvidence)
{
    // One case for each kind of evidence, and an unnamed machine, each giving the machine's name
    // first and the evidence after it.
    const struct {
        EditorMachine judged;
        const char* text;
    } cases[] = {
        {{X64, MachineEvidence::Program, 0, L"C:\\Ed\\ed.exe"}, "64-bit (x64), by its program C:\\Ed\\ed.exe"},
        {{X86, MachineEvidence::RegistryView, KEY_WOW64_32KEY, L""},
         "32-bit (x86), registered in the registry's 32-bit view"},
        {{X64, MachineEvidence::RegistryView, KEY_WOW64_64KEY, L""},
         "64-bit (x64), registered in the registry's 64-bit view"},
        {{X86, MachineEvidence::FolderPlace, 0, L"C:\\Program Files (x86)"},
         "32-bit (x86), the folder lies in C:\\Program Files (x86)"},
        {{Arm64, MachineEvidence::NativeMachine, 0, L""}, "ARM64, nothing else known: the machine type of this Windows"},
        {{Arm64, MachineEvidence::Given, 0, L""}, "ARM64, given with /MACHINE="},
        {{Itanium, MachineEvidence::Program, 0, L"C:\\Ia\\ia.exe"}, "machine type 0x0200, by its program C:\\Ia\\ia.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wchar_t text[800];
        wmemset(text, 0xCCCC, 800);
        DescribeEditorMachine(c.judged, text, 800);
        EXPECT_EQ(c.text, Utf8(text));
    }
}

// An installer with files for every machine only fits every editor and has
// nothing to say about builds; one with a single build fits its editors only.
TEST(BuildChoice, WhatAnInstallerCarriesDecidesWhichEditorsItFits)
{
    {
        // This test program carries no payload at all.
        PrepareBuildChoice(GetModuleHandleW(nullptr));
        // Without a payload every machine counts as fitting, and the status line says nothing.
        for (WORD machine : {X86, X64, Arm64, Itanium})
            EXPECT_TRUE(CarriesBuildForMachine(machine)) << std::hex << machine;
        EXPECT_EQ(L"", StatusFor(X64));
    }
    // The uncompressed installer carries the x86 build only.
    DataModule uncompressed("tarn-installer-uncompressed.exe");
    ASSERT_NE(nullptr, uncompressed.get());
    PrepareBuildChoice(uncompressed.get());
    EXPECT_TRUE(CarriesBuildForMachine(X86));
    EXPECT_FALSE(CarriesBuildForMachine(X64));
    EXPECT_EQ("64-bit editor: this installer has no 64-bit plug-in", Utf8(StatusFor(X64)));
    wchar_t text[1400];
    // Only part of the sentence is checked: the list of carried builds shrinks to the one build.
    DescribeNoBuild(L"C:\\F\\", X64, true, text, 1400);
    EXPECT_NE(std::string::npos, Utf8(text).find("carries the plug-in for 32-bit (x86) only, so")) << Utf8(text);
}

} // namespace
