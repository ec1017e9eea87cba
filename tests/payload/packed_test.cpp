// The packed payload: files packed by the packer's own code into a throwaway
// module, installed from the module's image and from its file; damaged
// payloads keep every earlier file and say that the installer is damaged;
// memory stays bounded whatever the file's size.
#include "payload_fixture.h"

#include "compression/lzma_unpack.h"
#include "payload/packed_payload.h"
#include "tools/packer/carried_payload.h"

#include "child_process.h"

#include <cstring>
#include <functional>

namespace {

using payload_test::FolderEntries;
using payload_test::PayloadInstallTest;
using payload_test::RecordingObserver;
using Bytes = std::vector<unsigned char>;

Bytes Text(size_t size)
{
    Bytes data;
    const char* line = "Swirlen Glimora reads the light of every layer.\r\n";
    while (data.size() < size)
        data.insert(data.end(), line, line + strlen(line));
    data.resize(size);
    return data;
}

Bytes Noise(size_t size, uint32_t state)
{
    Bytes data(size);
    for (unsigned char& b : data) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 23);
    }
    return data;
}

Bytes FileBytes(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(tarn_test::TempDir::ReadFile(path, &bytes)) << path;
    return Bytes(bytes.begin(), bytes.end());
}

uint32_t Get32(const Bytes& b, size_t at)
{
    uint32_t v;
    memcpy(&v, &b[at], 4);
    return v;
}
void Set32(Bytes* b, size_t at, uint32_t v) { memcpy(&(*b)[at], &v, 4); }

// Where the records of a packed payload lie.
struct Layout {
    explicit Layout(const Bytes& p)
        : blocks(kPackedHeaderSize), entries(kPackedHeaderSize + Get32(p, 12) * kPackedBlockSize)
    {
    }
    size_t block(int b) const { return blocks + b * kPackedBlockSize; }
    size_t entry(int e) const { return entries + e * kPackedEntrySize; }
    size_t blocks, entries;
};

// Whether a program's resource section starts at a page boundary of its file.
bool ResourcesStartAtPage(const Bytes& image)
{
    const uint32_t pe = Get32(image, 0x3C);
    const unsigned sections = image[pe + 6] | image[pe + 7] << 8;
    const size_t first = pe + 24 + (image[pe + 20] | image[pe + 21] << 8);
    for (unsigned i = 0; i < sections; ++i)
        if (memcmp(&image[first + i * 40], ".rsrc", 6) == 0)
            return Get32(image, first + i * 40 + 20) % 4096 == 0;
    ADD_FAILURE() << "no resource section";
    return false;
}

struct Carried {
    std::wstring name;
    Bytes data;
};

