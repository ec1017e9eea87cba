// The packer as a maker runs it: a bad maker folder gets one line naming the
// item and the reason, exit code 1 and no output; a good one gives an
// installer that carries the maker's texts, version, files and pictures, the
// same bytes every time, without time stamps.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_header.h"
#include "profile/maker_profile.h"
#include "temp_dir.h"
#include "tools/packer/artwork.h"
#include "tools/packer/pe_image.h"

namespace {

using tarn_test::TempDir;

std::string Utf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// A complete, valid profile; cases change single values.
std::vector<std::pair<std::string, std::string>> BaseProfile()
{
    return {
        {"[installer]", ""},
        {"window_title", "Corvane Studio : Setup"},
        {"web_address", "corvane.example"},
        {"help_page", "https://corvane.example/help.html"},
        {"link_help", "Open the Corvane page"},
        {"component_caption", "Lumetric Haze"},
        {"component_help", "Tick to install Lumetric Haze"},
        {"component_key", "Haze"},
        {"maker_folder", "Corvane Studio"},
        {"browse_title", "Pick your plug-ins folder"},
        {"list_prompt", "Install into:"},
        {"completion_line1", "\"   Done. Please\""},
        {"completion_line2", "restart your editor"},
        {"completion_line3", "to use the filter."},
        {"[version]", ""},
        {"company", "Corvane Studio"},
        {"product", "Lumetric Haze"},
        {"version", "2.3.0.7"},
        {"copyright", "\xC2\xA9 2026 Corvane"},
        {"description", "Lumetric Haze setup"},
    };
}

std::string ProfileFileText(const std::vector<std::pair<std::string, std::string>>& lines)
{
    std::string text = "; test profile\r\n";
    for (const auto& [key, value] : lines)
        text += key[0] == '[' ? key + "\r\n" : key + " = " + value + "\r\n";
    return text;
}

std::string Bmp24(int width, int height, const std::function<DWORD(int, int)>& pixel, int bits = 24)
{
    const int stride = ((width * bits + 31) / 32) * 4;
    std::string data(stride * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            DWORD p = pixel(x, height - 1 - y);
            char* at = &data[y * stride + x * (bits / 8)];
            at[0] = static_cast<char>(p);
            at[1] = static_cast<char>(p >> 8);
            at[2] = static_cast<char>(p >> 16);
            if (bits == 32)
                at[3] = static_cast<char>(0xFF);
        }
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(bits);
    info.biSizeImage = static_cast<DWORD>(data.size());
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + data.size());
    return std::string(reinterpret_cast<char*>(&file), sizeof file) + std::string(reinterpret_cast<char*>(&info), sizeof info) + data;
}

std::string OneBitBmp(int width, int height)
{
    const int stride = ((width + 31) / 32) * 4;
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 1;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info + 8;
    std::string palette("\0\0\0\0\xFF\xFF\xFF\0", 8);
    return std::string(reinterpret_cast<char*>(&file), sizeof file) + std::string(reinterpret_cast<char*>(&info), sizeof info) +
           palette + std::string(stride * height, '\x55');
}

DWORD Teal(int x, int y) { return (x + y) % 3 ? 0x1B7F86 : 0x0E3D42; }

class PackerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        maker = temp.MakeDir(L"maker");
        temp.MakeDir(L"maker\\files");
        WriteProfile(BaseProfile());
        temp.WriteFile(L"maker\\files\\Lumetric Haze.8bf", "plug-in bytes");
        temp.WriteFile(L"maker\\files\\Corvane Readme.txt", "read me");
        output = temp / std::wstring(L"out.exe");
    }

    void WriteProfile(const std::vector<std::pair<std::string, std::string>>& lines)
    {
        temp.WriteFile(L"maker\\profile.ini", ProfileFileText(lines));
    }
    void WriteArt(const std::wstring& name, const std::string& bytes)
    {
        temp.MakeDir(L"maker\\art");
        temp.WriteFile(L"maker\\art\\" + name, bytes);
    }
    void SetValue(const std::string& key, const std::string& value)
    {
        auto lines = BaseProfile();
        for (auto& line : lines)
            if (line.first == key)
                line.second = value;
        WriteProfile(lines);
    }

    // Runs packer.exe; returns its exit code, its output in *text.
    DWORD RunPacker(const std::wstring& stub, const std::wstring& makerFolder, const std::wstring& out,
                    std::wstring* text)
    {
        tarn_test::ChildProcess packer;
        const std::string line = "\"" + tarn_test::SiblingProgram("packer.exe") + "\" \"" + tarn_test::Narrow(stub) +
                                 "\" \"" + tarn_test::Narrow(makerFolder) + "\" \"" + tarn_test::Narrow(out) + "\"";
        EXPECT_TRUE(packer.Start(line, true));
        DWORD code = 0xCCCCCCCC;
        EXPECT_TRUE(packer.Wait(60000, &code)) << "the packer did not end in time";
        *text = FromUtf8(packer.output());
        return code;
    }
    DWORD Pack(std::wstring* text) { return RunPacker(Stub(), maker, output, text); }

    static std::wstring Stub() { return tarn_test::Widen(tarn_test::SiblingProgram("installer-stub.exe")); }

    // Public: the table's cases change the maker folder.
    TempDir temp;
    std::wstring maker;
    std::wstring output;
};

