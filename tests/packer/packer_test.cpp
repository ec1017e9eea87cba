// The packer as a maker runs it: a bad maker folder gets one line naming the
// item and the reason, exit code 1 and no output; a good one gives an
// installer that carries the maker's texts, version, files and pictures, the
// same bytes every time, without time stamps.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "program_header.h"
#include "profile/maker_profile.h"
#include "temp_dir.h"
#include "app/packed_pictures.h"
#include "payload/packed_payload.h"
#include "tools/packer/artwork.h"
#include "tools/packer/carried_payload.h"
#include "tools/packer/pe_image.h"
#include "translations/language_choice.h"
#include "translations/packed_texts.h"
#include "translations/program_text_ids.h"
#include "translations/string_table.h"

namespace {

using tarn_test::TempDir;

// Converts in two passes: the first call, without a buffer, returns the byte count, and the second
// fills a string of exactly that size. An empty input gives an empty string. The tests use it to
// print wide text in failure messages.
std::string Utf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// The reverse of Utf8, in the same two passes. The packer's captured output is UTF-8 and is turned
// into wide text here before any search.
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

// The pixel function takes top-down coordinates, with y = 0 at the top. BMP rows are stored
// bottom-up, so stored row y asks for picture row height - 1 - y. Each 0xRRGGBB value is written
// blue, green, red, and at 32 bits a fourth byte 0xFF follows.
std::string Bmp24(int width, int height, const std::function<DWORD(int, int)>& pixel, int bits = 24)
{
    // Rows are padded to a multiple of four bytes. A width of 58 at 24 bits needs 174 bytes and
    // gets ((1392 + 31) / 32) * 4 = 176. A width of 60 needs exactly 180 and gets 180.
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
    // biCompression stays 0 (uncompressed), and the height is positive, so the rows are read
    // bottom-up.
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(bits);
    info.biSizeImage = static_cast<DWORD>(data.size());
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // The pixels start right after the two headers, because no palette is written.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + data.size());
    return std::string(reinterpret_cast<char*>(&file), sizeof file) + std::string(reinterpret_cast<char*>(&info), sizeof info) + data;
}

// A 1-bit bitmap with a two-entry palette, for the case the packer refuses by its depth. Rows pad
// to four bytes: a width of 60 takes 60 bits and gets ((60 + 31) / 32) * 4 = 8 bytes per row.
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
    // The offset counts the eight palette bytes written between the info header and the pixels.
    file.bfOffBits = sizeof file + sizeof info + 8;
    std::string palette("\0\0\0\0\xFF\xFF\xFF\0", 8);
    return std::string(reinterpret_cast<char*>(&file), sizeof file) + std::string(reinterpret_cast<char*>(&info), sizeof info) +
           palette + std::string(stride * height, '\x55');
}

// Two colours in diagonal stripes: pixels whose x + y is a multiple of 3 take the second colour,
// the rest the first. It is used wherever only a picture's size or format matters.
DWORD Teal(int x, int y) { return (x + y) % 3 ? 0x1B7F86 : 0x0E3D42; }

// PNG files made here byte by byte (deflate's stored blocks, no compression),
// so that each case holds exactly the colour type, depth and pixels it names.
uint32_t Crc32(const std::string& bytes)
{
    // Computed bit by bit, reflected, with the polynomial 0xEDB88320, starting from all ones and
    // inverted at the end. This is the CRC that PNG chunks carry.
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

std::string Be32(uint32_t v)
{
    // PNG stores lengths and sizes big-endian, so the most significant byte comes first.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(const char* type, const std::string& data)
{
    // The CRC covers the chunk's type and data but not its length, as PNG requires.
    const std::string body = type + data;
    return Be32(static_cast<uint32_t>(data.size())) + body + Be32(Crc32(body));
}

// rows: the filtered scan lines, each starting with its filter byte (0).
std::string Png(int width, int height, int bitDepth, int colourType, const std::string& rows,
                const std::string& palette = "")
{
    // The zlib stream header comes first. Adler-32 runs with a starting at 1 and b at 0, both
    // modulo 65521, and b << 16 | a is appended after the data.
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char c : rows) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // Deflate stored blocks hold at most 65535 bytes each. Each block has a final-flag byte, then
    // its length and the length's complement, both little-endian, then the raw bytes. For 100000
    // bytes of rows this gives a block of 65535 that is not final, then one of 34465 marked final.
    // The `at == 0` test makes empty rows still give one final, empty block.
    for (size_t at = 0; at < rows.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, rows.size() - at);
        const bool last = at + n >= rows.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += rows.substr(at, n);
        if (last)
            break;
    }
    z += Be32(b << 16 | a);
    // IHDR holds width, height, bit depth and colour type, then compression, filter and interlace,
    // all three zero.
    std::string header = Be32(width) + Be32(height);
    header += static_cast<char>(bitDepth);
    header += static_cast<char>(colourType);
    header += std::string(3, '\0');
    // The signature comes first, then IHDR, then a PLTE chunk only when a palette is given, then
    // one IDAT holding the whole zlib stream, and an empty IEND.
    return std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", header) +
           (palette.empty() ? std::string() : Chunk("PLTE", palette)) + Chunk("IDAT", z) + Chunk("IEND", "");
}

// 8 bits per channel: RGB (type 2) or RGBA (type 6), from a pixel function.
std::string PngRgb(int width, int height, const std::function<DWORD(int, int)>& pixel, bool alpha = false,
                   const std::function<int(int, int)>& opacity = nullptr)
{
    // Each row is filter byte 0 followed by red, green and blue (and alpha) taken from the
    // 0xRRGGBB value. Without an opacity function, every pixel of an RGBA picture gets alpha 255.
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width; ++x) {
            const DWORD p = pixel(x, y);
            rows += static_cast<char>(p >> 16);
            rows += static_cast<char>(p >> 8);
            rows += static_cast<char>(p);
            if (alpha)
                rows += static_cast<char>(opacity ? opacity(x, y) : 255);
        }
    }
    return Png(width, height, 8, alpha ? 6 : 2, rows);
}

// An icon file of images given as (size, bits per pixel, image bytes).
std::string Icon(const std::vector<std::tuple<int, int, std::string>>& images)
{
    // The 6-byte icon directory comes first: two reserved zero bytes, type 1, and the image count
    // (one byte written, then a zero). Entries of 16 bytes follow, then the image bytes in the
    // same order.
    std::string out("\0\0\1\0", 4);
    out += static_cast<char>(images.size());
    out += '\0';
    // The first image starts after the directory and all its entries. For two images that is 6 +
    // 16 * 2 = 38, and the second starts at 38 plus the first image's length.
    DWORD offset = static_cast<DWORD>(6 + 16 * images.size());
    std::string data;
    for (const auto& [size, bits, bytes] : images) {
        // Each entry holds width, height, zero colours, a reserved zero, one plane and the bits
        // per pixel. The length and offset are copied in below as little-endian DWORDs.
        unsigned char entry[16] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size), 0, 0, 1, 0,
                                   static_cast<unsigned char>(bits), 0};
        const DWORD length = static_cast<DWORD>(bytes.size());
        memcpy(entry + 8, &length, 4);
        memcpy(entry + 12, &offset, 4);
        out += std::string(reinterpret_cast<char*>(entry), 16);
        offset += length;
        data += bytes;
    }
    return out + data;
}

// An icon image's header alone, without its pixels and mask.
std::string IconHeader(int size, int bits)
{
    // The height is twice the size because an icon image holds its colour pixels and its mask one
    // above the other. The bad-maker cases use this header alone, with no pixels after it, to set
    // off the packer's size check.
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = size;
    info.biHeight = 2 * size;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(bits);
    return std::string(reinterpret_cast<char*>(&info), sizeof info);
}

// A whole 32-bit icon image: header, pixels and mask.
std::string IconImage32(int size)
{
    // For 32 x 32 this is 40 header bytes, 32 * 32 * 4 = 4096 pixel bytes, and a mask of 4 bytes
    // per row (32 bits, padded to four bytes) times 32 rows = 128: 4264 bytes in all.
    return IconHeader(size, 32) + std::string(size * size * 4, '\x40') + std::string(((size + 31) / 32) * 4 * size, '\0');
}

// A file of that size that takes no room and no time to write: the file
// system keeps it sparse.
void MakeLargeFile(const std::wstring& path, long long size)
{
    // Moves the file pointer to `size` and sets the end there, so the file gets that length
    // without a byte being written. A failed open ends only this helper, since ASSERT returns from
    // the function it is in. One case makes 256 MiB + 1 bytes, which with the base files' 13 and 7
    // bytes adds up to 268435477.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER at;
    at.QuadPart = size;
    EXPECT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
}

// Colours for texts on a dark background.
std::vector<std::pair<std::string, std::string>> WhiteTexts()
{
    // A [colours] section that makes all six texts white. It is used with dark pictures, so that
    // the packer's contrast checks pass.
    return {{"[colours]", ""}, {"link", "#FFFFFF"},       {"link_visited", "#FFFFFF"}, {"prompt", "#FFFFFF"},
            {"component_caption", "#FFFFFF"}, {"completion", "#FFFFFF"}, {"status", "#FFFFFF"}};
}

// Each test gets a fresh temporary folder holding a maker folder that packs as it is: the base
// profile and two files to carry. Tests that need a clean start partway through remove the maker
// folder and call SetUp again.
class PackerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        maker = temp.MakeDir(L"maker");
        temp.MakeDir(L"maker\\files");
        WriteProfile(BaseProfile());
        temp.WriteFile(L"maker\\files\\Lumetric Haze.8bf", "plug-in bytes");
        temp.WriteFile(L"maker\\files\\Corvane Readme.txt", "read me");
        // The output path is only named here, not created. The tests rely on this to check that a
        // refused run leaves nothing there.
        output = temp / std::wstring(L"out.exe");
    }

    void WriteProfile(const std::vector<std::pair<std::string, std::string>>& lines)
    {
        temp.WriteFile(L"maker\\profile.ini", ProfileFileText(lines));
    }
    void WriteArt(const std::wstring& name, const std::string& bytes)
    {
        temp.MakeDir(L"maker\\art");
        // The 2x folder is made only for names under "2x\\". A case that writes a file named "2x"
        // itself gets a plain file in art\.
        if (name.compare(0, 3, L"2x\\") == 0)
            temp.MakeDir(L"maker\\art\\2x");
        temp.WriteFile(L"maker\\art\\" + name, bytes);
    }
    void SetValue(const std::string& key, const std::string& value)
    {
        // Each call starts again from the base profile, so a value set by an earlier call, or
        // lines added by AddLines, are gone. A key the base does not hold leaves the profile as
        // the base.
        auto lines = BaseProfile();
        for (auto& line : lines)
            if (line.first == key)
                line.second = value;
        WriteProfile(lines);
    }
    // The base profile with more lines at its end (line 22 on: the base has 21).
    void AddLines(const std::vector<std::pair<std::string, std::string>>& more)
    {
        auto lines = BaseProfile();
        lines.insert(lines.end(), more.begin(), more.end());
        WriteProfile(lines);
    }

    // Runs packer.exe; returns its exit code, its output in *text.
    DWORD RunPacker(const std::wstring& stub, const std::wstring& makerFolder, const std::wstring& out,
                    std::wstring* text)
    {
        // Each path is quoted, so names with spaces reach the packer as single arguments. The exit
        // code starts as 0xCCCCCCCC, so a wait that fails leaves a code no case expects.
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

    // installer-stub.exe is found beside the test program. The method is static so that tests
    // outside the fixture can load the stub too.
    static std::wstring Stub() { return tarn_test::Widen(tarn_test::SiblingProgram("installer-stub.exe")); }

    // Public: the table's cases change the maker folder.
    TempDir temp;
    std::wstring maker;
    std::wstring output;
};