// The files of most cases: packed together (a text and the demo plug-in,
// which goes through the branch transform), then stored (noise), and a preset.
std::vector<Carried> UsualFiles()
{
    return {{L"ReadMe.txt", Text(30000)},
            {L"SwirlenGlimoraDemo.8bf", FileBytes(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf"))},
            {L"PresetsSketchesbin", Text(12 * 64)},
            {L"Noise.bin", Noise(70000, 7)}};
}

Bytes Pack(const std::vector<Carried>& files, std::vector<std::wstring>* summary = nullptr)
{
    std::vector<CarriedInput> inputs;
    for (const Carried& f : files)
        inputs.push_back({f.name, f.data.data(), f.data.size(), 0});
    std::vector<std::wstring> lines;
    return PackCarriedFiles(inputs, L"test", summary ? summary : &lines);
}

class PackedPayloadTest : public PayloadInstallTest {
protected:
    void TearDown() override
    {
        for (HMODULE m : loaded_)
            FreeLibrary(m);
        PayloadInstallTest::TearDown();
    }

    // A copy of a small DLL that carries `payload` as its packed payload;
    // with `align`, laid out as the packer lays out large installers.
    std::wstring MakeCarrier(const Bytes& payload, bool align = false)
    {
        const std::wstring path = modules_ / (L"carrier" + std::to_wstring(++count_) + L".dll");
        EXPECT_TRUE(CopyFileW(tarn_test::Widen(tarn_test::SiblingProgram("profile_strings.dll")).c_str(), path.c_str(),
                              FALSE));
        HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
        EXPECT_NE(nullptr, update);
        EXPECT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(kPackedPayloadResourceType),
                                    MAKEINTRESOURCEW(kPackedPayloadResourceId), 0, const_cast<unsigned char*>(payload.data()),
                                    static_cast<DWORD>(payload.size())));
        EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
        if (align) {
            Bytes image = FileBytes(tarn_test::Narrow(path));
            EXPECT_TRUE(AlignLargeResources(&image));
            modules_.WriteFile(path.substr(modules_.wpath().size() + 1), std::string(image.begin(), image.end()));
        }
        return path;
    }

    // The installer reads its own loaded image; tools load an installer as
    // data.
    enum class LoadedAs { Image, Data };
    static const char* NameOf(LoadedAs how) { return how == LoadedAs::Image ? "image" : "data file"; }

    HMODULE Load(const std::wstring& path, LoadedAs how)
    {
        HMODULE m = how == LoadedAs::Data ? LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)
                                          : LoadLibraryW(path.c_str());
        EXPECT_NE(nullptr, m) << GetLastError();
        loaded_.push_back(m);
        return m;
    }

    bool InstallFrom(HMODULE module, WORD machine = 0, const InstallObserver* observer = nullptr)
    {
        const std::wstring folder = folder_.wslash();
        memset(&outcome_, 0, sizeof outcome_);
        PayloadRun run = {folder.c_str(), &outcome_, observer, machine};
        return InstallPackedPayload(module, &run, machine);
    }

    bool HasFile(const std::string& name, const Bytes& expected)
    {
        std::string bytes;
        return tarn_test::TempDir::ReadFile(folder_ / name, &bytes) && Bytes(bytes.begin(), bytes.end()) == expected;
    }

    tarn_test::TempDir modules_;
    std::vector<HMODULE> loaded_;
    int count_ = 0;
};

TEST_F(PackedPayloadTest, InstallsEveryFileFromTheImageAndFromAModuleLoadedAsData)
{
    const std::vector<Carried> files = UsualFiles();
    std::vector<std::wstring> summary;
    const Bytes payload = Pack(files, &summary);
    // Two blocks: the three files that pack, together; the noise, stored.
    ASSERT_EQ(2u, Get32(payload, 12));
    const Layout layout(payload);
    EXPECT_EQ(static_cast<uint8_t>(PackMethod::Lzma), payload[layout.block(0)]);
    EXPECT_EQ(static_cast<uint8_t>(PackMethod::Stored), payload[layout.block(1)]);
    EXPECT_LT(payload.size(), 70000u + 30000u / 4 + files[1].data.size() / 2);
    const std::wstring carrier = MakeCarrier(payload);

    for (LoadedAs how : {LoadedAs::Image, LoadedAs::Data}) {
        SCOPED_TRACE(NameOf(how));
        RecordingObserver observer;
        EXPECT_TRUE(InstallFrom(Load(carrier, how), 0, observer.get()));
        EXPECT_TRUE(NoFailure(outcome_.file));
        EXPECT_TRUE(NoFailure(outcome_.preset));
        EXPECT_EQ(std::set<std::string>({"Noise.bin", "ReadMe.txt", "SwirlenGlimoraDemo.8bf"}),
                  FolderEntries(folder_.path()));
        for (const Carried& f : files)
            if (f.name != L"PresetsSketchesbin")
                EXPECT_TRUE(HasFile(tarn_test::Narrow(f.name), f.data)) << tarn_test::Narrow(f.name);
        EXPECT_EQ(4u, observer.told().size());
        EXPECT_EQ(1, observer.About(L"PresetsSketchesbin").isPreset);
        const PresetLayout& sketches = PresetLayoutOf(PresetKind::Sketches);
        DWORD type = 0;
        std::vector<unsigned char> stored;
        ASSERT_TRUE(GetValue(HKEY_CURRENT_USER, tarn_test::Narrow(sketches.keyPath), payload_test::ValueName(sketches, 12).c_str(),
                             &type, &stored));
        EXPECT_TRUE(Bytes(files[2].data.end() - 64, files[2].data.end()) == stored);
    }
}