struct BadMaker {
    const char* name;
    std::function<void(PackerTest&)> spoil;
    const wchar_t* item;   // part of the line naming the item
    const wchar_t* reason; // part of the line giving the reason
};

TEST_F(PackerTest, BadMakerFoldersGetOneLineNamingItemAndReasonAndNoOutput)
{
    const BadMaker cases[] = {
        {"no profile", [](PackerTest& t) { DeleteFileW((t.maker + L"\\profile.ini").c_str()); },
         L"profile.ini", L"profile is missing"},
        {"missing key",
         [](PackerTest& t) {
             auto lines = BaseProfile();
             lines.erase(lines.begin() + 4);
             t.WriteProfile(lines);
         },
         L"profile.ini", L"[installer] link_help is missing"},
        {"misspelt key",
         [](PackerTest& t) {
             auto lines = BaseProfile();
             lines.insert(lines.begin() + 1, {"windwo_title", "x"});
             t.WriteProfile(lines);
         },
         L"profile.ini line 3", L"unknown key \"windwo_title\""},
        {"repeated key",
         [](PackerTest& t) {
             auto lines = BaseProfile();
             lines.insert(lines.begin() + 3, {"window_title", "again"});
             t.WriteProfile(lines);
         },
         L"profile.ini line 5", L"already given on line 3"},
        {"empty text", [](PackerTest& t) { t.SetValue("browse_title", ""); }, L"profile.ini line 11",
         L"browse_title is empty"},
        {"key longer than its buffer", [](PackerTest& t) { t.SetValue("component_key", std::string(40, 'k')); },
         L"profile.ini line 9", L"has 40 characters; the installer holds at most 39"},
        {"caption longer than its buffer", [](PackerTest& t) { t.SetValue("web_address", std::string(60, 'i')); },
         L"profile.ini line 4", L"has 60 characters; the installer holds at most 59"},
        {"link wider than its place",
         [](PackerTest& t) { t.SetValue("web_address", "www.corvane-studio-filters-and-more.example"); },
         L"profile.ini line 4", L"pixels wide; its place on the window is 200 pixels"},
        {"completion line wider than its place",
         [](PackerTest& t) { t.SetValue("completion_line2", "Please restart your image editor now"); },
         L"profile.ini line 14", L"its place on the window is 226 pixels"},
        {"character the font lacks", [](PackerTest& t) { t.SetValue("completion_line3", "\xE8\xA1\xA8"); },
         L"profile.ini line 15", L"the installer's font has no character U+8868"},
        {"control character", [](PackerTest& t) { t.SetValue("list_prompt", "Install\tinto:"); },
         L"profile.ini line 12", L"control character U+0009"},
        {"status text with @", [](PackerTest& t) { t.SetValue("link_help", "mail@corvane"); },
         L"profile.ini line 6", L"holds '@'"},
        {"maker folder with a backslash", [](PackerTest& t) { t.SetValue("maker_folder", "Corvane\\Studio"); },
         L"profile.ini line 10", L"holds '\\', which cannot stand in a folder name"},
        {"maker folder ending in a dot", [](PackerTest& t) { t.SetValue("maker_folder", "Corvane."); },
         L"profile.ini line 10", L"end with a space or a dot"},
        {"help page without a scheme", [](PackerTest& t) { t.SetValue("help_page", "corvane.example/help"); },
         L"profile.ini line 5", L"must start with https:// or http://"},
        {"bad version", [](PackerTest& t) { t.SetValue("version", "2.x"); }, L"profile.ini line 19",
         L"one to four numbers from 0 to 65535"},
        {"version part too large", [](PackerTest& t) { t.SetValue("version", "1.65536"); }, L"profile.ini line 19",
         L"one to four numbers from 0 to 65535"},
        {"key in no file name", [](PackerTest& t) { t.SetValue("component_key", "Glow"); }, L"profile.ini",
         L"component_key \"Glow\" is in no carried file's name"},
        {"no files folder", [](PackerTest& t) { TempDir::RemoveTree(t.maker + L"\\files"); }, L"files",
         L"the folder of files to carry is missing"},
        {"empty files folder",
         [](PackerTest& t) {
             TempDir::RemoveTree(t.maker + L"\\files");
             CreateDirectoryW((t.maker + L"\\files").c_str(), nullptr);
         },
         L"files", L"holds no file to carry"},
        {"empty file", [](PackerTest& t) { t.temp.WriteFile(L"maker\\files\\Haze Notes.txt", ""); },
         L"files\\Haze Notes.txt", L"is empty"},
        {"name outside ASCII", [](PackerTest& t) { t.temp.WriteFile(L"maker\\files\\Haze \u00c9t\u00e9.txt", "x"); },
         L"files\\Haze \u00c9t\u00e9.txt", L"only printable ASCII characters"},
        {"folder among the files", [](PackerTest& t) { t.temp.MakeDir(L"maker\\files\\extras"); },
         L"files\\extras", L"is a folder"},
        {"preset not whole blocks",
         [](PackerTest& t) { t.temp.WriteFile(L"maker\\files\\PresetsSketchesbin", std::string(100, 'p')); },
         L"files\\PresetsSketchesbin", L"not a whole number of its preset blocks"},
        {"background too small",
         [](PackerTest& t) { t.WriteArt(L"background.bmp", Bmp24(200, 100, Teal)); },
         L"art\\background.bmp", L"is 200 x 100; the window's background must be from 311 x 169 to 1024 x 768"},
        {"button too large",
         [](PackerTest& t) { t.WriteArt(L"install.bmp", Bmp24(62, 19, Teal)); },
         L"art\\install.bmp", L"is 62 x 19; a button may be at most 61 x 20"},
        {"button too high",
         [](PackerTest& t) { t.WriteArt(L"cancel.bmp", Bmp24(58, 21, Teal)); },
         L"art\\cancel.bmp", L"a button may be at most 62 x 20"},
        {"check box strip not four frames",
         [](PackerTest& t) { t.WriteArt(L"checkbox.bmp", Bmp24(39, 13, Teal)); },
         L"art\\checkbox.bmp", L"width = 4 x height"},
        {"check box frames too large",
         [](PackerTest& t) { t.WriteArt(L"checkbox.bmp", Bmp24(84, 21, Teal)); },
         L"art\\checkbox.bmp", L"each at most 20 pixels high"},
        {"32-bit picture",
         [](PackerTest& t) { t.WriteArt(L"finish.bmp", Bmp24(60, 19, Teal, 32)); },
         L"art\\finish.bmp", L"32 bits per pixel"},
        {"1-bit picture", [](PackerTest& t) { t.WriteArt(L"finish.bmp", OneBitBmp(60, 19)); },
         L"art\\finish.bmp", L"1 bit per pixel"},
        {"not a picture", [](PackerTest& t) { t.WriteArt(L"finish.bmp", "GIF89a..."); },
         L"art\\finish.bmp", L"not a BMP picture"},
        {"unknown picture", [](PackerTest& t) { t.WriteArt(L"logo.bmp", Bmp24(8, 8, Teal)); },
         L"art\\logo.bmp", L"is not a replaceable picture"},
        {"icon without its large image",
         [](PackerTest& t) {
             // One 16 x 16 image of 32 bits.
             std::string image(40 + 16 * 16 * 4 + 16 * 4, '\0');
             BITMAPINFOHEADER info = {};
             info.biSize = sizeof info;
             info.biWidth = 16;
             info.biHeight = 32;
             info.biPlanes = 1;
             info.biBitCount = 32;
             memcpy(&image[0], &info, sizeof info);
             std::string icon("\0\0\1\0\1\0", 6);
             unsigned char entry[16] = {16, 16, 0, 0, 1, 0, 32, 0};
             DWORD size = static_cast<DWORD>(image.size()), offset = 22;
             memcpy(entry + 8, &size, 4);
             memcpy(entry + 12, &offset, 4);
             t.WriteArt(L"installer.ico", icon + std::string(reinterpret_cast<char*>(entry), 16) + image);
         },
         L"art\\installer.ico", L"needs a 16 x 16 and a 32 x 32 image"},
    };
    for (const BadMaker& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir::RemoveTree(maker);
        SetUp();
        // An earlier installer at the output's place stays as it was.
        temp.WriteFile(L"out.exe", "earlier installer");
        c.spoil(*this);
        std::wstring text;
        EXPECT_EQ(1u, RunPacker(Stub(), maker, output, &text));
        EXPECT_EQ(1, std::count(text.begin(), text.end(), L'\n')) << tarn_test::Narrow(text);
        EXPECT_EQ(0u, text.find(L"packer: ")) << Utf8(text);
        EXPECT_NE(std::wstring::npos, text.find(c.item)) << Utf8(text);
        EXPECT_NE(std::wstring::npos, text.find(c.reason)) << Utf8(text);
        std::string earlier;
        EXPECT_TRUE(TempDir::ReadFile(output, &earlier));
        EXPECT_TRUE(earlier == "earlier installer") << "the earlier output was changed";
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((output + L".packing").c_str()));
    }
}

