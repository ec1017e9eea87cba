// Builds for several machine types in one installer: the files for every
// machine and the build for the folder's editor are installed, the other
// builds passed over, in the packed form (a machine per file) and in the
// uncompressed one (each program file is for the machine its header names).
#include "payload_fixture.h"

#include "child_process.h"
#include "machine/pe_machine.h"
#include "payload/packed_payload.h"
#include "program_header.h"
#include "tools/packer/carried_payload.h"

namespace {

using payload_test::FolderEntries;
using payload_test::PayloadInstallTest;
using tarn_test::ProgramHeader;
using tarn_test::TempDir;

// Machine codes as they appear in program headers and in the packed file list, where a machine of
// 0 marks a file for every machine.
constexpr WORD X86 = IMAGE_FILE_MACHINE_I386;
constexpr WORD X64 = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD Arm64 = IMAGE_FILE_MACHINE_ARM64;

using Bytes = std::vector<unsigned char>;

// Copies each character of the text as one byte, with no terminator added.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads a program built beside the tests; a failed read marks the test failed, with the relative
// path in the message, rather than stopping it.
Bytes Built(const char* relative)
{
    std::string bytes;
    EXPECT_TRUE(TempDir::ReadFile(tarn_test::SiblingProgram(relative), &bytes)) << relative;
    return BytesOf(bytes);
}

// A module of the test's own: a copy of the demo plug-in with the given
// resources added, loaded without running it.
class ModuleWithResources {
public:
    // Type and name go straight to UpdateResourceW, which stores each resource under language 0.
    struct Resource {
        LPCWSTR type;
        LPCWSTR name;
        Bytes data;
    };

    // Writes a copy of the demo plug-in as carrier.dll, adds every resource in one update that
    // EndUpdateResourceW(FALSE) commits, then loads the copy with DONT_RESOLVE_DLL_REFERENCES so
    // its resources can be found without running its code. Each step only records a failure, so
    // get() can be null and callers assert on it.
    ModuleWithResources(const TempDir& folder, const std::vector<Resource>& resources)
    {
        path_ = folder / std::wstring(L"carrier.dll");
        const Bytes base = Built("SwirlenGlimoraDemo.8bf");
        folder.WriteFile(std::wstring(L"carrier.dll"), std::string(base.begin(), base.end()));
        HANDLE update = BeginUpdateResourceW(path_.c_str(), FALSE);
        EXPECT_NE(nullptr, update);
        // UpdateResourceW takes a non-const pointer, hence the cast; the bytes are only read.
        for (const Resource& r : resources)
            EXPECT_TRUE(UpdateResourceW(update, r.type, r.name, 0, const_cast<unsigned char*>(r.data.data()),
                                        static_cast<DWORD>(r.data.size())));
        EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
        module_ = LoadLibraryExW(path_.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
        EXPECT_NE(nullptr, module_) << GetLastError();
    }
    // Frees the module but leaves carrier.dll in the folder, which the folder's own cleanup
    // removes.
    ~ModuleWithResources()
    {
        if (module_)
            FreeLibrary(module_);
    }
    // Copying is barred so the module handle is freed exactly once.
    ModuleWithResources(const ModuleWithResources&) = delete;
    ModuleWithResources& operator=(const ModuleWithResources&) = delete;

    HMODULE get() const { return module_; }

private:
    std::wstring path_;
    HMODULE module_ = nullptr;
};

class CarriedBuildsTest : public PayloadInstallTest {
protected:
    // Fills the list with 0xCC first so that anything ListCarriedMachines leaves unset shows up,
    // checks the count lies in 0 to kMostCarriedMachines, and returns the machines in the order
    // listed; a negative count gives an empty list.
    std::vector<WORD> Machines(HMODULE module)
    {
        CarriedMachines carried;
        memset(&carried, 0xCC, sizeof carried);
        ListCarriedMachines(module, &carried);
        EXPECT_GE(carried.count, 0);
        EXPECT_LE(carried.count, kMostCarriedMachines);
        return std::vector<WORD>(carried.machine, carried.machine + (carried.count > 0 ? carried.count : 0));
    }