TEST_F(PackedPayloadTest, UntickedComponentsAndOtherMachinesBuildsAreReadPast)
{
    std::vector<Carried> files = {{L"Alpha.txt", Text(5000)},
                                  {L"Glimora64.8bf", Text(6000)},
                                  {L"Beta.txt", Text(7000)},
                                  {L"Omega.bin", Noise(3000, 3)}};
    Bytes payload = Pack(files);
    // Glimora64.8bf becomes the x64 build (the second entry of block 0).
    const Layout layout(payload);
    memcpy(&payload[layout.entry(1) + 12], "\x64\x86", 2);
    const std::wstring carrier = MakeCarrier(payload);
    HMODULE module = Load(carrier, LoadedAs::Data);

    struct Case {
        const char* name;
        const wchar_t* excluded;
        WORD machine;
        std::set<std::string> installed;
    } cases[] = {
        {"every machine only", nullptr, 0, {"Alpha.txt", "Beta.txt", "Omega.bin"}},
        {"x64 folder", nullptr, IMAGE_FILE_MACHINE_AMD64, {"Alpha.txt", "Beta.txt", "Glimora64.8bf", "Omega.bin"}},
        {"x64 folder, Beta unticked", L"Beta", IMAGE_FILE_MACHINE_AMD64, {"Alpha.txt", "Glimora64.8bf", "Omega.bin"}},
        {"Alpha unticked", L"Alpha", 0, {"Beta.txt", "Omega.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FolderEntries(folder_.path()))
            DeleteFileA((folder_ / name).c_str());
        InitFolderTables();
        if (c.excluded)
            AddExclusion(c.excluded);
        EXPECT_TRUE(InstallFrom(module, c.machine));
        EXPECT_TRUE(NoFailure(outcome_.file));
        EXPECT_EQ(c.installed, FolderEntries(folder_.path()));
        for (const Carried& f : files)
            if (c.installed.count(tarn_test::Narrow(f.name)))
                EXPECT_TRUE(HasFile(tarn_test::Narrow(f.name), f.data)) << tarn_test::Narrow(f.name);
    }
}

// A build for another machine proves damaged while it is read past: the run
// ends there as for the folder's own build, naming the file of that name in
// the folder, which is left as it was.
TEST_F(PackedPayloadTest, ADamagedBuildForAnotherMachineEndsTheRunNamingItsPlace)
{
    const std::vector<Carried> files = {{L"Alpha.txt", Text(5000)}, {L"Glimora.8bf", Text(6000)},
                                        {L"Beta.txt", Text(7000)}};
    Bytes payload = Pack(files);
    const Layout layout(payload);
    memcpy(&payload[layout.entry(1) + 12], "\x64\x86", 2); // the x64 build
    payload[layout.entry(1) + 8] ^= 0x80;                   // its CRC-32 no longer matches
    HMODULE module = Load(MakeCarrier(payload), LoadedAs::Data);
    folder_.WriteFile("Glimora.8bf", "the x86 build that stood there");
    folder_.WriteFile("Beta.txt", "before");

    EXPECT_FALSE(InstallFrom(module, IMAGE_FILE_MACHINE_I386));
    EXPECT_EQ(kDamagedPayload, outcome_.file.systemError);
    EXPECT_STREQ(L"Glimora.8bf", outcome_.file.item);
    EXPECT_EQ(tarn_test::Narrow(folder_.wslash() + L"Glimora.8bf"), tarn_test::Narrow(outcome_.file.target));
    std::string kept;
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(folder_ / std::string("Glimora.8bf"), &kept));
    EXPECT_EQ("the x86 build that stood there", kept);
    ASSERT_TRUE(tarn_test::TempDir::ReadFile(folder_ / std::string("Beta.txt"), &kept));
    EXPECT_EQ("before", kept) << "the run went on past the damage";
}

// A file that cannot be written is read past: the files after it in the same
// block are installed whole.
TEST_F(PackedPayloadTest, AFileThatCannotBeWrittenLeavesTheFollowingOnesWhole)
{
    const std::vector<Carried> files = UsualFiles();
    const std::wstring carrier = MakeCarrier(Pack(files));
    // A folder stands where the text goes.
    ASSERT_TRUE(CreateDirectoryA((folder_ / "ReadMe.txt").c_str(), nullptr));
    for (LoadedAs how : {LoadedAs::Image, LoadedAs::Data}) {
        SCOPED_TRACE(NameOf(how));
        EXPECT_TRUE(InstallFrom(Load(carrier, how)));
        EXPECT_STREQ(L"ReadMe.txt", outcome_.file.item);
        EXPECT_NE(0u, outcome_.file.systemError);
        EXPECT_NE(kDamagedPayload, outcome_.file.systemError);
        EXPECT_TRUE(HasFile("SwirlenGlimoraDemo.8bf", files[1].data));
        EXPECT_TRUE(HasFile("Noise.bin", files[3].data));
    }
}

// A file whose path would not fit is never started; it is read past all the
// same, so the next file of its block is whole.
TEST_F(PackedPayloadTest, AFileWhosePathDoesNotFitIsReadPast)
{
    const std::vector<Carried> files = {{std::wstring(200, L'L') + L".txt", Text(20000)}, {L"Short.txt", Bytes(9000, static_cast<unsigned char>(0x78))}};
    const std::wstring carrier = MakeCarrier(Pack(files));
    // The same folder, named with 150 ".\\" more: the long name no longer fits.
    std::wstring folder = folder_.wslash();
    for (int i = 0; i < 150; ++i)
        folder += L".\\";
    memset(&outcome_, 0, sizeof outcome_);
    PayloadRun run = {folder.c_str(), &outcome_, nullptr, 0};
    EXPECT_TRUE(InstallPackedPayload(Load(carrier, LoadedAs::Image), &run, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), outcome_.file.systemError);
    EXPECT_EQ(std::set<std::string>({"Short.txt"}), FolderEntries(folder_.path()));
    EXPECT_TRUE(HasFile("Short.txt", files[1].data));
}

// Every kind of damage: the run reports a damaged installer, ends, and
// every file that stood in the folder before is as it was, with no
// temporary file left.
TEST_F(PackedPayloadTest, DamageOfAnyKindKeepsTheOldFilesAndReportsADamagedInstaller)
{
    const std::vector<Carried> files = UsualFiles();
    const Bytes good = Pack(files);
    const Layout at(good);
    const size_t lzmaData = Get32(good, at.block(0) + 8);
    const size_t storedData = Get32(good, at.block(1) + 8);
    struct Case {
        const char* name;
        std::function<void(Bytes*)> spoil;
        const wchar_t* item; // the item reported; null: some carried file
    } cases[] = {
        {"a flipped byte in the packed block", [&](Bytes* p) { (*p)[lzmaData + 200] ^= 0x01; }, nullptr},
        {"a flipped byte in the stored block", [&](Bytes* p) { (*p)[storedData + 5000] ^= 0x40; }, L"Noise.bin"},
        {"a file's size one larger", [&](Bytes* p) { Set32(p, at.entry(0) + 4, Get32(*p, at.entry(0) + 4) + 1); },
         L"ReadMe.txt"},
        {"a file's size one smaller", [&](Bytes* p) { Set32(p, at.entry(0) + 4, Get32(*p, at.entry(0) + 4) - 1); },
         L"ReadMe.txt"},
        {"a file's CRC-32 changed", [&](Bytes* p) { (*p)[at.entry(1) + 8] ^= 0x80; }, L"SwirlenGlimoraDemo.8bf"},
        {"the stored block cut short",
         [&](Bytes* p) { Set32(p, at.block(1) + 12, Get32(*p, at.block(1) + 12) - 16); }, L"Noise.bin"},
        {"the packed block cut short", [&](Bytes* p) { Set32(p, at.block(0) + 12, 100); }, nullptr},
        {"a dictionary over the limit", [&](Bytes* p) { Set32(p, at.block(0) + 2, kLargestDictionary * 2); }, L""},
        {"an unknown method", [&](Bytes* p) { (*p)[at.block(0)] = 7; }, L""},
        {"a wrong magic", [&](Bytes* p) { (*p)[0] = 'X'; }, L""},
        {"more entries than the resource holds", [&](Bytes* p) { Set32(p, 16, 0x08000000); }, L""},
        {"a block outside the resource", [&](Bytes* p) { Set32(p, at.block(1) + 8, 0xFFFFFF00); }, L""},
        {"a name with a backslash", [&](Bytes* p) { (*p)[Get32(*p, at.entry(0) + 16)] = '\\'; }, L""},
        {"a name outside the resource", [&](Bytes* p) { Set32(p, at.entry(0) + 16, 0xFFFFFFF0); }, L""},
        {"an entry that reads past its block's end", [&](Bytes* p) { Set32(p, at.entry(3), 0); }, L"Noise.bin"},
    };
    const std::string older = "the file that stood there before";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes payload = good;
        c.spoil(&payload);
        const std::wstring carrier = MakeCarrier(payload);
        for (LoadedAs how : {LoadedAs::Image, LoadedAs::Data}) {
            SCOPED_TRACE(NameOf(how));
            for (const std::string& name : FolderEntries(folder_.path()))
                DeleteFileA((folder_ / name).c_str());
            for (const char* name : {"ReadMe.txt", "SwirlenGlimoraDemo.8bf", "Noise.bin"})
                folder_.WriteFile(name, older);
            RecordingObserver observer;
            EXPECT_FALSE(InstallFrom(Load(carrier, how), 0, observer.get()));
            EXPECT_EQ(kDamagedPayload, outcome_.file.systemError);
            if (c.item)
                EXPECT_STREQ(c.item, outcome_.file.item);
            else
                EXPECT_NE(L'\0', outcome_.file.item[0]);
            const std::wstring damaged = outcome_.file.item;
            ASSERT_FALSE(observer.told().empty());
            EXPECT_EQ(kDamagedPayload, observer.told().back().systemError) << "the run ends at the damage";
            // Files before the damage may be new; the damaged one and all
            // after it are the old ones, and nothing else is there.
            EXPECT_EQ(std::set<std::string>({"Noise.bin", "ReadMe.txt", "SwirlenGlimoraDemo.8bf"}),
                      FolderEntries(folder_.path()));
            bool reached = damaged.empty();
            for (const Carried& f : files) {
                if (f.name == L"PresetsSketchesbin")
                    continue;
                reached = reached || f.name == damaged;
                std::string now;
                ASSERT_TRUE(tarn_test::TempDir::ReadFile(folder_ / tarn_test::Narrow(f.name), &now));
                if (reached)
                    EXPECT_TRUE(older == now) << tarn_test::Narrow(f.name) << " was replaced";
                else
                    EXPECT_TRUE(Bytes(now.begin(), now.end()) == f.data) << tarn_test::Narrow(f.name);
            }
        }
    }
}