// Builds for several machine types: what contradicts itself is refused with
// one line naming the file (and, for a header, both machine types).
TEST_F(PackerTest, WrongBuildLayoutsGetOneLineNamingTheFileAndNoOutput)
{
    const std::string x86 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_I386);
    const std::string x64 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_AMD64);
    const std::string arm64 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_ARM64);
    const BadMaker cases[] = {
        {"32-bit build in the 64-bit folder",
         [&](PackerTest& t) {
             t.temp.MakeDir(L"maker\\files\\x64");
             t.temp.WriteFile(L"maker\\files\\x64\\Lumetric Haze.8bf", x86);
         },
         L"files\\x64\\Lumetric Haze.8bf",
         L"its header says it is built for 32-bit (x86), but it lies in the folder of the 64-bit (x64) builds"},
        {"ARM64 build in the 32-bit folder",
         [&](PackerTest& t) {
             t.temp.MakeDir(L"maker\\files\\X86");
             t.temp.WriteFile(L"maker\\files\\X86\\Haze.dll", arm64);
         },
         L"files\\X86\\Haze.dll", L"built for ARM64, but it lies in the folder of the 32-bit (x86) builds"},
        {"a folder of another name",
         [](PackerTest& t) { t.temp.MakeDir(L"maker\\files\\amd64"); }, L"files\\amd64",
         L"is a folder of another name: files/ holds the files for every machine, and the folders x86, x64 and "
         L"arm64 the builds for those machine types only"},
        {"a folder in a machine's folder",
         [](PackerTest& t) { t.temp.MakeDir(L"maker\\files\\arm64\\extras"); }, L"files\\arm64\\extras",
         L"is a folder; the folder of the ARM64 builds holds files only"},
        {"two 64-bit builds of one name",
         [&](PackerTest& t) {
             t.temp.WriteFile(L"maker\\files\\Haze.dll", x64);
             t.temp.MakeDir(L"maker\\files\\x64");
             t.temp.WriteFile(L"maker\\files\\x64\\Haze.dll", x64);
         },
         L"files\\x64\\Haze.dll",
         L"the name Haze.dll is carried twice for 64-bit (x64) editors, here and as Haze.dll"},
        {"a file for every machine and a build of its name",
         [&](PackerTest& t) {
             t.temp.MakeDir(L"maker\\files\\arm64");
             t.temp.WriteFile(L"maker\\files\\arm64\\Corvane Readme.txt", "the ARM64 readme");
         },
         L"files\\arm64\\Corvane Readme.txt",
         L"the name Corvane Readme.txt is carried twice for ARM64 editors, here and as Corvane Readme.txt"},
    };
    for (const BadMaker& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir::RemoveTree(maker);
        SetUp();
        temp.WriteFile(L"out.exe", "earlier installer");
        c.spoil(*this);
        std::wstring text;
        EXPECT_EQ(1u, RunPacker(Stub(), maker, output, &text));
        EXPECT_EQ(1, std::count(text.begin(), text.end(), L'\n')) << Utf8(text);
        EXPECT_NE(std::wstring::npos, text.find(c.item)) << Utf8(text);
        EXPECT_NE(std::wstring::npos, text.find(c.reason)) << Utf8(text);
        std::string earlier;
        EXPECT_TRUE(TempDir::ReadFile(output, &earlier));
        EXPECT_TRUE(earlier == "earlier installer") << "the earlier output was changed";
    }
}

