// The machine type of an image editor: the header of a program file, the
// running Windows, and the judgement from the strongest evidence at hand.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "child_process.h"
#include "machine/editor_machine.h"
#include "machine/host_machine.h"
#include "machine/pe_machine.h"
#include "program_header.h"
#include "temp_dir.h"

namespace {

using tarn_test::ProgramHeader;
using tarn_test::TempDir;

constexpr WORD X86 = IMAGE_FILE_MACHINE_I386;
constexpr WORD X64 = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD Arm64 = IMAGE_FILE_MACHINE_ARM64;

// WideCharToMultiByte with length -1 counts the terminating null in its result, so the string gets
// size - 1 characters and the second call writes that terminator into the string's own trailing
// null; an empty input (size 1) or a failed call (size 0) gives an empty string without a second
// call.
std::string Utf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}

// A failed IsWow64Process call counts as not under WOW64. The tests below take WOW64 to mean x64
// Windows, which gives them an answer that does not come from NativeMachine.
bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Headers cut, moved and damaged: the machine field is read only where a
// whole PE signature stands inside the bytes.
struct HeaderCase {
    // Label shown through SCOPED_TRACE when a case fails.
    const char* name;
    std::string bytes;
    // The machine ProgramMachine must return for these bytes; 0 means no machine may be read.
    WORD machine;
};

// Built fresh on each call, so both tests below check one shared set of cases. Each damaged
// variant changes one or two bytes of an otherwise valid X64 header, so each fails on one check
// only.
std::vector<HeaderCase> HeaderCases()
{
    std::string notMz = ProgramHeader(X64);
    notMz[0] = 'Z';
    notMz[1] = 'M';
    std::string badSignature = ProgramHeader(X64);
    badSignature[0x81] = 'X';
    std::string signatureWithoutZeros = ProgramHeader(X64);
    signatureWithoutZeros[0x83] = 1;
    // Worked bounds: the PE signature is 4 bytes and the machine WORD follows it, so a header at
    // 0x1FA ends exactly at 0x200, while one at 0x1FB would need 0x201 bytes. An offset of
    // 0xFFFFFFFE plus 6 wraps to 4 in 32 bits and must still be rejected. A DOS header of 0x3F
    // bytes cannot hold the 4-byte header offset that ends at 0x40.
    return {
        {"x86", ProgramHeader(X86), X86},
        {"x64", ProgramHeader(X64), X64},
        {"ARM64", ProgramHeader(Arm64), Arm64},
        {"header right after the DOS header", ProgramHeader(X64, 0x40, 0x46), X64},
        {"machine field ends the bytes", ProgramHeader(Arm64, 0x1FA, 0x200), Arm64},
        {"machine field one byte short", ProgramHeader(Arm64, 0x1FB, 0x200), 0},
        {"header offset past the end", ProgramHeader(X64, 0x200, 0x200), 0},
        {"header offset that wraps around", ProgramHeader(X64, 0xFFFFFFFE, 0x200), 0},
        {"DOS header cut short", ProgramHeader(X64, 0x20, 0x3F), 0},
        {"no MZ", notMz, 0},
        {"no PE signature", badSignature, 0},
        {"signature not followed by zeros", signatureWithoutZeros, 0},
        {"a text file", std::string("MZ is how a text may start, but it is no program."), 0},
        {"empty", std::string(), 0},
    };
}

TEST(ProgramMachineTest, ReadsTheMachineOnlyFromAWholeHeader)
{
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.machine, ProgramMachine(c.bytes.data(), c.bytes.size()));
    }
    // A null buffer gives 0 even when a nonzero size is claimed.
    EXPECT_EQ(0, ProgramMachine(nullptr, 0x200));
}