// The installer gives each window of packed bytes back to the system once it
// is unpacked. Pages mapped from the file read back the same; pages that the
// loader copied into memory (a resource section that does not start at a page
// boundary of the file) are kept, or a second install from the same process
// (the window run lets the user try again) would read zeros.
TEST_F(PackedPayloadTest, ASecondInstallFromTheSameImageIsWhole)
{
    std::vector<Carried> files = UsualFiles();
    // Large enough for the packer's layout to start the resources at a page
    // boundary, and for several windows.
    files.push_back({L"Large.bin", Noise(3u << 20, 11)});
    const Bytes payload = Pack(files);
    for (bool align : {false, true}) {
        SCOPED_TRACE(align ? "resources at a page boundary" : "resources within a page");
        const std::wstring carrier = MakeCarrier(payload, align);
        ASSERT_EQ(align, ResourcesStartAtPage(FileBytes(tarn_test::Narrow(carrier))));
        HMODULE module = Load(carrier, LoadedAs::Image);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            for (const std::string& name : FolderEntries(folder_.path()))
                DeleteFileA((folder_ / name).c_str());
            EXPECT_TRUE(InstallFrom(module));
            EXPECT_TRUE(NoFailure(outcome_.file));
            for (const Carried& f : files)
                if (f.name != L"PresetsSketchesbin")
                    EXPECT_TRUE(HasFile(tarn_test::Narrow(f.name), f.data)) << tarn_test::Narrow(f.name);
        }
    }
}