// The packed payload's directory: each file's name and the machine it is
// carried for (0: every machine).
std::multiset<std::pair<std::wstring, WORD>> CarriedBuilds(const std::wstring& installer)
{
    std::multiset<std::pair<std::wstring, WORD>> builds;
    HMODULE module = LoadLibraryExW(installer.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return builds;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3001));
    const unsigned char* d = found ? static_cast<const unsigned char*>(LockResource(LoadResource(module, found))) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    auto get16 = [&](size_t at) { return static_cast<unsigned>(d[at] | d[at + 1] << 8); };
    auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
    if (d && size >= 24) {
        const size_t entries = get16(4) + get32(12) * get16(6);
        for (size_t e = 0; e < get32(16) && entries + (e + 1) * get16(8) <= size; ++e) {
            const size_t at = entries + e * get16(8);
            std::wstring name;
            for (unsigned i = 0; i < get16(at + 20) && get32(at + 16) + 2 * i + 1 < size; ++i)
                name += static_cast<wchar_t>(get16(get32(at + 16) + 2 * i));
            builds.insert({name, static_cast<WORD>(get16(at + 12))});
        }
    }
    FreeLibrary(module);
    return builds;
}

// Program files directly in files/ are carried for the machine their header
// names, those in a machine's folder (in any case) for that machine, and
// the rest for every machine; the closing lines say which builds go where.
TEST_F(PackerTest, EachFileIsCarriedForItsMachineAndTheSummarySaysWhichBuildsGoWhere)
{
    const std::string x86 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_I386);
    const std::string x64 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_AMD64);
    const std::string arm64 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_ARM64);
    temp.WriteFile(L"maker\\files\\Lumetric Haze.8bf", x86);
    temp.MakeDir(L"maker\\files\\X64");
    temp.WriteFile(L"maker\\files\\X64\\Lumetric Haze.8bf", x64);
    temp.MakeDir(L"maker\\files\\arm64");
    temp.WriteFile(L"maker\\files\\arm64\\Lumetric Haze.8bf", arm64);
    temp.WriteFile(L"maker\\files\\arm64\\Arm Notes.txt", "only for ARM64");
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    const std::multiset<std::pair<std::wstring, WORD>> expected = {
        {L"Arm Notes.txt", IMAGE_FILE_MACHINE_ARM64},
        {L"Corvane Readme.txt", 0},
        {L"Lumetric Haze.8bf", IMAGE_FILE_MACHINE_I386},
        {L"Lumetric Haze.8bf", IMAGE_FILE_MACHINE_AMD64},
        {L"Lumetric Haze.8bf", IMAGE_FILE_MACHINE_ARM64},
    };
    EXPECT_EQ(expected, CarriedBuilds(output));
    for (const wchar_t* line : {L"packer: builds for 32-bit (x86) editors: Lumetric Haze.8bf\n",
                                L"packer: builds for 64-bit (x64) editors: Lumetric Haze.8bf\n",
                                L"packer: builds for ARM64 editors: Arm Notes.txt, Lumetric Haze.8bf\n",
                                L"packer: for every editor: Corvane Readme.txt\n"}) {
        EXPECT_NE(std::wstring::npos, text.find(line)) << Utf8(line) << "\n" << Utf8(text);
    }
    EXPECT_EQ(std::wstring::npos, text.find(L"no build for")) << Utf8(text);

    // One build alone: the editors of the other machine types are named.
    TempDir::RemoveTree(maker + L"\\files\\X64");
    TempDir::RemoveTree(maker + L"\\files\\arm64");
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    EXPECT_EQ((std::multiset<std::pair<std::wstring, WORD>>{{L"Corvane Readme.txt", 0},
                                                            {L"Lumetric Haze.8bf", IMAGE_FILE_MACHINE_I386}}),
              CarriedBuilds(output));
    for (const wchar_t* line : {L"packer: no build for 64-bit (x64) editors: the installer refuses their folders\n",
                                L"packer: no build for ARM64 editors: the installer refuses their folders\n"}) {
        EXPECT_NE(std::wstring::npos, text.find(line)) << Utf8(line) << "\n" << Utf8(text);
    }

    // Nothing built for one machine: no word of builds but the common files.
    temp.WriteFile(L"maker\\files\\Lumetric Haze.8bf", "plug-in bytes");
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L"packer: for every editor: Corvane Readme.txt, Lumetric Haze.8bf\n"))
        << Utf8(text);
    EXPECT_EQ(std::wstring::npos, text.find(L"build")) << Utf8(text);
}