// Each case names itself for the trace and spoils a freshly set-up maker folder. It then gives two
// substrings the packer's one line must hold: where the problem lies and what it is.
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
         L"profile.ini line 15", L"the installer's font (MS Sans Serif) has no character U+8868 (\u8868)"},
        // One character, not half of its surrogate pair.
        {"emoji the font lacks", [](PackerTest& t) { t.SetValue("component_caption", "Haze \xF0\x9F\x8E\xA8"); },
         L"profile.ini line 7", L"has no character U+1F3A8 (\U0001F3A8); leave it out"},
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
        {"version of five numbers", [](PackerTest& t) { t.SetValue("version", "1.2.3.4.5"); }, L"profile.ini line 19",
         L"version \"1.2.3.4.5\" has more than four numbers"},
        {"colour not written as #RRGGBB", [](PackerTest& t) { t.AddLines({{"[colours]", ""}, {"link", "blue"}}); },
         L"profile.ini line 23", L"[colours] link \"blue\" is not a colour; write it as #RRGGBB"},
        // Each text's colour on the installer's own background, measured at
        // its worst pixel under the text: the card behind the link, caption
        // and completion lines (#FBFCFD), the panel's stripes behind the
        // prompt (#ECEFF4, #F3F5F8), the bottom band behind the status line
        // (#54647A).
        {"link colour of low contrast", [](PackerTest& t) { t.AddLines({{"[colours]", ""}, {"link", "#9999FF"}}); },
         L"profile.ini line 23", L"[colours] link #9999FF, for the web link, has a contrast of only 2.4:1 on the "
                                 L"background under it at (300, 20) to ("},
        {"visited link colour of low contrast",
         [](PackerTest& t) { t.AddLines({{"[colours]", ""}, {"link_visited", "#D0A0D0"}}); }, L"profile.ini line 23",
         L"[colours] link_visited #D0A0D0, for the web link once clicked, has a contrast of only 2.1:1 on the "
         L"background under it at (300, 20) to ("},
        {"prompt colour of low contrast", [](PackerTest& t) { t.AddLines({{"[colours]", ""}, {"prompt", "#B0B0B0"}}); },
         L"profile.ini line 23", L"[colours] prompt #B0B0B0, for the prompt over the folder list, has a contrast of "
                                 L"only 1.8:1 on the background under it at (20, 206) to ("},
        {"caption colour of low contrast",
         [](PackerTest& t) { t.AddLines({{"[colours]", ""}, {"component_caption", "#757575"}}); },
         L"profile.ini line 23", L"[colours] component_caption #757575, for the component's caption, has a contrast "
                                 L"of only 4.4:1 on the background under it at (310, 45) to ("},
        {"completion colour of low contrast",
         [](PackerTest& t) { t.AddLines({{"[colours]", ""}, {"completion", "#A0A0A0"}}); }, L"profile.ini line 23",
         L"[colours] completion #A0A0A0, for the completion lines, has a contrast of only 2.5:1 on the background "
         L"under it at (274, 100) to ("},
        {"status colour of low contrast", [](PackerTest& t) { t.AddLines({{"[colours]", ""}, {"status", "#50647A"}}); },
         L"profile.ini line 23", L"[colours] status #50647A, for the status line, has a contrast of only 1.0:1 on the "
                                 L"background under it at (20, 273) to ("},
        {"today's colour on a dark picture",
         [](PackerTest& t) {
             // Light but for a grey stripe under the prompt and the dark band under the status line.
             t.WriteArt(L"background.bmp", Bmp24(500, 292, [](int, int y) -> DWORD {
                            // The picture is light everywhere except a grey stripe from y = 200 to
                            // 224 and the dark band from y = 268. The prompt is measured from (20,
                            // 206), inside the stripe. The profile gives no prompt colour, so the
                            // installer's own black is the one reported at 3.8:1.
                            return y >= 268 ? 0x54647A : y >= 200 && y < 225 ? 0x6A6A6A : 0xFBFCFD;
                        }));
         },
         L"profile.ini", L"[colours] prompt #000000 (not given: the installer's own), for the prompt over the folder list, "
                         L"has a contrast of only 3.8:1"},
        {"completion lines below the window's bottom row",
         [](PackerTest& t) { t.AddLines({{"[installer]", ""}, {"completion_y", "240"}}); }, L"profile.ini line 23",
         L"[installer] completion_y 240: the completion lines end at y = 288, below the top of the window's bottom "
         L"row at y = 271; move them up to at most y = 223"},
        {"completion lines over the web link",
         [](PackerTest& t) { t.AddLines({{"[installer]", ""}, {"completion_x", "310"}, {"completion_y", "10"}}); },
         L"profile.ini line 24", L"which crosses the web link at (300, 20) to ("},
        {"completion place not a number",
         [](PackerTest& t) { t.AddLines({{"[installer]", ""}, {"completion_x", "-4"}}); }, L"profile.ini line 23",
         L"[installer] completion_x \"-4\" is not a number of pixels from 0 to 9999"},
        // Language sections: checked as [installer] is, each in its own
        // language's font, and named in every problem with the key.
        {"default language Windows does not know",
         [](PackerTest& t) { t.AddLines({{"[installer]", ""}, {"language", "xx"}}); }, L"profile.ini line 23",
         L"[installer] language \"xx\" is no language Windows knows"},
        {"section naming no language",
         [](PackerTest& t) { t.AddLines({{"[installer.xx]", ""}, {"list_prompt", "Where?"}}); }, L"profile.ini line 23",
         L"the section [installer.xx] names no language Windows knows; name it as Windows names languages"},
        {"two sections for one language",
         [](PackerTest& t) {
             t.AddLines({{"[installer.de]", ""}, {"list_prompt", "Wohin?"}, {"[installer.de-DE]", ""}, {"list_prompt", "Wohin?"}});
         },
         L"profile.ini line 25", L"the section [installer.de-de] is the same language as [installer.de]"},
        {"maker folder in a section",
         [](PackerTest& t) { t.AddLines({{"[installer.de]", ""}, {"maker_folder", "Corvane DE"}}); }, L"profile.ini line 23",
         L"[installer.de] maker_folder is the same in every language: give it in [installer] only"},
        {"completion place in a section",
         [](PackerTest& t) { t.AddLines({{"[installer.fr]", ""}, {"completion_x", "200"}}); }, L"profile.ini line 23",
         L"[installer.fr] completion_x is the same in every language"},
        {"empty text in a section",
         [](PackerTest& t) { t.AddLines({{"[installer.fr]", ""}, {"browse_title", ""}}); }, L"profile.ini line 23",
         L"[installer.fr] browse_title is empty; write its text, or leave the key out"},
        {"section text wider than its place",
         [](PackerTest& t) {
             // Section texts face the same width check as [installer]. The reason names the key's
             // own line, 23.
             t.AddLines({{"[installer.de]", ""}, {"completion_line2", "Bitte starten Sie das Bildbearbeitungsprogramm neu"}});
         },
         L"profile.ini line 23", L"[installer.de] completion_line2 \"Bitte starten Sie das Bildbearbeitungsprogramm neu\" is "},
        {"section character its font lacks",
         [](PackerTest& t) { t.AddLines({{"[installer.pt-BR]", ""}, {"completion_line3", "\xE8\xA1\xA8"}}); },
         L"profile.ini line 23",
         L"[installer.pt-BR] completion_line3: the installer's font (MS Sans Serif) has no character U+8868"},
        {"section status text with @",
         [](PackerTest& t) { t.AddLines({{"[installer.nl]", ""}, {"link_help", "mail@corvane"}}); }, L"profile.ini line 23",
         L"[installer.nl] link_help holds '@'"},
        // The default texts are shown in a section's font where it leaves
        // them out: this one fits in MS Sans Serif, but not in the Japanese face.
        {"default text too wide in a section's font",
         [](PackerTest& t) {
             auto lines = BaseProfile();
             for (auto& line : lines)
                 if (line.first == "completion_line2")
                     line.second = std::string(60, 'i');
             lines.push_back({"[installer.ja]", ""});
             lines.push_back({"window_title", "\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97"});
             t.WriteProfile(lines);
         },
         L"profile.ini line 14", L"[installer] completion_line2 (shown for [installer.ja]) \"iiii"},
        {"key in no file name", [](PackerTest& t) { t.SetValue("component_key", "Glow"); }, L"profile.ini",
         L"component_key \"Glow\" is in no carried file's name"},
        {"no files folder", [](PackerTest& t) { TempDir::RemoveTree(t.maker + L"\\files"); }, L"files",
         L"the folder of files to carry is missing"},
        {"empty files folder",
         [](PackerTest& t) {
             TempDir::RemoveTree(t.maker + L"\\files");
             // The files folder exists but holds nothing.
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
        {"removal button wider than the begin button's place",
         [](PackerTest& t) { t.WriteArt(L"remove.bmp", Bmp24(62, 19, Teal)); },
         L"art\\remove.bmp", L"is 62 x 19; a button may be at most 61 x 20"},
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
        {"GIF picture", [](PackerTest& t) { t.WriteArt(L"finish.bmp", "GIF89a..."); },
         L"art\\finish.bmp", L"is a GIF picture, which the packer does not read; save it as a PNG"},
        {"JPEG picture", [](PackerTest& t) { t.WriteArt(L"finish.png", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)); },
         L"art\\finish.png", L"is a JPEG picture, whose compression changes colours"},
        {"WebP picture", [](PackerTest& t) { t.WriteArt(L"cancel.bmp", std::string("RIFF\x20\0\0\0WEBPVP8 ", 16)); },
         L"art\\cancel.bmp", L"is a WebP picture, which the packer does not read"},
        {"no picture at all", [](PackerTest& t) { t.WriteArt(L"cancel.bmp", "just some text"); },
         L"art\\cancel.bmp", L"is not a picture format the packer knows; the packer reads PNG and BMP pictures"},
        {"PNG with a transparent pixel",
         [](PackerTest& t) {
             t.WriteArt(L"install.png", PngRgb(60, 19, Teal, true, [](int x, int y) { return x == 3 && y == 2 ? 0 : 255; }));
         },
         L"art\\install.png", L"pixel (3, 2) is partly or wholly transparent"},
        {"PNG of 16 bits per channel",
         [](PackerTest& t) {
             // At 16 bits per channel each RGB pixel takes 6 bytes, so a 60-pixel row is 360 bytes
             // after its filter byte.
             std::string rows;
             for (int y = 0; y < 19; ++y)
                 rows += '\0' + std::string(60 * 6, '\x33');
             t.WriteArt(L"install.png", Png(60, 19, 16, 2, rows));
         },
         L"art\\install.png", L"more than 8 bits per colour channel"},
        {"one picture given twice",
         [](PackerTest& t) {
             // The same picture is given once as BMP and once as PNG. The PNG is the one named as
             // giving the same picture.
             t.WriteArt(L"install.bmp", Bmp24(60, 19, Teal));
             t.WriteArt(L"install.png", PngRgb(60, 19, Teal));
         },
         L"art\\install.png", L"gives the same picture as"},
        {"icon images without their pixels",
         [](PackerTest& t) { t.WriteArt(L"installer.ico", Icon({{16, 32, IconHeader(16, 32)}, {32, 32, IconHeader(32, 32)}})); },
         L"art\\installer.ico image 1",
         L"16 x 16 at 32 bits needs 1128 bytes (header, 0 palette colours, pixels and mask), but its entry gives 40"},
        {"icon image with a cut palette",
         [](PackerTest& t) {
             // An 8-bit image given only 64 palette colours: 40 + 256 + 256 pixel bytes + 64 mask
             // bytes = 616. With the 256 colours that 8 bits need, it would be 40 + 1024 + 256 +
             // 64 = 1384.
             std::string small = IconHeader(16, 8) + std::string(64 * 4 + 16 * 16 + 4 * 16, '\0');
             t.WriteArt(L"installer.ico", Icon({{16, 8, small}, {32, 32, IconImage32(32)}}));
         },
         L"art\\installer.ico image 1", L"needs 1384 bytes (header, 256 palette colours, pixels and mask), but its entry gives 616"},
        {"carried files larger than an installer holds",
         [](PackerTest& t) { MakeLargeFile(t.maker + L"\\files\\Haze Textures.bin", (256ll << 20) + 1); },
         L"files", L"the files to carry add up to 268435477 bytes; an installer carries at most 268435456 bytes "
                   L"(256 MiB) in all"},
        {"unknown picture", [](PackerTest& t) { t.WriteArt(L"logo.bmp", Bmp24(8, 8, Teal)); },
         L"art\\logo.bmp", L"is not a replaceable picture"},
        {"twice-size picture of the wrong size",
         [](PackerTest& t) { t.WriteArt(L"2x\\install.bmp", Bmp24(100, 38, Teal)); }, L"art\\2x\\install.bmp",
         L"is 100 x 38; at twice the size of the 60 x 19 picture it must be 120 x 38"},
        {"twice-size picture of the maker's own picture",
         [](PackerTest& t) {
             // The maker's own 50 x 19 begin button sets what its twice-size picture must be: 100
             // x 38, not the 120 x 38 given.
             t.WriteArt(L"install.bmp", Bmp24(50, 19, Teal));
             t.WriteArt(L"2x\\install.bmp", Bmp24(120, 38, Teal));
         },
         L"art\\2x\\install.bmp", L"of the 50 x 19 picture it must be 100 x 38"},
        {"unknown twice-size picture", [](PackerTest& t) { t.WriteArt(L"2x\\logo.bmp", Bmp24(16, 16, Teal)); },
         L"art\\2x\\logo.bmp", L"is not a picture the installer draws at twice the size"},
        {"twice-size picture that is no BMP", [](PackerTest& t) { t.WriteArt(L"2x\\finish.bmp", "GIF89a..."); },
         L"art\\2x\\finish.bmp", L"is a GIF picture, which the packer does not read"},
        {"2x not a folder", [](PackerTest& t) { t.WriteArt(L"2x", "pictures"); }, L"art\\2x",
         L"must be a folder of pictures at twice the size"},
        {"icon without its large image",
         [](PackerTest& t) {
             // One 16 x 16 image of 32 bits.
             std::string image(40 + 16 * 16 * 4 + 16 * 4, '\0');
             // A hand-built icon with one 16 x 16 image at 32 bits. The image is 40 header bytes,
             // 1024 pixel bytes and a 64-byte mask. It starts at 22, right after the 6-byte
             // directory and its single entry.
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
    // The cases share the fixture's folder, so each one first removes the maker folder and sets it
    // up again. It then puts an earlier installer at the output path, to show that a refused run
    // leaves those bytes as they were.
    for (const BadMaker& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir::RemoveTree(maker);
        SetUp();
        // An earlier installer at the output's place stays as it was.
        temp.WriteFile(L"out.exe", "earlier installer");
        c.spoil(*this);
        std::wstring text;
        EXPECT_EQ(1u, RunPacker(Stub(), maker, output, &text));
        // Exactly one newline: the packer's whole output is the single line.
        EXPECT_EQ(1, std::count(text.begin(), text.end(), L'\n')) << tarn_test::Narrow(text);
        EXPECT_EQ(0u, text.find(L"packer: ")) << Utf8(text);
        EXPECT_NE(std::wstring::npos, text.find(c.item)) << Utf8(text);
        EXPECT_NE(std::wstring::npos, text.find(c.reason)) << Utf8(text);
        std::string earlier;
        EXPECT_TRUE(TempDir::ReadFile(output, &earlier));
        EXPECT_TRUE(earlier == "earlier installer") << "the earlier output was changed";
        // No partial ".packing" file is left beside the output.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((output + L".packing").c_str()));
    }
}

// Builds for several machine types: what contradicts itself is refused with
// one line naming the file (and, for a header, both machine types).
TEST_F(PackerTest, WrongBuildLayoutsGetOneLineNamingTheFileAndNoOutput)
{
    // Program headers for three machine types, captured by reference in the cases below.
    const std::string x86 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_I386);
    const std::string x64 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_AMD64);
    const std::string arm64 = tarn_test::ProgramHeader(IMAGE_FILE_MACHINE_ARM64);
    const BadMaker cases[] = {
        {"32-bit build in the 64-bit folder",
         [&](PackerTest& t) {
             t.temp.MakeDir(L"maker\\files\\x64");
             t.temp.WriteFile(L"maker\\files\\x64\\Haze.8bf", x86);
         },
         L"files\\x64\\Haze.8bf",
         L"its header says it is built for 32-bit (x86), but it lies in the folder of the 64-bit (x64) builds"},
        {"ARM64 build in the 32-bit folder",
         [&](PackerTest& t) {
             t.temp.MakeDir(L"maker\\files\\X86");
             t.temp.WriteFile(L"maker\\files\\X86\\Haze.dll", arm64);
         },
         L"files\\X86\\Haze.dll", L"built for ARM64, but it lies in the folder of the 32-bit (x86) builds"},
        {"a folder of another name",
         [](PackerTest& t) { t.temp.MakeDir(L"maker\\files\\amd64"); }, L"files\\amd64",
         L"is a folder of another name: files\\ holds the files for every machine, and the folders x86, x64 and "
         L"arm64 the builds for those machine types only; move its files into one of them"},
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
    // The same steps as the bad-maker test: rebuild, put an earlier output in place, spoil, then
    // expect exit code 1, one line with the file and the reason, and the earlier output untouched.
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
    // Loads the installer as data and reads resource name 1 of type 3001, little-endian. The entry
    // table starts at the 16-bit value at offset 4 plus the 32-bit value at 12 times the 16-bit
    // value at 6. The 32-bit value at 16 gives the entry count, and the 16-bit value at 8 gives
    // each entry's length. In each entry, the 32-bit value at 16 and the 16-bit value at 20 locate
    // a UTF-16 name, and the 16-bit value at 12 is taken as the machine.
    std::multiset<std::pair<std::wstring, WORD>> builds;
    HMODULE module = LoadLibraryExW(installer.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // An installer that cannot be loaded gives an empty set, which no expected set equals.
    if (!module)
        return builds;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3001));
    const unsigned char* d = found ? static_cast<const unsigned char*>(LockResource(LoadResource(module, found))) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    auto get16 = [&](size_t at) { return static_cast<unsigned>(d[at] | d[at + 1] << 8); };
    auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
    if (d && size >= 24) {
        const size_t entries = get16(4) + get32(12) * get16(6);
        // The loop stops at the entry count or at the first entry that would end past the
        // resource. A name stops at its length or at the resource's end.
        for (size_t e = 0; e < get32(16) && entries + (e + 1) * get16(8) <= size; ++e) {
            const size_t at = entries + e * get16(8);
            std::wstring name;
            for (unsigned i = 0; i < get16(at + 20) && get32(at + 16) + 2 * i + 1 < size; ++i)
                name += static_cast<wchar_t>(get16(get32(at + 16) + 2 * i));
            // A multiset, because one name is carried once for each machine it has a build for.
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
    // The top-level plug-in gets an x86 header. The x64 and ARM64 builds go into machine folders,
    // one spelled "X64" to show that case does not matter. A text in the arm64 folder is carried
    // for ARM64 even though it is no program.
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
    // With the x64 and arm64 folders gone, only the x86 build remains, and the summary names the
    // two machine types left without one.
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

// The lines of the packer's output, without the line ends.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    // Splits on '\n' and drops a trailing '\r'. Text ending in '\n' gives no empty last line,
    // because the loop ends once `at` reaches the size: "a\r\nb\n" gives {"a", "b"}. Text without
    // a final newline keeps its last line.
    std::vector<std::wstring> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The twice-size pictures are checked like the others: every problem among
// them is named in the same run, after those of art\ itself.
TEST_F(PackerTest, EveryTwiceSizeProblemIsListedInOneRun)
{
    WriteArt(L"logo.png", PngRgb(8, 8, Teal));
    WriteArt(L"2x\\cancel.bmp", "GIF89a...");
    WriteArt(L"2x\\install.bmp", Bmp24(100, 38, Teal));
    WriteArt(L"2x\\install.png", PngRgb(120, 38, Teal));
    WriteArt(L"2x\\logo.bmp", Bmp24(16, 16, Teal));
    // Right as it is: no line of its own.
    WriteArt(L"2x\\finish.bmp", Bmp24(120, 38, Teal));

    std::wstring text;
    // Exit code 1 with exactly the five lines below, in this order. No output file appears, since
    // SetUp made none.
    EXPECT_EQ(1u, Pack(&text));
    const std::vector<std::wstring> got = Lines(text);
    const std::wstring art = maker + L"\\art\\";
    const struct {
        std::wstring item;
        std::wstring reason;
    } expected[] = {
        {art + L"logo.png", L"is not a replaceable picture"},
        {art + L"2x\\cancel.bmp", L"is a GIF picture"},
        {art + L"2x\\install.bmp", L"is 100 x 38; at twice the size of the 60 x 19 picture it must be 120 x 38"},
        {art + L"2x\\install.png", L"gives the same picture as " + art + L"2x\\install.bmp"},
        {art + L"2x\\logo.bmp", L"is not a picture the installer draws at twice the size"},
    };
    ASSERT_EQ(std::size(expected), got.size()) << Utf8(text);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0u, got[i].find(L"packer: " + expected[i].item + L": ")) << Utf8(got[i]);
        EXPECT_NE(std::wstring::npos, got[i].find(expected[i].reason)) << Utf8(got[i]);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(output.c_str()));
}

// A narrower background makes several texts too wide; with other problems
// in other files, every one is named in one run, in the order the packer
// looks: pictures, the profile's values, texts, version, colours, files.
TEST_F(PackerTest, EveryProblemIsListedInOneRun)
{
    // A 360 x 200 background with its dark band from y = 179. On it the web address, the caption
    // and completion_line2 no longer fit.
    WriteArt(L"background.bmp", Bmp24(360, 200, [](int, int y) -> DWORD { return y >= 179 ? 0x54647A : 0xF4F4F4; }));
    WriteArt(L"logo.png", PngRgb(8, 8, Teal));
    auto lines = BaseProfile();
    for (auto& line : lines) {
        if (line.first == "web_address")
            line.second = "www.corvane-studio.example";
        if (line.first == "completion_line1")
            line.second = "Done.";
        if (line.first == "completion_line2")
            line.second = "restart your image editor to use it";
        if (line.first == "completion_line3")
            line.second = "Enjoy.";
        if (line.first == "version")
            line.second = "1.2.3.4.5";
    }
    lines.insert(lines.end(), {{"[colours]", ""}, {"prompt", "navy"}, {"status", "#6A7A90"}});
    WriteProfile(lines);
    temp.WriteFile(L"maker\\files\\Haze Notes.txt", "");
    temp.MakeDir(L"maker\\files\\extras");

    std::wstring text;
    EXPECT_EQ(1u, Pack(&text));
    const std::vector<std::wstring> got = Lines(text);
    const std::wstring profile = maker + L"\\profile.ini";
    const struct {
        std::wstring item;
        const wchar_t* reason;
    } expected[] = {
        {maker + L"\\art\\logo.png", L"is not a replaceable picture"},
        {profile + L" line 23", L"[colours] prompt \"navy\" is not a colour"},
        {profile + L" line 4", L"[installer] web_address \"www.corvane-studio.example\" is "},
        {profile + L" line 7", L"[installer] component_caption \"Lumetric Haze\" is "},
        {profile + L" line 14", L"[installer] completion_line2 \"restart your image editor to use it\" is "},
        {profile + L" line 19", L"version \"1.2.3.4.5\" has more than four numbers"},
        {profile + L" line 24", L"[colours] status #6A7A90, for the status line, has a contrast of only 1.3:1"},
        {maker + L"\\files\\extras", L"is a folder"},
        {maker + L"\\files\\Haze Notes.txt", L"is empty"},
    };
    ASSERT_EQ(std::size(expected), got.size()) << Utf8(text);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0u, got[i].find(L"packer: " + expected[i].item + L": ")) << Utf8(got[i]);
        EXPECT_NE(std::wstring::npos, got[i].find(expected[i].reason)) << Utf8(got[i]);
    }
    // After a refused run, neither the output nor a partial ".packing" file exists.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(output.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((output + L".packing").c_str()));
}