// 80 MiB of carried files installed from the loaded image of a module laid
// out as the packer lays out large installers: the peak working set rises by
// far less than the files, over a run of the same program that only loads the
// module. A limit, not a timing.
TEST_F(PackedPayloadTest, MemoryStaysBoundedWhateverTheFilesSize)
{
    const size_t size = 32u << 20;
    // Compressible but varied, so that the LZMA block uses its whole
    // dictionary; then half as much again of noise, stored, whose packed
    // bytes are the image's pages themselves.
    Bytes big(size);
    uint32_t state = 99;
    for (size_t i = 0; i < size; i += 4096) {
        state = state * 1103515245u + 12345u;
        for (size_t k = 0; k < 4096; ++k)
            big[i + k] = static_cast<unsigned char>("0123456789abcdef"[(k * (state >> 28) + (state >> 8)) & 15]);
    }
    const std::vector<Carried> files = {{L"Big.dat", std::move(big)}, {L"Noise.bin", Noise(size + size / 2, 5)}};
    const Bytes payload = Pack(files);
    ASSERT_LT(payload.size(), files[1].data.size() + size / 4) << "the compressible file is not packed";
    const std::wstring carrier = MakeCarrier(payload, true);
    const std::string probe = tarn_test::SiblingProgram("packed_probe.exe");

    auto peakOf = [&](const char* mode) -> double {
        tarn_test::ChildProcess child;
        EXPECT_TRUE(child.Start("\"" + probe + "\" \"" + tarn_test::Narrow(carrier) + "\" \"" + folder_.path() + "\" " + mode,
                                true));
        DWORD code = 0xCCCCCCCC;
        EXPECT_TRUE(child.Wait(240000, &code));
        EXPECT_EQ(0u, code) << child.output();
        unsigned long peak = 0, error = 0;
        EXPECT_EQ(2, sscanf(child.output().c_str(), "peak %lu error %lu", &peak, &error)) << child.output();
        return peak / 1048576.0;
    };
    const double loaded = peakOf("load-only");
    const double installed = peakOf("install");
    std::printf("peak working set: %.1f MiB loading, %.1f MiB installing %.0f MiB of files\n", loaded, installed,
                (files[0].data.size() + files[1].data.size()) / 1048576.0);
    EXPECT_TRUE(HasFile("Big.dat", files[0].data));
    EXPECT_TRUE(HasFile("Noise.bin", files[1].data));
    EXPECT_LT(installed - loaded, 16.0) << "the install should take the dictionary and fixed buffers, not the file";
}

} // namespace