TEST_F(PackerTest, WrongCommandLinesAndStubs)
{
    std::wstring text;
    {
        SCOPED_TRACE("no arguments");
        tarn_test::ChildProcess packer;
        ASSERT_TRUE(packer.Start("\"" + tarn_test::SiblingProgram("packer.exe") + "\"", true));
        DWORD code = 0;
        ASSERT_TRUE(packer.Wait(60000, &code));
        EXPECT_EQ(2u, code);
        EXPECT_NE(std::string::npos, packer.output().find("usage: packer <stub.exe> <maker folder> <output.exe>"));
    }
    const std::wstring notAProgram = temp.WriteFile(L"notes.exe", "just text, no program");
    struct Case {
        const char* name;
        std::wstring stub, out;
        const wchar_t* reason;
    } cases[] = {
        {"missing stub", temp / std::wstring(L"missing.exe"), output, L"the stub installer is missing"},
        {"stub that is no program", notAProgram, output, L"not a Windows program file"},
        {"output over the stub", notAProgram, notAProgram, L"the output would overwrite the stub"},
        {"program without the installer's background",
         tarn_test::Widen(tarn_test::SiblingProgram("packer.exe")), output, L"carries no installer background"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1u, RunPacker(c.stub, maker, c.out, &text));
        EXPECT_NE(std::wstring::npos, text.find(c.reason)) << Utf8(text);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(output.c_str()));
    }
}