TEST(ProgramMachineTest, ReadsTheSameFromFilesAndFromRealPrograms)
{
    TempDir folder;
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.WriteFile(std::wstring(L"program.exe"), c.bytes);
        // A nonzero last-error value is set before each call, so the result cannot depend on an
        // error code left by an earlier call.
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(c.machine, ProgramFileMachine(path.c_str()));
    }
    // A missing file and a folder both give 0 rather than a failure the caller must handle.
    EXPECT_EQ(0, ProgramFileMachine((folder / std::wstring(L"missing.exe")).c_str()));
    EXPECT_EQ(0, ProgramFileMachine(folder.wpath().c_str())) << "a folder";

    // Built programs: this test, and both builds of the demo plug-in.
    wchar_t self[MAX_PATH];
    // This test program is a 32-bit build, so its own header must read as X86.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(X86, ProgramFileMachine(self));
    EXPECT_EQ(X86, ProgramFileMachine(tarn_test::Widen(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf")).c_str()));
    EXPECT_EQ(X64,
              ProgramFileMachine(tarn_test::Widen(tarn_test::SiblingProgram("x64\\SwirlenGlimoraDemo.8bf")).c_str()));

    // Held open by someone else, who lets others read: still readable.
    const std::wstring held = folder.WriteFile(std::wstring(L"held.exe"), ProgramHeader(Arm64));
    // The writer shares only reading. The open inside ProgramFileMachine can succeed only if it
    // asks for no more than read access and shares writing.
    HANDLE writer = CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(Arm64, ProgramFileMachine(held.c_str()));
    CloseHandle(writer);
}

TEST(ProgramMachineTest, KeywordsAndNames)
{
    const struct {
        const wchar_t* keyword;
        WORD machine;
    } cases[] = {
        {L"x86", X86}, {L"X86", X86}, {L"x64", X64}, {L"X64", X64}, {L"arm64", Arm64}, {L"ARM64", Arm64},
        {L"amd64", 0}, {L"x8", 0},    {L"x866", 0},  {L"", 0},      {L"arm", 0},       {L"i386", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.keyword));
        EXPECT_EQ(c.machine, MachineFromKeyword(c.keyword));
        // Only the three known machines must round-trip from keyword to machine and back, and only
        // they must have a display name.
        if (c.machine) {
            EXPECT_EQ(c.machine, MachineFromKeyword(MachineKeyword(c.machine))) << "keyword does not read back";
            EXPECT_NE(nullptr, MachineDisplayName(c.machine));
        }
    }
    // A machine outside x86, x64 and ARM64 has no keyword.
    EXPECT_EQ(nullptr, MachineKeyword(0x01C4));
    EXPECT_EQ(nullptr, MachineDisplayName(0));
}

// The test bed's Windows, told apart by another call than the one judged.
TEST(HostMachineTest, NativeMachineAndProgramFilesFolders)
{
    const WORD expected = RunsUnderWow64() ? X64 : X86;
    EXPECT_EQ(expected, NativeMachine());

    HostMachine host;
    // The pattern fill means a field that ReadHostMachine leaves unwritten cannot pass as zero or
    // empty.
    memset(&host, 0xCC, sizeof host);
    ReadHostMachine(&host);
    EXPECT_EQ(expected, host.native);
    // This 32-bit process is shown its own program files folder: the 32-bit
    // one on 64-bit Windows, the only one on 32-bit Windows.
    wchar_t own[MAX_PATH] = L"";
    // SHGetFolderPathW answers for the calling process's bitness. Under WOW64 that is the 32-bit
    // folder, which host.programFilesX86 must match while host.programFiles differs.
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, own));
    const std::wstring programFiles = host.programFiles;
    const std::wstring programFilesX86 = host.programFilesX86;
    ASSERT_FALSE(programFiles.empty());
    // Folders are stored without a trailing backslash, which the place checks in JudgeTest rely on
    // when they append one.
    EXPECT_NE(L'\\', programFiles.back());
    if (RunsUnderWow64()) {
        EXPECT_EQ(Utf8(own), Utf8(programFilesX86));
        EXPECT_NE(Utf8(own), Utf8(programFiles));
    } else {
        EXPECT_EQ(Utf8(own), Utf8(programFiles));
        // With no second folder on 32-bit Windows, programFilesX86 must stay an empty string.
        EXPECT_TRUE(programFilesX86.empty()) << Utf8(programFilesX86);
    }
}