// Files whose names differ only in case: a Linux folder holds both, and a
// maker under Wine packs from one, but Windows writes them into one file.
// The folder is made by the build (Wine's own file calls cannot make it).
TEST_F(PackerTest, FileNamesEqualIgnoringCaseAreRefusedNamingBoth)
{
    // The build's folder holds two files whose names differ only in case. The profile is copied
    // there from the fixture's maker folder, which SetUp filled.
    const std::wstring twins = tarn_test::Widen(TARN_CASE_TWINS_MAKER);
    std::string first, second;
    ASSERT_TRUE(TempDir::ReadFile(twins + L"\\files\\EmberGrain.8bf", &first));
    ASSERT_TRUE(TempDir::ReadFile(twins + L"\\files\\embergrain.8bf", &second));
    // Different contents show that the two names open two files. Had the folder held only one,
    // both reads would give the same bytes.
    ASSERT_NE(first, second) << "the build's folder does not hold two files";
    std::string profile;
    ASSERT_TRUE(TempDir::ReadFile(maker + L"\\profile.ini", &profile));
    HANDLE file = CreateFileW((twins + L"\\profile.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, profile.data(), static_cast<DWORD>(profile.size()), &written, nullptr);
    CloseHandle(file);

    std::wstring text;
    EXPECT_EQ(1u, RunPacker(Stub(), twins, output, &text));
    const std::vector<std::wstring> got = Lines(text);
    ASSERT_EQ(1u, got.size()) << Utf8(text);
    // The one line names the lower-case file and the file it clashes with.
    EXPECT_NE(std::wstring::npos, got[0].find(L"files\\embergrain.8bf: differs from ")) << Utf8(text);
    EXPECT_NE(std::wstring::npos, got[0].find(L"files\\EmberGrain.8bf only in the case of its letters")) << Utf8(text);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(output.c_str()));
}

// Only a run that got as far as writing can leave its partial file behind.
TEST_F(PackerTest, AnOutputThatCannotBePutInPlaceLeavesNothing)
{
    // The output path is an existing folder, which the packer cannot replace. The refusal leaves
    // no ".packing" file, and the folder stays a folder.
    const std::wstring folder = temp.MakeDir(L"out-folder.exe");
    std::wstring text;
    EXPECT_EQ(1u, RunPacker(Stub(), maker, folder, &text));
    EXPECT_NE(std::wstring::npos, text.find(L"out-folder.exe: cannot be replaced")) << Utf8(text);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L".packing").c_str()));
    EXPECT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(PackerTest, WrongCommandLinesAndStubs)
{
    std::wstring text;
    {
        SCOPED_TRACE("no arguments");
        tarn_test::ChildProcess packer;
        // With no arguments at all, the packer exits with 2 and prints the usage line.
        ASSERT_TRUE(packer.Start("\"" + tarn_test::SiblingProgram("packer.exe") + "\"", true));
        DWORD code = 0;
        ASSERT_TRUE(packer.Wait(60000, &code));
        EXPECT_EQ(2u, code);
        EXPECT_NE(std::string::npos, packer.output().find("usage: packer <stub.exe> <maker folder> <output.exe>"));
    }
    // A file with a program's extension but only text inside.
    const std::wstring notAProgram = temp.WriteFile(L"notes.exe", "just text, no program");
    // Each case sets the stub and the output path. The last uses the packer itself: a real
    // program, but without the installer's background picture.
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
        // In every case nothing appears at the fixture's output path, which was never created
        // beforehand.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(output.c_str()));
    }
}