class Module {
public:
    explicit Module(const std::wstring& path) : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module()
    {
        if (module_)
            FreeLibrary(module_);
    }
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

std::string Resource(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return std::string();
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list)
{
    reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(IS_INTRESOURCE(name) ? L"#" : name);
    return TRUE;
}

std::vector<std::wstring> PayloadNames(HMODULE module)
{
    std::vector<std::wstring> names;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(3000), CollectName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

std::wstring VersionValue(const std::wstring& file, const wchar_t* name, VS_FIXEDFILEINFO* fixed = nullptr)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    std::vector<char> data(size + 1);
    if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return L"(no version information)";
    if (fixed) {
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(data.data(), L"\\", &value, &length) && length == sizeof *fixed)
            memcpy(fixed, value, sizeof *fixed);
    }
    wchar_t* text = nullptr;
    UINT length = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || !text)
        return L"(missing)";
    return text;
}

TEST_F(PackerTest, PackedInstallerCarriesTextsVersionFilesAndNoTimeStamps)
{
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L"carried Lumetric Haze.8bf (13 bytes) as LUMETRIC_HAZE.8BF"));
    {
        Module packed(output);
        ASSERT_NE(nullptr, packed.get());
        MakerProfile profile;
        memset(&profile, 0xCC, sizeof profile);
        LoadMakerProfile(packed.get(), &profile);
        const std::map<ProfileText, const wchar_t*> expected = {
            {ProfileText::WindowTitle, L"Corvane Studio : Setup"},
            {ProfileText::WebAddress, L"corvane.example"},
            {ProfileText::HelpPage, L"https://corvane.example/help.html"},
            {ProfileText::LinkHelp, L"Open the Corvane page"},
            {ProfileText::ComponentCaption, L"Lumetric Haze"},
            {ProfileText::ComponentHelp, L"Tick to install Lumetric Haze"},
            {ProfileText::ComponentKey, L"Haze"},
            {ProfileText::MakerFolder, L"Corvane Studio"},
            {ProfileText::BrowseTitle, L"Pick your plug-ins folder"},
            {ProfileText::ListPrompt, L"Install into:"},
            {ProfileText::Completion1, L"   Done. Please"},
            {ProfileText::Completion2, L"restart your editor"},
            {ProfileText::Completion3, L"to use the filter."},
        };
        ASSERT_EQ(static_cast<size_t>(kProfileTextCount), expected.size());
        for (const auto& [which, want] : expected) {
            SCOPED_TRACE(static_cast<int>(which));
            EXPECT_STREQ(want, ProfileTextOf(&profile, which));
        }
        std::vector<std::wstring> names = PayloadNames(packed.get());
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::wstring>{L"CORVANE_README.TXT", L"LUMETRIC_HAZE.8BF"}), names);
        EXPECT_EQ("plug-in bytes", Resource(packed.get(), MAKEINTRESOURCEW(3000), L"LUMETRIC_HAZE.8BF"));
        EXPECT_EQ("read me", Resource(packed.get(), MAKEINTRESOURCEW(3000), L"CORVANE_README.TXT"));
    }
    VS_FIXEDFILEINFO fixed = {};
    EXPECT_EQ(L"Corvane Studio", VersionValue(output, L"CompanyName", &fixed));
    EXPECT_EQ(L"Lumetric Haze", VersionValue(output, L"ProductName"));
    EXPECT_EQ(L"Lumetric Haze setup", VersionValue(output, L"FileDescription"));
    EXPECT_EQ(L"\u00a9 2026 Corvane", VersionValue(output, L"LegalCopyright"));
    EXPECT_EQ(L"2.3.0.7", VersionValue(output, L"FileVersion"));
    EXPECT_EQ(L"2.3.0.7", VersionValue(output, L"ProductVersion"));
    EXPECT_EQ(0x00020003u, fixed.dwFileVersionMS);
    EXPECT_EQ(0x00000007u, fixed.dwFileVersionLS);
    EXPECT_EQ(0x00020003u, fixed.dwProductVersionMS);

    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(output, &bytes));
    std::vector<unsigned char> image(bytes.begin(), bytes.end());
    for (unsigned long stamp : TimeStampsOf(image))
        EXPECT_EQ(0u, stamp);
    EXPECT_GT(TimeStampsOf(image).size(), 3u);
    DWORD headerSum = 0, computed = 0;
    ASSERT_NE(nullptr, CheckSumMappedFile(&image[0], static_cast<DWORD>(image.size()), &headerSum, &computed));
    EXPECT_EQ(computed, headerSum);

    // The same maker folder gives the same bytes.
    const std::wstring second = temp / std::wstring(L"again.exe");
    ASSERT_EQ(0u, RunPacker(Stub(), maker, second, &text)) << Utf8(text);
    std::string again;
    ASSERT_TRUE(TempDir::ReadFile(second, &again));
    EXPECT_TRUE(bytes == again) << "two packs of one maker folder differ";
}