    // The result of ReadFile is ignored, so a file that is missing or unreadable shows up as an
    // empty string in the comparison.
    std::string Installed(const TempDir& folder, const char* name)
    {
        std::string bytes;
        TempDir::ReadFile(folder / std::string(name), &bytes);
        return bytes;
    }

    // Holds carrier.dll for tests that load one module and install from it in several cases.
    TempDir scratch_;
};

// Three builds share one name and the readme carries machine 0; the ARM64 build is only a program
// header, which is enough for it to count as a build.
TEST_F(CarriedBuildsTest, ThePackedFormInstallsTheEditorsBuildAndTheFilesForEveryMachine)
{
    const Bytes x86 = Built("SwirlenGlimoraDemo.8bf");
    const Bytes x64 = Built("x64\\SwirlenGlimoraDemo.8bf");
    const Bytes arm64 = BytesOf(ProgramHeader(Arm64, 0x80, 0x1000));
    const Bytes readme = BytesOf("read me, on every machine");
    std::vector<std::wstring> summary;
    const Bytes packed = PackCarriedFiles({{L"SwirlenGlimoraDemo.8bf", x86.data(), x86.size(), X86},
                                           {L"Readme.txt", readme.data(), readme.size(), 0},
                                           {L"SwirlenGlimoraDemo.8bf", x64.data(), x64.size(), X64},
                                           {L"SwirlenGlimoraDemo.8bf", arm64.data(), arm64.size(), Arm64}},
                                          L"test", &summary);
    ModuleWithResources module(scratch_, {{MAKEINTRESOURCEW(kPackedPayloadResourceType),
                                           MAKEINTRESOURCEW(kPackedPayloadResourceId), packed}});
    ASSERT_NE(nullptr, module.get());

    // The readme adds no machine, and the builds are listed in packing order, each once.
    EXPECT_EQ((std::vector<WORD>{X86, X64, Arm64}), Machines(module.get()));

    const struct {
        const char* name;
        WORD machine;
        const Bytes* build; // null: no build goes there
    } cases[] = {
        {"x86", X86, &x86},
        {"x64", X64, &x64},
        {"ARM64", Arm64, &arm64},
        {"a machine without a build", IMAGE_FILE_MACHINE_ARMNT, nullptr},
    };
    // Each machine installs into a fresh folder. A machine with no build still succeeds and
    // receives only the readme.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        InstallOutcome outcome;
        // Filled with 0xCC so that any field InstallPayloads leaves unset fails the NoFailure
        // check.
        memset(&outcome, 0xCC, sizeof outcome);
        EXPECT_TRUE(InstallPayloads(module.get(), folder.wslash().c_str(), c.machine, &outcome));
        EXPECT_TRUE(payload_test::PayloadInstallTest::NoFailure(outcome.file));
        EXPECT_EQ(std::string(readme.begin(), readme.end()), Installed(folder, "Readme.txt"));
        if (c.build) {
            EXPECT_EQ((std::set<std::string>{"Readme.txt", "SwirlenGlimoraDemo.8bf"}), FolderEntries(folder.path()));
            EXPECT_TRUE(std::string(c.build->begin(), c.build->end()) == Installed(folder, "SwirlenGlimoraDemo.8bf"))
                << "not the build for this machine, byte for byte";
        } else {
            EXPECT_EQ((std::set<std::string>{"Readme.txt"}), FolderEntries(folder.path()));
        }
    }
}

// Each case lists the expected machines in order and the machines for which CarriesBuildFor must
// answer true or false. A payload of files for every machine lists no machine yet loads
// everywhere; in "both forms" the uncompressed machine comes before the packed one.
TEST_F(CarriedBuildsTest, WhatEachInstallerCarriesDecidesWhichEditorsCanLoadIt)
{
    const Bytes x86 = Built("SwirlenGlimoraDemo.8bf");
    const Bytes readme = BytesOf("read me");
    std::vector<std::wstring> summary;
    const Bytes neutralOnly = PackCarriedFiles({{L"Readme.txt", readme.data(), readme.size(), 0}}, L"test", &summary);
    const Bytes x86Only = PackCarriedFiles({{L"SwirlenGlimoraDemo.8bf", x86.data(), x86.size(), X86}}, L"test", &summary);
    const LPCWSTR packedType = MAKEINTRESOURCEW(kPackedPayloadResourceType);
    const LPCWSTR packedId = MAKEINTRESOURCEW(kPackedPayloadResourceId);
    const LPCWSTR oldType = MAKEINTRESOURCEW(kPayloadResourceType);
    const struct {
        const char* name;
        std::vector<ModuleWithResources::Resource> resources;
        std::vector<WORD> machines;
        std::vector<WORD> loadable;
        std::vector<WORD> notLoadable;
    } cases[] = {
        {"nothing but files for every machine", {{packedType, packedId, neutralOnly}}, {}, {X86, X64, Arm64}, {}},
        {"one build", {{packedType, packedId, x86Only}}, {X86}, {X86}, {X64, Arm64}},
        {"uncompressed program files by their headers",
         {{oldType, L"SWIRLEN__GLIMORA__DEMO.8BF", x86},
          {oldType, L"HELPER.DLL", BytesOf(ProgramHeader(Arm64))},
          {oldType, L"README.TXT", readme}},
         {Arm64, X86},
         {X86, Arm64},
         {X64}},
        {"both forms", {{oldType, L"HELPER.DLL", BytesOf(ProgramHeader(X64))}, {packedType, packedId, x86Only}},
         {X64, X86}, {X86, X64}, {Arm64}},
    };
    // The module is declared after its folder, so it is freed before the folder is removed at the
    // end of each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        ModuleWithResources module(folder, c.resources);
        ASSERT_NE(nullptr, module.get());
        EXPECT_EQ(c.machines, Machines(module.get()));
        // Not prefilled here; the same module was already checked through Machines just above.
        CarriedMachines carried;
        ListCarriedMachines(module.get(), &carried);
        for (WORD machine : c.loadable)
            EXPECT_TRUE(CarriesBuildFor(carried, machine)) << std::hex << machine;
        for (WORD machine : c.notLoadable)
            EXPECT_FALSE(CarriesBuildFor(carried, machine)) << std::hex << machine;
    }
}