// Owns a module loaded as a data file and frees it once. Copying is deleted, so two owners never
// free one handle. get() is null when the file could not be loaded.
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
    // FindResourceW takes the name before the type. A missing resource gives an empty string, so
    // an empty resource and an absent one read the same.
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return std::string();
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
}

// The files a packed installer carries, by name, as its own code unpacks
// them into the folder of an editor of `machine` (0: the files for every
// machine only); empty when its packed payload is damaged.
std::map<std::wstring, std::string> CarriedFiles(HMODULE module, WORD machine = 0)
{
    // Unpacks through the installer's own code into a temporary folder that goes away with
    // `unpacked`, then reads back every file, keyed by name. A failed install or a reported file
    // system error gives an empty map.
    std::map<std::wstring, std::string> files;
    TempDir unpacked;
    const std::wstring folder = unpacked.wslash();
    InstallOutcome outcome = {};
    PayloadRun run = {folder.c_str(), &outcome, nullptr, machine};
    if (!InstallPackedPayload(module, &run, machine) || outcome.file.systemError != 0)
        return files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        // Folders among the results, "." and ".." included, are skipped.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            TempDir::ReadFile(folder + found.cFileName, &files[found.cFileName]);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

std::wstring VersionValue(const std::wstring& file, const wchar_t* name, VS_FIXEDFILEINFO* fixed = nullptr)
{
    // Two markers keep the failures apart: "(no version information)" when the file has none, and
    // "(missing)" when the queried block lacks the value. Only the string block named 040904B0 is
    // queried.
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    // One byte more than reported, so a reported size of zero still gives a buffer to data().
    std::vector<char> data(size + 1);
    if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return L"(no version information)";
    if (fixed) {
        void* value = nullptr;
        UINT length = 0;
        // The fixed part is copied only when its length is exactly that of VS_FIXEDFILEINFO;
        // otherwise *fixed keeps its value.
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
    // Thirteen bytes do not pack smaller: stored, and said so.
    EXPECT_NE(std::wstring::npos,
              text.find(L"packer: stored Lumetric Haze.8bf: 13 bytes, 13 bytes (LZMA would save less than an eighth)"))
        << Utf8(text);
    {
        Module packed(output);
        ASSERT_NE(nullptr, packed.get());
        MakerProfile profile;
        // Filled with 0xCC first, so a text the loader does not set shows up as garbage rather
        // than as zeros that might pass.
        memset(&profile, 0xCC, sizeof profile);
        LoadMakerProfile(packed.get(), LANG_NEUTRAL, &profile);
        // completion_line1 was quoted in the profile. The loaded text has the quotes gone and the
        // three leading spaces kept.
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
        // The table must cover every profile text, so adding a text without adding it here fails
        // this assertion.
        ASSERT_EQ(static_cast<size_t>(kProfileTextCount), expected.size());
        for (const auto& [which, want] : expected) {
            SCOPED_TRACE(static_cast<int>(which));
            EXPECT_STREQ(want, ProfileTextOf(&profile, which));
        }
        EXPECT_EQ((std::map<std::wstring, std::string>{{L"Corvane Readme.txt", "read me"},
                                                       {L"Lumetric Haze.8bf", "plug-in bytes"}}),
                  CarriedFiles(packed.get()));
        // The carried file must not also appear as a resource of type 3000 under an upper-case
        // name of its own.
        EXPECT_EQ("", Resource(packed.get(), MAKEINTRESOURCEW(3000), L"LUMETRIC_HAZE.8BF"))
            << "files travel packed, not as resources of their own";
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
    // Every time stamp the image holds must be zero. There must be more than three of them, so the
    // check has something to look at.
    for (unsigned long stamp : TimeStampsOf(image))
        EXPECT_EQ(0u, stamp);
    EXPECT_GT(TimeStampsOf(image).size(), 3u);
    DWORD headerSum = 0, computed = 0;
    // CheckSumMappedFile gives the checksum stored in the header and the one computed over the
    // bytes; the two must agree.
    ASSERT_NE(nullptr, CheckSumMappedFile(&image[0], static_cast<DWORD>(image.size()), &headerSum, &computed));
    EXPECT_EQ(computed, headerSum);

    // The same maker folder gives the same bytes.
    const std::wstring second = temp / std::wstring(L"again.exe");
    // A second pack of the same folder to another path must give identical bytes.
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
    // Every place where a time is kept is first set to a known value, so clearing is seen to
    // change real stamps rather than ones already zero.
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
    // The checksum is set, not left at zero.
    EXPECT_NE(0u, headerSum);

    // 4096 bytes of 'x' are no program file, and they are refused with that exact reason.
    std::vector<unsigned char> notAProgram(4096, 'x');
    EXPECT_FALSE(ClearTimeStampsAndSetChecksum(&notAProgram, &why));
    EXPECT_EQ(L"not a Windows program file", why);
}

TEST_F(PackerTest, RepackingReplacesTheCarriedFilesAndTexts)
{
    std::wstring text;
    // Packs once, then packs again with that installer as the stub, one plug-in replaced and a new
    // title.
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    // The packed installer serves as the stub of another maker folder.
    DeleteFileW((maker + L"\\files\\Lumetric Haze.8bf").c_str());
    temp.WriteFile(L"maker\\files\\Haze Two.8bf", "second plug-in");
    SetValue("window_title", "Second");
    const std::wstring repacked = temp / std::wstring(L"repacked.exe");
    ASSERT_EQ(0u, RunPacker(output, maker, repacked, &text)) << Utf8(text);
    Module packed(repacked);
    EXPECT_EQ((std::map<std::wstring, std::string>{{L"Corvane Readme.txt", "read me"},
                                                   {L"Haze Two.8bf", "second plug-in"}}),
              CarriedFiles(packed.get()));
    // The stub's packed pictures were carried over: the same background.
    EXPECT_EQ(StubPicture(Module(output).get(), 222), StubPicture(packed.get(), 222));
    EXPECT_FALSE(StubPicture(packed.get(), 222).empty());
    MakerProfile profile;
    LoadMakerProfile(packed.get(), LANG_NEUTRAL, &profile);
    EXPECT_STREQ(L"Second", profile.windowTitle);
    // The program's packed texts were carried over, in every language.
    TextLanguages tables;
    ListTextLanguages(packed.get(), IDS_LANGUAGE_TAG, &tables);
    // All 12 language tables survive. The usage text in English and Japanese must match the
    // stub's.
    EXPECT_EQ(12, tables.count);
    Module stub(Stub());
    for (const wchar_t* tag : {L"en", L"ja"}) {
        SCOPED_TRACE(Utf8(tag));
        const TextLanguage* table = FindTextLanguage(tables, tag);
        ASSERT_NE(nullptr, table);
        const wchar_t* carried = TerminatedTableText(packed.get(), IDS_USAGE, table->resourceLanguage);
        const wchar_t* original = TerminatedTableText(stub.get(), IDS_USAGE, table->resourceLanguage);
        ASSERT_NE(nullptr, carried);
        ASSERT_NE(nullptr, original);
        EXPECT_STREQ(original, carried);
    }
}

// Pixels as the installer gets them: its packed picture, else LoadBitmapW,
// from the packed program.
std::vector<DWORD> LoadedPixels(HMODULE module, int id, int* width, int* height)
{
    // Tries the packed picture first and falls back to the plain bitmap resource, as the installer
    // does. An id with neither gives an empty vector and leaves width and height untouched.
    std::vector<DWORD> pixels;
    HBITMAP bitmap = LoadPackedPicture(module, static_cast<WORD>(id));
    if (!bitmap)
        bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return pixels;
    *width = info.bmWidth;
    *height = info.bmHeight;
    // Prefilled, so pixels GetDIBits does not fill show up as wrong.
    pixels.assign(info.bmWidth * info.bmHeight, 0xCCCCCCCC);
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for top-down rows, so pixels[y * width + x] matches the pixel
    // functions' coordinates.
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, info.bmHeight, pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    // At 32 bits a pixel lies in memory as blue, green, red and a spare byte. Read as a
    // little-endian DWORD that is the spare byte above 0xRRGGBB, so masking the top byte gives the
    // form the pixel functions return.
    for (DWORD& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

TEST_F(PackerTest, ReplacementPicturesDrawExactlyAsGivenInTheirSmallestForm)
{
    // Background: 6 colours in wide bands (run-length pays); buttons: few
    // colours in noise; check box: 40 colours.
    // Dark bands, on which white texts are readable everywhere.
    auto bands = [](int x, int y) -> DWORD { return 0x080808u * static_cast<DWORD>((x / 90 + y / 60) % 6) + 0x204060; };
    // Four colours: 0xF0E0D0, and 0x102030 plus x % 3.
    auto noise = [](int x, int y) -> DWORD { return (x * 7 + y * 13) % 5 ? 0xF0E0D0u : 0x102030u + (x % 3); };
    // Forty green levels, one for each value of (x * 3 + y) % 40.
    auto many = [](int x, int y) -> DWORD { return 0x000100u * static_cast<DWORD>((x * 3 + y) % 40); };
    // Every picture is written as a 24-bit BMP. The expected bits and compression are the form
    // this test requires: six colours in wide bands as 4-bit RLE, four colours in noise as plain
    // 4-bit, forty colours as plain 8-bit.
    struct Art {
        const wchar_t* file;
        int id, width, height;
        std::function<DWORD(int, int)> pixel;
        int bits;
        DWORD compression;
    } art[] = {
        {L"background.bmp", 222, 500, 292, bands, 4, BI_RLE4},
        {L"install.bmp", 219, 60, 19, noise, 4, BI_RGB},
        {L"remove.bmp", 221, 60, 19, noise, 4, BI_RGB},
        {L"checkbox.bmp", 128, 52, 13, many, 8, BI_RGB},
    };
    for (const Art& a : art)
        WriteArt(a.file, Bmp24(a.width, a.height, a.pixel));
    AddLines(WhiteTexts());
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    Module packed(output);
    for (const Art& a : art) {
        SCOPED_TRACE(tarn_test::Narrow(a.file));
        // Kept packed exactly when that is smaller than the bitmap resource.
        const std::vector<unsigned char> form = StubPicture(packed.get(), a.id);
        const std::string data(form.begin(), form.end());
        ASSERT_GE(data.size(), sizeof(BITMAPINFOHEADER));
        const std::string packedForm = Resource(packed.get(), MAKEINTRESOURCEW(3002), MAKEINTRESOURCEW(a.id));
        const std::string bitmapForm = Resource(packed.get(), MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(a.id));
        // Exactly one form is carried. Either the packed one (type 3002), which must then be
        // smaller than the bitmap, or the bitmap resource (type 2), which must equal it.
        EXPECT_NE(packedForm.empty(), bitmapForm.empty()) << "one form only";
        if (!packedForm.empty())
            EXPECT_LT(packedForm.size(), data.size());
        else
            EXPECT_EQ(data, bitmapForm);
        BITMAPINFOHEADER header;
        memcpy(&header, data.data(), sizeof header);
        EXPECT_EQ(a.bits, header.biBitCount);
        EXPECT_EQ(a.compression, header.biCompression);
        int width = 0, height = 0;
        std::vector<DWORD> pixels = LoadedPixels(packed.get(), a.id, &width, &height);
        ASSERT_EQ(a.width, width);
        ASSERT_EQ(a.height, height);
        // Counts the pixels that differ; an exact copy gives zero.
        long wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += pixels[y * width + x] != a.pixel(x, y);
        EXPECT_EQ(0, wrong) << "pixels that differ from the maker's picture";
    }
}

// art/2x: the begin button and the background at twice the size travel as
// pictures 1219 and 1222, exactly as given and packed like every other
// picture where that makes them smaller; the pictures at 100 % stay the
// stub's.
TEST_F(PackerTest, TwiceSizePicturesTravelBesideThePicturesAt100Percent)
{
    auto noise = [](int x, int y) -> DWORD { return (x * 7 + y * 13) % 5 ? 0xF0E0D0u : 0x102030u + (x % 3); };
    // The same six-step bands as in the picture test, here in steps of 0x101010.
    auto bands = [](int x, int y) -> DWORD { return 0x101010u * static_cast<DWORD>((x / 90 + y / 60) % 6) + 0x204060; };
    WriteArt(L"2x\\install.bmp", Bmp24(120, 38, noise));
    // A PNG is taken here as in art\.
    WriteArt(L"2x\\background.png", PngRgb(1000, 584, bands));
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    Module packed(output);
    Module stub(Stub());
    const struct {
        int id, width, height;
        std::function<DWORD(int, int)> pixel;
    } twice[] = {{1219, 120, 38, noise}, {1222, 1000, 584, bands}};
    for (const auto& t : twice) {
        SCOPED_TRACE(t.id);
        int width = 0, height = 0;
        const std::vector<DWORD> pixels = LoadedPixels(packed.get(), t.id, &width, &height);
        ASSERT_EQ(t.width, width);
        ASSERT_EQ(t.height, height);
        long wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += pixels[y * width + x] != t.pixel(x, y);
        EXPECT_EQ(0, wrong);
        // The picture at 100 % has an id 1000 lower (219, 222) and must still be the stub's own.
        EXPECT_EQ(StubPicture(stub.get(), t.id - 1000), StubPicture(packed.get(), t.id - 1000))
            << "the picture at 100 % changed";
    }
    // The wide bands pack to a fraction of their 1.75 MB.
    const std::string bandsPacked = Resource(packed.get(), MAKEINTRESOURCEW(kPackedPictureResourceType), MAKEINTRESOURCEW(1222));
    EXPECT_FALSE(bandsPacked.empty()) << "the twice-size background is not packed";
    EXPECT_LT(bandsPacked.size(), 100000u);
    EXPECT_TRUE(Resource(packed.get(), MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(1222)).empty()) << "carried twice";
    // No twice-size picture 1203 was given, so it is carried in neither form.
    for (LPCWSTR type : {MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(kPackedPictureResourceType)})
        EXPECT_TRUE(Resource(packed.get(), type, MAKEINTRESOURCEW(1203)).empty()) << "none given, none carried";
}

// The largest background and its picture at twice the size, 2048 x 1536 of
// more than 256 colours (kept at 24 bits, 9 MiB): both travel packed and
// unpack to the very pixels given.
TEST_F(PackerTest, TheLargestTwiceSizeBackgroundIsPackedToo)
{
    // Light squares for the dark texts, a dark bottom band for the white
    // status line; at twice the size 300 shades of grey in diagonal stripes.
    auto picture = [](int x, int y, int scale) -> DWORD {
        // The dark band covers the last 23 rows at 100 % (y >= 745) and the last 46 at 200 %. At
        // 100 % the rest is 64-pixel squares of two light colours. At twice the size, (x + 3 * y)
        // % 300 is added to a grey, which gives more than 256 colours and so keeps 24 bits: 2048 *
        // 1536 * 3 = 9,437,184 bytes.
        if (y >= scale * (768 - 23))
            return 0x303848;
        if (scale == 2)
            return 0x101010u * 12 + static_cast<DWORD>((x + 3 * y) % 300);
        return (x / 64 + y / 64) % 2 ? 0xF0F0E8 : 0xE4ECF4;
    };
    WriteArt(L"background.bmp", Bmp24(1024, 768, [&](int x, int y) { return picture(x, y, 1); }));
    WriteArt(L"2x\\background.bmp", Bmp24(2048, 1536, [&](int x, int y) { return picture(x, y, 2); }));
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    Module packed(output);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const int id = scale == 1 ? 222 : 1222;
        EXPECT_TRUE(Resource(packed.get(), MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(id)).empty()) << "stored unpacked";
        const std::string resource =
            Resource(packed.get(), MAKEINTRESOURCEW(kPackedPictureResourceType), MAKEINTRESOURCEW(id));
        ASSERT_FALSE(resource.empty()) << "not packed";
        // The limit scales with the area: 200000 bytes at 100 % and 800000 at 200 %.
        EXPECT_LT(resource.size(), 200000u * scale * scale);
        int width = 0, height = 0;
        const std::vector<DWORD> pixels = LoadedPixels(packed.get(), id, &width, &height);
        ASSERT_EQ(1024 * scale, width);
        ASSERT_EQ(768 * scale, height);
        long wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += pixels[y * width + x] != picture(x, y, scale);
        EXPECT_EQ(0, wrong);
    }
}

// PNG pictures, read through the system's imaging component, draw as exactly
// as BMPs: in every colour type of 8 bits per channel or less, whatever the
// file's name says it is.
TEST_F(PackerTest, PngPicturesDrawExactlyAsGiven)
{
    // Dark bands, on which white texts are readable everywhere.
    auto bands = [](int x, int y) -> DWORD { return 0x080808u * static_cast<DWORD>((x / 90 + y / 60) % 6) + 0x204060; };
    auto noise = [](int x, int y) -> DWORD { return (x * 7 + y * 13) % 5 ? 0xF0E0D0u : 0x102030u + (x % 3); };
    // Four grey levels, as a 2-bit greyscale PNG stores them (0, 85, 170, 255).
    auto greys = [](int x, int y) -> DWORD { return 0x555555u * static_cast<DWORD>((x + 2 * y) % 4); };
    // A 4-bit palette PNG of 13 colours.
    auto palette = [](int x, int y) -> DWORD { return 0x0A1B2Cu + 0x100503u * static_cast<DWORD>((x * 3 + y) % 13); };
    // 2-bit greyscale packs four pixels per byte, the first in the top two bits, so 52 pixels make
    // 13 bytes per row. A pixel value v is grey 0x555555 * v.
    std::string greyRows, paletteRows, paletteBytes;
    for (int y = 0; y < 13; ++y) {
        greyRows += '\0';
        for (int x = 0; x < 52; x += 4) {
            unsigned char packed = 0;
            for (int k = 0; k < 4; ++k)
                packed |= static_cast<unsigned char>(((x + k + 2 * y) % 4) << (6 - 2 * k));
            greyRows += static_cast<char>(packed);
        }
    }
    // The PLTE chunk: 13 entries of red, green and blue, 39 bytes in all.
    for (int i = 0; i < 13; ++i) {
        const DWORD c = 0x0A1B2Cu + 0x100503u * static_cast<DWORD>(i);
        paletteBytes += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
    }
    // Four bits per pixel, two pixels per byte with the left one in the high nibble, so 58 pixels
    // make 29 bytes per row. Each nibble is a palette index (x * 3 + y) % 13.
    for (int y = 0; y < 19; ++y) {
        paletteRows += '\0';
        for (int x = 0; x < 58; x += 2)
            paletteRows += static_cast<char>(((x * 3 + y) % 13) << 4 | ((x + 1) * 3 + y) % 13);
    }
    struct Art {
        const wchar_t* file;
        int id, width, height;
        std::function<DWORD(int, int)> pixel;
        std::string bytes;
    } art[] = {
        {L"background.png", 222, 500, 292, bands, PngRgb(500, 292, bands)},
        // Saved with an alpha channel, every pixel opaque.
        {L"install.png", 219, 60, 19, noise, PngRgb(60, 19, noise, true)},
        {L"checkbox.png", 128, 52, 13, greys, Png(52, 13, 2, 0, greyRows)},
        // A PNG under a BMP's name is read for what it is.
        {L"cancel.bmp", 203, 58, 19, palette, Png(58, 19, 4, 3, paletteRows, paletteBytes)},
    };
    // cancel.bmp receives PNG bytes; it must be read by its content, not its extension.
    for (const Art& a : art)
        WriteArt(a.file, a.bytes);
    AddLines(WhiteTexts());
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    Module packed(output);
    for (const Art& a : art) {
        SCOPED_TRACE(tarn_test::Narrow(a.file));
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

// A text that fills its buffer to the last character (the terminator takes
// the rest) is taken whole, and the installer reads it back whole.
TEST_F(PackerTest, TextsThatExactlyFillTheirBuffersPackAndReadBack)
{
    // 39 characters starting with "Haze", so it lies in a carried file's name once that file is
    // written below.
    const std::string key = "Haze" + std::string(35, 'x');
    const struct {
        const char* key;
        ProfileText which;
        std::string text;
    } cases[] = {
        {"window_title", ProfileText::WindowTitle, std::string(99, 'T')},
        {"help_page", ProfileText::HelpPage, "https://corvane.example/" + std::string(259 - 24, 'p')},
        // The component key must also be in a carried file's name.
        {"component_key", ProfileText::ComponentKey, key},
        {"maker_folder", ProfileText::MakerFolder, std::string(63, 'M')},
        {"browse_title", ProfileText::BrowseTitle, std::string(99, 'B')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const int capacity = kProfileTextSlots[static_cast<int>(c.which)].capacity;
        // Each text is exactly capacity - 1 characters: a title of 99, a help page of the
        // 24-character prefix + 235 = 259, a key of 39, a maker folder of 63, a browse title of
        // 99.
        ASSERT_EQ(static_cast<size_t>(capacity - 1), c.text.size());
        // Each case restores the maker folder and adds a plug-in named after the long key. This
        // lets the component_key case pass its file-name check; the other cases just carry one
        // file more.
        TempDir::RemoveTree(maker);
        SetUp();
        temp.WriteFile(L"maker\\files\\" + tarn_test::Widen(key) + L".8bf", "the key's own plug-in");
        SetValue(c.key, c.text);
        std::wstring text;
        ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
        Module packed(output);
        MakerProfile profile;
        // Filled with 0xCC as above. The comparison runs to the loaded text's terminator, so a
        // lost last character or a lost terminator shows.
        memset(&profile, 0xCC, sizeof profile);
        LoadMakerProfile(packed.get(), LANG_NEUTRAL, &profile);
        EXPECT_EQ(tarn_test::Widen(c.text), ProfileTextOf(&profile, c.which));
    }
}

// Each language section is stored in its own language with the texts it
// gives, each block naming its language; the installer reads a section's
// texts and the default ones for the keys it leaves out, and chooses the
// section for a customer of its language. Japanese texts pack in the
// Japanese face.
TEST_F(PackerTest, LanguageSectionsAreStoredInTheirLanguages)
{
    // The Japanese title goes into the profile as UTF-8 and is compared wide after loading.
    const std::wstring japaneseTitle = L"\u30b3\u30eb\u30f4\u30a7\u30a4\u30f3 : \u30bb\u30c3\u30c8\u30a2\u30c3\u30d7";
    AddLines({{"[installer.de]", ""},
              {"window_title", "Corvane Studio : Einrichtung"},
              {"completion_line1", "\"   Fertig. Bitte\""},
              {"[installer.ja]", ""},
              {"window_title", Utf8(japaneseTitle)},
              {"list_prompt", "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB\xE5\x85\x88:"}});
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    Module packed(output);
    ASSERT_NE(nullptr, packed.get());

    const LANGID german = LANGIDFROMLCID(LocaleNameToLCID(L"de", 0));
    const LANGID japanese = LANGIDFROMLCID(LocaleNameToLCID(L"ja", 0));
    // One string in each language block holds that block's tag: "en" in the neutral block, "de"
    // and "ja" in the sections.
    const UINT languageId = kProfileStringBase + kProfileLanguageSlot;
    const struct {
        LANGID block;
        const wchar_t* language;
    } blocks[] = {{LANG_NEUTRAL, L"en"}, {german, L"de"}, {japanese, L"ja"}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.block);
        EXPECT_STREQ(b.language, TerminatedTableText(packed.get(), languageId, b.block));
    }

    MakerProfile profile;
    memset(&profile, 0xCC, sizeof profile);
    // German gets its own title and first completion line, and the default for every key its
    // section leaves out. The maker folder always comes from the default section.
    LoadMakerProfile(packed.get(), german, &profile);
    EXPECT_STREQ(L"Corvane Studio : Einrichtung", profile.windowTitle);
    EXPECT_STREQ(L"   Fertig. Bitte", profile.completion[0]);
    EXPECT_STREQ(L"restart your editor", profile.completion[1]);
    EXPECT_STREQ(L"Install into:", profile.listPrompt);
    EXPECT_STREQ(L"Corvane Studio", profile.makerFolder);
    LoadMakerProfile(packed.get(), japanese, &profile);
    EXPECT_EQ(japaneseTitle, profile.windowTitle);
    EXPECT_STREQ(L"   Done. Please", profile.completion[0]);

    LanguageChoice choice;
    // A Swiss German customer gets the German section. A French one gets the program's own French
    // table but the neutral maker section, since the profile has no French section.
    ChooseLanguage(packed.get(), L"de-CH", languageId, &choice);
    EXPECT_STREQ(L"de", choice.tag);
    EXPECT_EQ(german, choice.makerSection);
    ChooseLanguage(packed.get(), L"fr", languageId, &choice);
    EXPECT_STREQ(L"fr", choice.tag) << "the program's own French table";
    EXPECT_EQ(LANG_NEUTRAL, choice.makerSection);
}

struct LanguageListing {
    std::vector<WORD> languages;
};

BOOL CALLBACK ListLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context)
{
    // context is the LanguageListing passed to EnumResourceNamesW; each language of one name is
    // appended to it.
    reinterpret_cast<LanguageListing*>(context)->languages.push_back(language);
    return TRUE;
}

BOOL CALLBACK ListName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context)
{
    // The name's languages are listed first, then the marker 0x8000 | name. String table names are
    // block numbers, not strings, so the pointer's low bits are the number.
    EnumResourceLanguagesW(module, type, name, ListLanguage, context);
    reinterpret_cast<LanguageListing*>(context)->languages.push_back(
        static_cast<WORD>(0x8000 | reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// The plain string tables of a module: for each block its languages, then
// 0x8000 + the block's number.
std::vector<WORD> PlainTables(HMODULE module)
{
    LanguageListing plain;
    // Resource type 6 is the string table type.
    EnumResourceNamesW(module, MAKEINTRESOURCEW(6), ListName, reinterpret_cast<LONG_PTR>(&plain));
    return plain.languages;
}

// The installer's own tables, English among them, travel packed in one
// resource with the maker's language sections, and read exactly as the
// stub's plain tables do. Plain stay only the English block that says the
// packed ones are damaged and the maker's default section.
TEST_F(PackerTest, TheInstallersOwnTablesTravelPackedAndReadAsInTheStub)
{
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    Module stub(Stub());
    Module packed(output);
    ASSERT_NE(nullptr, stub.get());
    ASSERT_NE(nullptr, packed.get());
    EXPECT_NE(nullptr, FindResourceW(packed.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kPackedTextsResourceType)));
    // String table block n holds ids (n - 1) * 16 to n * 16 - 1, so an id's block is id / 16 + 1.
    // Only two plain blocks may remain: the one holding IDS_TEXTS_DAMAGED in the reference
    // language, and the one holding the profile strings in the neutral language.
    EXPECT_EQ((std::vector<WORD>{kReferenceLanguage, 0x8000 | (IDS_TEXTS_DAMAGED / 16 + 1), LANG_NEUTRAL,
                                 0x8000 | (kProfileStringBase / 16 + 1)}),
              PlainTables(packed.get()));
    EXPECT_FALSE(PackedTextsDamaged(packed.get()));

    TextLanguages stubTables, packedTables;
    ListTextLanguages(stub.get(), IDS_LANGUAGE_TAG, &stubTables);
    ListTextLanguages(packed.get(), IDS_LANGUAGE_TAG, &packedTables);
    ASSERT_EQ(12, stubTables.count);
    ASSERT_EQ(stubTables.count, packedTables.count);
    for (int t = 0; t < stubTables.count; ++t) {
        const TextLanguage& table = stubTables.list[t];
        SCOPED_TRACE(Utf8(table.tag));
        const TextLanguage* same = FindTextLanguage(packedTables, table.tag);
        ASSERT_NE(nullptr, same);
        EXPECT_EQ(table.resourceLanguage, same->resourceLanguage);
        int compared = 0;
        // Ids 0 to 287 are compared in each of the 12 languages. An id must be present in both
        // installers or in neither, and more than 25 present ids show that texts were really
        // compared.
        for (UINT id = 0; id < 288; ++id) {
            const wchar_t* a = nullptr;
            const wchar_t* b = nullptr;
            int aLength = 0, bLength = 0;
            const bool inStub = FindTableText(stub.get(), id, table.resourceLanguage, &a, &aLength);
            const bool inPacked = FindTableText(packed.get(), id, table.resourceLanguage, &b, &bLength);
            ASSERT_EQ(inStub, inPacked) << id;
            if (inStub) {
                EXPECT_EQ(std::wstring(a, aLength), std::wstring(b, bLength)) << id;
                ++compared;
            }
        }
        EXPECT_GT(compared, 25);
    }
}

// The colours and the completion lines' place go into the installer as the
// profile gives them; keys left out keep today's look.
TEST_F(PackerTest, TheProfilesLookReachesTheInstaller)
{
    // Colours are in the order the keys are listed in "every key given". The defaults are blue,
    // purple, three blacks and white, with the completion lines at (274, 100).
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> lines;
        COLORREF colours[kProfileColourCount];
        int x, y;
    } cases[] = {
        {"every key given",
         {{"[colours]", ""},
          {"link", "#102A8C"},
          {"link_visited", "#5B1E6E"},
          {"prompt", "#333333"},
          {"component_caption", "#0E3D42"},
          {"completion", "#202020"},
          {"status", "#FFF4D0"},
          {"[installer]", ""},
          {"completion_x", "40"},
          {"completion_y", "120"}},
         {RGB(0x10, 0x2A, 0x8C), RGB(0x5B, 0x1E, 0x6E), RGB(0x33, 0x33, 0x33), RGB(0x0E, 0x3D, 0x42),
          RGB(0x20, 0x20, 0x20), RGB(0xFF, 0xF4, 0xD0)},
         40,
         120},
        {"some left out",
         // #747474 on the card behind the caption is 4.55:1, just enough.
         {{"[colours]", ""}, {"prompt", "#5A5A5A"}, {"component_caption", "#747474"}},
         {RGB(0, 0, 255), RGB(128, 0, 128), RGB(0x5A, 0x5A, 0x5A), RGB(0x74, 0x74, 0x74), 0, RGB(255, 255, 255)},
         274,
         100},
        {"none given", {}, {RGB(0, 0, 255), RGB(128, 0, 128), 0, 0, 0, RGB(255, 255, 255)}, 274, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // AddLines starts from the base profile, so each case's lines replace those of the case
        // before.
        AddLines(c.lines);
        std::wstring text;
        ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
        Module packed(output);
        MakerProfile profile;
        memset(&profile, 0xCC, sizeof profile);
        LoadMakerProfile(packed.get(), LANG_NEUTRAL, &profile);
        for (int i = 0; i < kProfileColourCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.colours[i], profile.colours[i]);
        }
        EXPECT_EQ(c.x, profile.completionX);
        EXPECT_EQ(c.y, profile.completionY);
    }
}

TEST_F(PackerTest, HelpShowsTheCommandsTheMakerFolderAndTheExitCodes)
{
    // Each of the three help flags exits with 0 and prints both commands, the maker folder's
    // layout, the background size range and the three exit codes.
    for (const char* flag : {"--help", "/?", "-h"}) {
        SCOPED_TRACE(flag);
        tarn_test::ChildProcess packer;
        ASSERT_TRUE(packer.Start("\"" + tarn_test::SiblingProgram("packer.exe") + "\" " + flag, true));
        DWORD code = 0xCCCCCCCC;
        ASSERT_TRUE(packer.Wait(60000, &code));
        EXPECT_EQ(0u, code);
        const std::string& help = packer.output();
        for (const char* part : {"packer new <folder>", "packer <stub.exe> <maker folder> <output.exe>", "profile.ini",
                                 "files\\", "files\\x86\\", "files\\x64\\", "files\\arm64\\", "art\\",
                                 "installer.ico", "311 x 169 to 1024 x 768", "0  done",
                                 "1  a check failed", "2  wrong command line"})
            EXPECT_NE(std::string::npos, help.find(part)) << part << "\n" << help;
    }
}

// packer new writes the default maker's profile and the installer's own
// pictures, byte for byte, and never over an earlier folder.
TEST_F(PackerTest, NewMakesAMakerFolderToStartFrom)
{
    // Runs "packer new <folder>", returns its exit code and puts its output in *output.
    auto runNew = [&](const std::wstring& folder, std::string* output) {
        tarn_test::ChildProcess packer;
        EXPECT_TRUE(packer.Start("\"" + tarn_test::SiblingProgram("packer.exe") + "\" new \"" +
                                     tarn_test::Narrow(folder) + "\"",
                                 true));
        DWORD code = 0xCCCCCCCC;
        EXPECT_TRUE(packer.Wait(60000, &code));
        *output = packer.output();
        return code;
    };
    const std::wstring folder = temp / std::wstring(L"mine");
    std::string said;
    ASSERT_EQ(0u, runNew(folder, &said)) << said;
    EXPECT_NE(std::string::npos, said.find("files\\ (empty)")) << said;
    const struct {
        const wchar_t* made;
        std::string source;
    } files[] = {
        {L"profile.ini", TARN_SOURCE_DIR "/maker/default/profile.ini"},
        {L"art\\background.bmp", TARN_SOURCE_DIR "/resources/art/background.bmp"},
        {L"art\\install.bmp", TARN_SOURCE_DIR "/resources/art/install.bmp"},
        {L"art\\cancel.bmp", TARN_SOURCE_DIR "/resources/art/cancel.bmp"},
        {L"art\\finish.bmp", TARN_SOURCE_DIR "/resources/art/finish.bmp"},
        {L"art\\remove.bmp", TARN_SOURCE_DIR "/resources/art/remove.bmp"},
        {L"art\\checkbox.bmp", TARN_SOURCE_DIR "/resources/art/checkbox.bmp"},
        {L"art\\installer.ico", TARN_SOURCE_DIR "/resources/art/installer.ico"},
    };
    // Each file made must have the same bytes as the file in the source tree it comes from.
    for (const auto& f : files) {
        SCOPED_TRACE(tarn_test::Narrow(f.made));
        std::string made, source;
        ASSERT_TRUE(TempDir::ReadFile(folder + L"\\" + f.made, &made));
        ASSERT_TRUE(TempDir::ReadFile(f.source, &source));
        EXPECT_TRUE(made == source) << "not the installer's own file";
    }
    std::string note;
    ASSERT_TRUE(TempDir::ReadFile(folder + L"\\README.txt", &note));
    for (const char* part : {"put your plug-in (.8bf)", "files\\x86\\", "files\\x64\\", "files\\arm64\\"})
        EXPECT_NE(std::string::npos, note.find(part)) << part;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\files\\*").c_str(), &entry);
    // Counts entries other than "." and ".."; a missing files folder also gives zero.
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do
            entries += entry.cFileName != std::wstring(L".") && entry.cFileName != std::wstring(L"..");
        while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    EXPECT_EQ(0, entries) << "files\\ is not empty";

    // Packed as it is, it asks for the plug-in, and for nothing else.
    std::wstring text;
    EXPECT_EQ(1u, RunPacker(Stub(), folder, output, &text));
    ASSERT_EQ(1u, Lines(text).size()) << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L"files: holds no file to carry; put the plug-in (.8bf)")) << Utf8(text);

    // An existing folder with anything in it stays as it was.
    const std::wstring profile = folder + L"\\profile.ini";
    // A folder with something in it is refused, and its profile stays as it was.
    temp.WriteFile(L"mine\\profile.ini", "the maker's own work");
    EXPECT_EQ(1u, runNew(folder, &said));
    EXPECT_NE(std::string::npos, said.find("already exists and is not empty")) << said;
    std::string kept;
    ASSERT_TRUE(TempDir::ReadFile(profile, &kept));
    EXPECT_EQ("the maker's own work", kept);
    // Missing levels above it are made too.
    const std::wstring deep = temp / std::wstring(L"makers\\2026\\mine");
    EXPECT_EQ(0u, runNew(deep, &said)) << said;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((deep + L"\\art\\background.bmp").c_str()));
    // A folder that cannot be made (below a file) leaves nothing of it behind.
    temp.WriteFile(L"a-file", "not a folder");
    // A path under a file cannot be made, and the refusal is a single line.
    EXPECT_EQ(1u, runNew(temp / std::wstring(L"a-file\\mine"), &said));
    EXPECT_NE(std::string::npos, said.find("cannot be made")) << said;
    EXPECT_EQ(1u, Lines(tarn_test::Widen(said)).size()) << said;
}

// A packed picture that does not unpack to the bytes that were packed is not
// drawn at all (the skin draws it as missing), whatever part of it is
// damaged; an intact one gives the very pixels of its bitmap resource.
TEST(PackedPicture, DamagedPicturesAreRefusedAndIntactOnesGiveTheSamePixels)
{
    // The stub's background, packed as the packer packs it, must hold more than 100 bytes past its
    // header and be smaller than the original.
    Module stub(PackerTest::Stub());
    const std::vector<unsigned char> original = StubPicture(stub.get(), 222);
    ASSERT_GE(original.size(), sizeof(BITMAPINFOHEADER));
    const std::vector<unsigned char> good = PackPicture(original);
    ASSERT_GT(good.size(), kPackedPictureHeaderSize + 100) << "the background does not pack";
    ASSERT_LT(good.size(), original.size());
    // Writes a 32-bit value little-endian at an offset of the packed picture; the size cases use
    // offset 0.
    auto set32 = [](std::vector<unsigned char>* p, size_t at, uint32_t v) { memcpy(&(*p)[at], &v, 4); };
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>*)> spoil;
        // The spoilt copies change the size at offset 0, byte 5, byte 8 or a middle byte, or cut
        // the data short. Only the intact copy may draw.
        bool drawn;
    } cases[] = {
        {"intact", [](std::vector<unsigned char>*) {}, true},
        {"a flipped byte in the packed data", [](std::vector<unsigned char>* p) { (*p)[p->size() / 2] ^= 0x04; }, false},
        {"the CRC-32 changed", [](std::vector<unsigned char>* p) { (*p)[5] ^= 0x01; }, false},
        {"the size one larger", [&](std::vector<unsigned char>* p) { set32(p, 0, static_cast<uint32_t>(original.size() + 1)); }, false},
        {"the size one smaller", [&](std::vector<unsigned char>* p) { set32(p, 0, static_cast<uint32_t>(original.size() - 1)); }, false},
        {"a size over the largest picture", [&](std::vector<unsigned char>* p) { set32(p, 0, kLargestPackedPicture + 1); }, false},
        {"a size below a bitmap header", [&](std::vector<unsigned char>* p) { set32(p, 0, 8); }, false},
        {"an unknown method", [](std::vector<unsigned char>* p) { (*p)[8] = 9; }, false},
        {"the packed data cut short", [](std::vector<unsigned char>* p) { p->resize(p->size() - 40); }, false},
        {"only part of the header", [](std::vector<unsigned char>* p) { p->resize(kPackedPictureHeaderSize - 1); }, false},
    };
    tarn_test::TempDir temp;
    int count = 0;
    int width = 0, height = 0;
    // The stub's own background, read from its packed or bitmap form, is the reference every drawn
    // copy must match.
    const std::vector<DWORD> expected = LoadedPixels(stub.get(), 222, &width, &height);
    ASSERT_FALSE(expected.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> resource = good;
        c.spoil(&resource);
        // Each case gets its own copy of the stub, numbered by count. The picture is written into
        // it as resource 300 of the packed-picture type through the resource update calls.
        const std::wstring path = temp / (L"carrier" + std::to_wstring(++count) + L".exe");
        ASSERT_TRUE(CopyFileW(PackerTest::Stub().c_str(), path.c_str(), FALSE));
        HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
        ASSERT_NE(nullptr, update);
        ASSERT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(kPackedPictureResourceType), MAKEINTRESOURCEW(300), 0,
                                    resource.data(), static_cast<DWORD>(resource.size())));
        ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
        Module carrier(path);
        HBITMAP bitmap = LoadPackedPicture(carrier.get(), 300);
        EXPECT_EQ(c.drawn, bitmap != nullptr);
        if (bitmap) {
            DeleteObject(bitmap);
            int w = 0, h = 0;
            // LoadedPixels tries packed picture 300 first, so these pixels come from the packed
            // data.
            EXPECT_EQ(expected, LoadedPixels(carrier.get(), 300, &w, &h));
            EXPECT_EQ(width, w);
            EXPECT_EQ(height, h);
        }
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
                // Flat pictures change colour every 23 pixels in reading order. Noise picks
                // colours with a large multiplier, so neighbours rarely match. Colour k is k *
                // 0x010203 modulo 0xFFFFFF.
                const int k = c.flat ? (i / 23) % c.colours : (i * 7919 + y) % c.colours;
                picture.pixels.push_back(static_cast<uint32_t>(k) * 0x010203u % 0xFFFFFF);
            }
        // Every colour is used.
        std::vector<uint32_t> distinct = picture.pixels;
        std::sort(distinct.begin(), distinct.end());
        // The formula must give exactly the named number of distinct colours; otherwise the case
        // would test another count.
        ASSERT_EQ(static_cast<size_t>(c.colours), std::unique(distinct.begin(), distinct.end()) - distinct.begin());
        // The expected forms: up to 16 colours take 4 bits, up to 256 take 8, and 257 need 24.
        // Run-length coding is expected only for the pictures with long runs. Every form must read
        // back to the same pixels.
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
    // Packs the build's copy of the default maker folder with the stub. The result must equal the
    // shipped installer byte for byte.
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
    LoadMakerProfile(module.get(), LANG_NEUTRAL, &profile);
    // With the default profile, every loaded text equals its built-in text.
    for (int i = 0; i < kProfileTextCount; ++i) {
        SCOPED_TRACE(i);
        const std::string builtIn = kProfileTextSlots[i].builtIn;
        EXPECT_EQ(std::wstring(builtIn.begin(), builtIn.end()), ProfileTextOf(&profile, static_cast<ProfileText>(i)));
    }
    // Today's look, written by the packer as the profile gives it.
    const COLORREF todaysColours[kProfileColourCount] = {RGB(0, 0, 255), RGB(128, 0, 128), 0, 0, 0, RGB(255, 255, 255)};
    for (int i = 0; i < kProfileColourCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(todaysColours[i], profile.colours[i]);
    }
    EXPECT_EQ(274, profile.completionX);
    EXPECT_EQ(100, profile.completionY);
    // The look resource, type 10, has exactly kProfileLookSize bytes.
    EXPECT_EQ(static_cast<size_t>(kProfileLookSize),
              Resource(module.get(), MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(kProfileLookId)).size());
    // The strings are the profile's, not the built-in fall-back.
    wchar_t direct[80] = L"";
    // LoadStringW returns the string's length in characters. The key read straight from the string
    // table has 7.
    EXPECT_EQ(7, LoadStringW(module.get(), kProfileStringBase + static_cast<int>(ProfileText::ComponentKey), direct, 80));
    EXPECT_EQ(L"Tarnwick Plugins", VersionValue(made, L"CompanyName"));
    EXPECT_EQ(L"Swirlen Glimora demo", VersionValue(made, L"ProductName"));
    EXPECT_EQ(L"Tarnwick Plugins installer for Swirlen Glimora", VersionValue(made, L"FileDescription"));
    EXPECT_EQ(L"1.0.0.0", VersionValue(made, L"FileVersion"));
    EXPECT_EQ(L"(missing)", VersionValue(made, L"LegalCopyright"));
    // The demo plug-in's two builds, each for its editors, and nothing for
    // every machine.
    std::string demo, demo64;
    ASSERT_TRUE(TempDir::ReadFile(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf"), &demo));
    ASSERT_TRUE(TempDir::ReadFile(tarn_test::SiblingProgram("x64\\SwirlenGlimoraDemo.8bf"), &demo64));
    // Each machine gets only its own build of the demo plug-in. ARM64 gets none, so no file is
    // carried for every machine.
    EXPECT_EQ((std::map<std::wstring, std::string>{{L"SwirlenGlimoraDemo.8bf", demo}}),
              CarriedFiles(module.get(), IMAGE_FILE_MACHINE_I386));
    EXPECT_EQ((std::map<std::wstring, std::string>{{L"SwirlenGlimoraDemo.8bf", demo64}}),
              CarriedFiles(module.get(), IMAGE_FILE_MACHINE_AMD64));
    EXPECT_TRUE(CarriedFiles(module.get(), IMAGE_FILE_MACHINE_ARM64).empty());
}

// The summary gives every file's size before and after: a program that
// packs (through the branch transform), a text that packs, and the two
// together.
TEST_F(PackerTest, SummaryGivesEachFilesSizeBeforeAndAfter)
{
    std::string demo;
    ASSERT_TRUE(TempDir::ReadFile(tarn_test::SiblingProgram("SwirlenGlimoraDemo.8bf"), &demo));
    temp.WriteFile(L"maker\\files\\Lumetric Haze.8bf", demo);
    std::string readme;
    // 400 copies of a 44-character sentence make 17,600 bytes, which the summary shows with its
    // thousands comma.
    for (int i = 0; i < 400; ++i)
        readme += "Lumetric Haze softens the light of a layer. ";
    temp.WriteFile(L"maker\\files\\Corvane Readme.txt", readme);
    // Noise with a run of one letter, which LZMA saves a little over a tenth
    // of: not enough to pay for unpacking it. With a longer run it saves a
    // fifth and is packed.
    auto noiseWithRun = [](size_t noise, size_t run) {
        // A linear congruential generator seeded with 5 gives the noise bytes, and the run of 'a'
        // follows them. Both files are 20,000 bytes: 18,000 + 2,000 and 16,000 + 4,000.
        std::string bytes;
        uint32_t state = 5;
        for (size_t i = 0; i < noise; ++i) {
            state = state * 1103515245u + 12345u;
            bytes += static_cast<char>(state >> 23);
        }
        return bytes + std::string(run, 'a');
    };
    const std::string tenth = noiseWithRun(18000, 2000), fifth = noiseWithRun(16000, 4000);
    temp.WriteFile(L"maker\\files\\Tenth.bin", tenth);
    temp.WriteFile(L"maker\\files\\Fifth.bin", fifth);
    std::wstring text;
    ASSERT_EQ(0u, Pack(&text)) << Utf8(text);
    EXPECT_NE(std::wstring::npos,
              text.find(L"packer: stored Tenth.bin: 20,000 bytes, 20,000 bytes (LZMA would save less than an eighth)\n"))
        << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L"packer: packed Fifth.bin: 20,000 bytes, 16,")) << Utf8(text);
    auto sizeAfter = [&](const std::wstring& start) -> long {
        const size_t at = text.find(start);
        // stol stops at the first non-digit, here the thousands comma, so "16,384 bytes" gives 16.
        // That is the packed size in thousands, which is why it is compared with demo.size() /
        // 1000.
        return at == std::wstring::npos ? -1 : std::stol(text.substr(at + start.size()).c_str());
    };
    // Formats the demo's size with a thousands comma. Adding 1000 to the remainder and dropping
    // its first digit keeps leading zeros, so 45007 gives "45,007". The method holds for sizes
    // from 1,000 to 999,999.
    const std::wstring demoSize = std::to_wstring(demo.size() / 1000) + L"," + std::to_wstring(demo.size() % 1000 + 1000).substr(1);
    const long demoAfter = sizeAfter(L"packer: packed Lumetric Haze.8bf (x86): " + demoSize + L" bytes, ");
    EXPECT_GT(demoAfter, 0) << Utf8(text);
    EXPECT_LT(demoAfter, static_cast<long>(demo.size()) / 1000);
    EXPECT_NE(std::wstring::npos, text.find(L"bytes alone (LZMA, x86 branches)\n")) << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L"packer: packed Corvane Readme.txt: 17,600 bytes, ")) << Utf8(text);
    // Three files are packed together: the readme, Fifth.bin and the plug-in. Tenth.bin is stored.
    EXPECT_NE(std::wstring::npos, text.find(L"packer: the 3 packed files together: ")) << Utf8(text);
    Module packed(output);
    // Unpacked for an x86 editor, every file comes back with its exact bytes, stored or packed.
    EXPECT_EQ((std::map<std::wstring, std::string>{{L"Corvane Readme.txt", readme},
                                                   {L"Fifth.bin", fifth},
                                                   {L"Lumetric Haze.8bf", demo},
                                                   {L"Tenth.bin", tenth}}),
              CarriedFiles(packed.get(), IMAGE_FILE_MACHINE_I386));
}

} // namespace