// Wherever a writer of resources puts a time, the packer clears it and the
// checksum is set for the bytes as they end up.
TEST(ProgramImage, TimeStampsAreClearedAndTheChecksumSet)
{
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(tarn_test::SiblingProgram("installer.exe"), &bytes));
    std::vector<unsigned char> image(bytes.begin(), bytes.end());
    const std::vector<size_t> offsets = TimeStampOffsetsOf(image);
    ASSERT_GT(offsets.size(), 3u) << "the file header and the resource directories";
    for (size_t at : offsets) {
        const DWORD time = 0x12345678;
        memcpy(&image[at], &time, 4);
    }
    for (unsigned long stamp : TimeStampsOf(image))
        ASSERT_EQ(0x12345678u, stamp);
    std::wstring why;
    ASSERT_TRUE(ClearTimeStampsAndSetChecksum(&image, &why)) << tarn_test::Narrow(why);
    for (unsigned long stamp : TimeStampsOf(image))
        EXPECT_EQ(0u, stamp);
    DWORD headerSum = 0, computed = 0;
    ASSERT_NE(nullptr, CheckSumMappedFile(&image[0], static_cast<DWORD>(image.size()), &headerSum, &computed));
    EXPECT_EQ(computed, headerSum);
    EXPECT_NE(0u, headerSum);

    std::vector<unsigned char> notAProgram(4096, 'x');
    EXPECT_FALSE(ClearTimeStampsAndSetChecksum(&notAProgram, &why));
    EXPECT_EQ(L"not a Windows program file", why);
}

TEST_F(PackerTest, RepackingReplacesTheCarriedFilesAndTexts)
{
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    // The packed installer serves as the stub of another maker folder.
    DeleteFileW((maker + L"\\files\\Lumetric Haze.8bf").c_str());
    temp.WriteFile(L"maker\\files\\Haze Two.8bf", "second plug-in");
    SetValue("window_title", "Second");
    const std::wstring repacked = temp / std::wstring(L"repacked.exe");
    ASSERT_EQ(0u, RunPacker(output, maker, repacked, &text)) << Utf8(text);
    Module packed(repacked);
    std::vector<std::wstring> names = PayloadNames(packed.get());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"CORVANE_README.TXT", L"HAZE_TWO.8BF"}), names);
    MakerProfile profile;
    LoadMakerProfile(packed.get(), &profile);
    EXPECT_STREQ(L"Second", profile.windowTitle);
}