// The judgement against a made-up Windows whose program files folders are
// folders of the test's own, so that editors' programs can be put anywhere.
// Everything lies three levels below the scratch folder, so that the search
// for programs never reaches the system's temporary folder.
class JudgeTest : public ::testing::Test {
protected:
    // Each test starts from an x64 host whose two program files folders lie inside the scratch
    // tree; tests may change host_ before calling Judge.
    void SetUp() override
    {
        host_.native = X64;
        lstrcpyW(host_.programFiles, Dir(L"PF").c_str());
        lstrcpyW(host_.programFilesX86, Dir(L"PF86").c_str());
    }

    // The three extra levels mean a search that climbs three parents from any test folder stays
    // inside root_.
    static std::wstring Inside(const std::wstring& relative) { return L"Deep\\Deeper\\Deepest\\" + relative; }
    std::wstring Dir(const std::wstring& relative) { return root_.MakeDir(Inside(relative)); }
    std::wstring Path(const std::wstring& relative) { return root_ / Inside(relative); }
    std::wstring File(const std::wstring& relative, const std::string& bytes)
    {
        // The path must contain a backslash; its folder part is created first, so files can be
        // written at any depth.
        Dir(relative.substr(0, relative.rfind(L'\\')));
        return root_.WriteFile(Inside(relative), bytes);
    }
    std::wstring Program(const std::wstring& relative, WORD machine, size_t size = 0x200)
    {
        // The header is placed at 0x80. The size sets which program counts as largest when several
        // share a folder.
        return File(relative, ProgramHeader(machine, 0x80, size));
    }

    EditorMachine Judge(const std::wstring& folder, const std::wstring& program = L"", REGSAM view = 0,
                        bool mayOpenPrograms = true)
    {
        EditorMachine judged;
        // Filled with a pattern so that every field JudgeEditorMachine must set is checked, not a
        // leftover zero.
        memset(&judged, 0xCC, sizeof judged);
        JudgeEditorMachine(folder.c_str(), program.c_str(), view, host_, mayOpenPrograms, &judged);
        return judged;
    }

    static void Expect(const EditorMachine& judged, WORD machine, MachineEvidence evidence,
                       const std::wstring& detail = L"")
    {
        EXPECT_EQ(machine, judged.machine);
        // The evidence is compared as int so that a failure prints a plain number.
        EXPECT_EQ(static_cast<int>(evidence), static_cast<int>(judged.evidence));
        EXPECT_EQ(Utf8(detail), Utf8(judged.detail));
    }

    TempDir root_;
    HostMachine host_;
};

TEST_F(JudgeTest, TheEditorsProgramOutweighsEverythingElse)
{
    const std::wstring editor = Program(L"PF86\\Ed\\ed.exe", Arm64);
    const std::wstring folder = Dir(L"PF86\\Ed\\Plug-Ins") + L"\\Tarnwick\\";
    // Registered in the 32-bit view, under the 32-bit program files: the
    // program's header says ARM64 all the same.
    Expect(Judge(folder, editor, KEY_WOW64_32KEY), Arm64, MachineEvidence::Program, editor);
    // A program that is not one is no evidence; the next kind counts.
    const std::wstring text = File(L"PF86\\Ed\\readme.exe", "no program");
    // A file that is not a program is skipped; the 64-bit view then decides X64.
    Expect(Judge(Dir(L"Elsewhere\\Plug-Ins"), text, KEY_WOW64_64KEY), X64, MachineEvidence::RegistryView);
    // A missing program with no view and no known place falls through to the native machine.
    Expect(Judge(Dir(L"Elsewhere\\Plug-Ins"), Path(L"gone.exe")), X64,
           MachineEvidence::NativeMachine);
}