// An uncompressed installer carries one build of a file: its program files
// go only to editors of the machine their headers name.
TEST_F(CarriedBuildsTest, UncompressedProgramFilesGoOnlyToTheirMachinesEditors)
{
    // The helper is only a header naming x64, which is enough to tie it to that machine.
    const Bytes x86 = Built("SwirlenGlimoraDemo.8bf");
    const Bytes helper = BytesOf(ProgramHeader(X64));
    const Bytes readme = BytesOf("read me");
    const LPCWSTR oldType = MAKEINTRESOURCEW(kPayloadResourceType);
    // Resource names are the stored forms; the installed names in the cases below ("Helper.dll",
    // "Readme.txt") are what they become. README.TXT has no program header, so it goes to every
    // machine.
    ModuleWithResources module(scratch_, {{oldType, L"SWIRLEN__GLIMORA__DEMO.8BF", x86},
                                          {oldType, L"HELPER.DLL", helper},
                                          {oldType, L"README.TXT", readme}});
    ASSERT_NE(nullptr, module.get());
    const struct {
        WORD machine;
        std::set<std::string> files;
    } cases[] = {
        {X86, {"SwirlenGlimoraDemo.8bf", "Readme.txt"}},
        {X64, {"Helper.dll", "Readme.txt"}},
        {Arm64, {"Readme.txt"}},
    };
    // For each machine, only the program files whose header names that machine are installed, and
    // the readme always is; ARM64 gets nothing but the readme.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.machine));
        TempDir folder;
        payload_test::RecordingObserver observer;
        InstallOutcome outcome;
        memset(&outcome, 0xCC, sizeof outcome);
        EXPECT_TRUE(InstallPayloads(module.get(), folder.wslash().c_str(), c.machine, &outcome, observer.get()));
        EXPECT_EQ(c.files, FolderEntries(folder.path()));
        // What is passed over is no item of the run: nothing is told of it.
        EXPECT_EQ(c.files.size(), observer.told().size());
    }
    // One more x86 run, whose result is not checked, to compare the installed build with the
    // resource byte for byte.
    TempDir folder;
    InstallOutcome outcome;
    InstallPayloads(module.get(), folder.wslash().c_str(), X86, &outcome);
    EXPECT_TRUE(std::string(x86.begin(), x86.end()) == Installed(folder, "SwirlenGlimoraDemo.8bf"));
}

} // namespace