// Pixels as the installer gets them: LoadBitmapW from the packed program.
std::vector<DWORD> LoadedPixels(HMODULE module, int id, int* width, int* height)
{
    std::vector<DWORD> pixels;
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return pixels;
    *width = info.bmWidth;
    *height = info.bmHeight;
    pixels.assign(info.bmWidth * info.bmHeight, 0xCCCCCCCC);
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = info.bmWidth;
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, info.bmHeight, pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    for (DWORD& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

TEST_F(PackerTest, ReplacementPicturesDrawExactlyAsGivenInTheirSmallestForm)
{
    // Background: 6 colours in wide bands (run-length pays); buttons: few
    // colours in noise; check box: 40 colours.
    auto bands = [](int x, int y) -> DWORD { return 0x101010u * static_cast<DWORD>((x / 90 + y / 60) % 6) + 0x204060; };
    auto noise = [](int x, int y) -> DWORD { return (x * 7 + y * 13) % 5 ? 0xF0E0D0u : 0x102030u + (x % 3); };
    auto many = [](int x, int y) -> DWORD { return 0x000100u * static_cast<DWORD>((x * 3 + y) % 40); };
    struct Art {
        const wchar_t* file;
        int id, width, height;
        std::function<DWORD(int, int)> pixel;
        int bits;
        DWORD compression;
    } art[] = {
        {L"background.bmp", 222, 500, 292, bands, 4, BI_RLE4},
        {L"install.bmp", 219, 60, 19, noise, 4, BI_RGB},
        {L"checkbox.bmp", 128, 52, 13, many, 8, BI_RGB},
    };
    for (const Art& a : art)
        WriteArt(a.file, Bmp24(a.width, a.height, a.pixel));
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    Module packed(output);
    for (const Art& a : art) {
        SCOPED_TRACE(tarn_test::Narrow(a.file));
        const std::string data = Resource(packed.get(), MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(a.id));
        ASSERT_GE(data.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        memcpy(&header, data.data(), sizeof header);
        EXPECT_EQ(a.bits, header.biBitCount);
        EXPECT_EQ(a.compression, header.biCompression);
        int width = 0, height = 0;
        std::vector<DWORD> pixels = LoadedPixels(packed.get(), a.id, &width, &height);
        ASSERT_EQ(a.width, width);
        ASSERT_EQ(a.height, height);
        long wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += pixels[y * width + x] != a.pixel(x, y);
        EXPECT_EQ(0, wrong) << "pixels that differ from the maker's picture";
    }
}

TEST(SmallestBitmap, ChoosesTheSmallestExactFormAndReadsBackTheSamePixels)
{
    struct Case {
        const char* name;
        int colours;
        bool flat; // long runs of one colour
        int bits;
        DWORD compression;
    } cases[] = {
        {"2 colours in noise", 2, false, 4, BI_RGB},       {"16 colours in runs", 16, true, 4, BI_RLE4},
        {"17 colours in noise", 17, false, 8, BI_RGB},     {"17 colours in runs", 17, true, 8, BI_RLE8},
        {"256 colours in runs", 256, true, 8, BI_RLE8},    {"257 colours", 257, false, 24, BI_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        picture.width = 301; // odd widths exercise the row padding and half bytes
        picture.height = 37;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const int i = y * picture.width + x;
                const int k = c.flat ? (i / 23) % c.colours : (i * 7919 + y) % c.colours;
                picture.pixels.push_back(static_cast<uint32_t>(k) * 0x010203u % 0xFFFFFF);
            }
        // Every colour is used.
        std::vector<uint32_t> distinct = picture.pixels;
        std::sort(distinct.begin(), distinct.end());
        ASSERT_EQ(static_cast<size_t>(c.colours), std::unique(distinct.begin(), distinct.end()) - distinct.begin());
        const std::vector<unsigned char> data = SmallestBitmapResource(picture);
        BITMAPINFOHEADER header;
        memcpy(&header, data.data(), sizeof header);
        EXPECT_EQ(c.bits, header.biBitCount);
        EXPECT_EQ(c.compression, header.biCompression);
        const Picture back = ReadBitmapResource(data, L"encoded");
        EXPECT_EQ(picture.width, back.width);
        EXPECT_EQ(picture.height, back.height);
        EXPECT_TRUE(picture.pixels == back.pixels);
    }
}

// The shipped installer is exactly what the packer makes of the build's copy
// of maker/default, and that folder gives the built-in texts.
TEST(DefaultMaker, ShippedInstallerIsThePackersOutputWithTodaysTexts)
{
    TempDir temp;
    const std::wstring made = temp / std::wstring(L"installer.exe");
    tarn_test::ChildProcess packer;
    ASSERT_TRUE(packer.Start("\"" + tarn_test::SiblingProgram("packer.exe") + "\" \"" +
                                 tarn_test::SiblingProgram("installer-stub.exe") + "\" \"" TARN_DEFAULT_MAKER_COPY "\" \"" +
                                 tarn_test::Narrow(made) + "\"",
                             true));
    DWORD code = 0xCCCCCCCC;
    ASSERT_TRUE(packer.Wait(60000, &code));
    ASSERT_EQ(0u, code) << packer.output();
    std::string shipped, packed;
    ASSERT_TRUE(TempDir::ReadFile(tarn_test::SiblingProgram("installer.exe"), &shipped));
    ASSERT_TRUE(TempDir::ReadFile(made, &packed));
    EXPECT_TRUE(shipped == packed) << "bin/installer.exe is not the packer's output";

    Module module(made);
    MakerProfile profile;
    LoadMakerProfile(module.get(), &profile);
    for (int i = 0; i < kProfileTextCount; ++i) {
        SCOPED_TRACE(i);
        const std::string builtIn = kProfileTextSlots[i].builtIn;
        EXPECT_EQ(std::wstring(builtIn.begin(), builtIn.end()), ProfileTextOf(&profile, static_cast<ProfileText>(i)));
    }
    // The strings are the profile's, not the built-in fall-back.
    wchar_t direct[80] = L"";
    EXPECT_EQ(7, LoadStringW(module.get(), kProfileStringBase + static_cast<int>(ProfileText::ComponentKey), direct, 80));
    EXPECT_EQ(L"Tarnwick Plugins", VersionValue(made, L"CompanyName"));
    EXPECT_EQ(L"Swirlen Glimora demo", VersionValue(made, L"ProductName"));
    EXPECT_EQ(L"Tarnwick Plugins installer for Swirlen Glimora", VersionValue(made, L"FileDescription"));
    EXPECT_EQ(L"1.0.0.0", VersionValue(made, L"FileVersion"));
    EXPECT_EQ(L"(missing)", VersionValue(made, L"LegalCopyright"));
    EXPECT_EQ((std::vector<std::wstring>{L"SWIRLEN__GLIMORA__DEMO.8BF"}), PayloadNames(module.get()));
}

} // namespace