TEST_F(JudgeTest, AProgramInTheParentFoldersIsFound)
{
    // The largest program of the nearest parent folder that has any.
    Program(L"Editor\\uninstall.exe", X86, 0x200);
    const std::wstring editor = Program(L"Editor\\editor.exe", X64, 0x4000);
    Program(L"Editor\\updater.exe", X86, 0x300);
    // Not a program, however large; a folder named like one.
    File(L"Editor\\notes.exe", std::string(0x8000, 'n'));
    Dir(L"Editor\\folder.exe");
    // The given folder is not searched, only its parents. Plug-Ins then Editor are tried, and
    // Editor holds the 0x4000 x64 program, the largest. A non-program file and a folder named like
    // one are ignored.
    Expect(Judge(Dir(L"Editor\\Plug-Ins") + L"\\Tarnwick\\"), X64, MachineEvidence::Program, editor);
    Expect(Judge(Dir(L"Editor\\Plug-Ins")), X64, MachineEvidence::Program, editor);
    Expect(Judge(Dir(L"Editor\\Required\\Plug-Ins") + L"\\"), X64, MachineEvidence::Program, editor);
    // A nearer level wins over a larger program further up.
    const std::wstring nearer = Program(L"Editor\\Required\\helper.exe", Arm64, 0x100);
    // Parents here are Plug-Ins, then Required, then Editor. Required is reached first, so its
    // small ARM64 helper wins over the larger x64 program in Editor.
    Expect(Judge(Path(L"Editor\\Required\\Plug-Ins\\Tarnwick")), Arm64, MachineEvidence::Program,
           nearer);
}

TEST_F(JudgeTest, TheProgramSearchGoesThreeLevelsUpAndNoFurther)
{
    Program(L"Top\\top.exe", X86);
    // Inside the folder itself does not count.
    Program(L"Top\\A\\B\\C\\D\\inside.exe", X86);
    // From D the parents searched are C, B and A. Top is a fourth level and is not reached, and
    // inside.exe lies in D itself, so the native X64 is returned.
    Expect(Judge(Dir(L"Top\\A\\B\\C\\D")), X64, MachineEvidence::NativeMachine);
    // From C the third parent is Top, whose x86 program decides.
    Expect(Judge(Dir(L"Top\\A\\B\\C")), X86, MachineEvidence::Program, Path(L"Top\\top.exe"));
}

TEST_F(JudgeTest, ProgramFilesFoldersAndDriveRootsAreNotSearched)
{
    Program(L"PF86\\shared.exe", Arm64);
    Program(L"PF\\shared.exe", Arm64);
    // PF86 is the second parent and holds a program, but program files folders are skipped. The
    // folder's place under PF86 gives X86 with that folder as detail.
    Expect(Judge(Dir(L"PF86\\Ed\\Plug-Ins")), X86, MachineEvidence::FolderPlace, host_.programFilesX86);
    Expect(Judge(Dir(L"PF\\Ed\\Plug-Ins")), X64, MachineEvidence::FolderPlace, host_.programFiles);
    // A folder right below a drive's root: the root is never searched.
    Expect(Judge(L"Q:\\Plug-Ins\\"), X64, MachineEvidence::NativeMachine);
}

// 32-bit Windows runs no other programs: a 64-bit or ARM64 program found
// there is not the editor.
TEST_F(JudgeTest, OnThirtyTwoBitWindowsOnlyAThirtyTwoBitProgramCounts)
{
    // A 32-bit host with no second program files folder.
    host_.native = X86;
    host_.programFilesX86[0] = L'\0';
    const std::wstring given = Program(L"Ed\\given.exe", X64);
    Program(L"Ed\\large.exe", Arm64, 0x8000);
    const std::wstring small = Program(L"Ed\\small.exe", X86, 0x100);
    const std::wstring folder = Dir(L"Ed\\Plug-Ins");
    // The given x64 program and the larger ARM64 one are both passed over; the small x86 program
    // is the only one that counts.
    Expect(Judge(folder, given), X86, MachineEvidence::Program, small);
    DeleteFileW(small.c_str());
    // With no x86 program left, the native machine decides.
    Expect(Judge(folder, given), X86, MachineEvidence::NativeMachine);
}

TEST_F(JudgeTest, WithoutLeaveToOpenProgramsNoProgramIsRead)
{
    const std::wstring editor = Program(L"Ed\\ed.exe", Arm64);
    const std::wstring folder = Dir(L"Ed\\Plug-Ins");
    // With mayOpenPrograms false, neither the given ARM64 program nor any program in the parents
    // is read.
    Expect(Judge(folder, editor, 0, false), X64, MachineEvidence::NativeMachine);
    Expect(Judge(folder, L"", KEY_WOW64_32KEY, false), X86, MachineEvidence::RegistryView);
}

TEST_F(JudgeTest, RegistryViewPlaceAndNativeInTurn)
{
    const std::wstring underX86 = Dir(L"PF86\\Ed\\Plug-Ins") + L"\\";
    const std::wstring underNative = Dir(L"PF\\Ed\\Plug-Ins") + L"\\";
    const std::wstring elsewhere = Dir(L"Data\\Plug-Ins") + L"\\";
    std::wstring upper = host_.programFilesX86;
    // The upper-cased copy of the folder checks that place matching ignores case.
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    const struct {
        const char* name;
        std::wstring folder;
        REGSAM view;
        WORD native;
        WORD machine;
        MachineEvidence evidence;
        std::wstring detail;
    } cases[] = {
        {"32-bit view", elsewhere, KEY_WOW64_32KEY, X64, X86, MachineEvidence::RegistryView, L""},
        {"64-bit view", underX86, KEY_WOW64_64KEY, X64, X64, MachineEvidence::RegistryView, L""},
        {"64-bit view on ARM64", elsewhere, KEY_WOW64_64KEY, Arm64, Arm64, MachineEvidence::RegistryView, L""},
        {"both views tell nothing", underX86, KEY_WOW64_32KEY | KEY_WOW64_64KEY, X64, X86,
         MachineEvidence::FolderPlace, host_.programFilesX86},
        {"no views on 32-bit Windows", elsewhere, KEY_WOW64_64KEY, X86, X86, MachineEvidence::NativeMachine, L""},
        {"32-bit program files", underX86, 0, X64, X86, MachineEvidence::FolderPlace, host_.programFilesX86},
        {"in other case", upper + L"\\Ed\\", 0, X64, X86, MachineEvidence::FolderPlace, host_.programFilesX86},
        {"native program files", underNative, 0, Arm64, Arm64, MachineEvidence::FolderPlace, host_.programFiles},
        {"the program files folder itself", std::wstring(host_.programFilesX86), 0, X64, X64,
         MachineEvidence::NativeMachine, L""},
        {"a longer name", std::wstring(host_.programFilesX86) + L"x\\Ed\\", 0, X64, X64,
         MachineEvidence::NativeMachine, L""},
        {"nothing known", elsewhere, 0, X64, X64, MachineEvidence::NativeMachine, L""},
        {"nothing known on ARM64", elsewhere, 0, Arm64, Arm64, MachineEvidence::NativeMachine, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // host_ is shared across cases, so each case sets its own native machine.
        host_.native = c.native;
        const EditorMachine judged = Judge(c.folder, L"", c.view);
        Expect(judged, c.machine, c.evidence, c.detail);
        // judged.view is only checked when the registry view was the evidence; other cases leave
        // it unchecked.
        if (c.evidence == MachineEvidence::RegistryView) {
            EXPECT_EQ(c.view, judged.view);
        }
    }
}

} // namespace
