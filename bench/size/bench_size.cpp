// Prints the size of the installer apart from its resources (file size minus
// the .rsrc section), section by section, read from the PE headers.
// Arguments: the programs to measure; without any, installer.exe beside this
// program. Figures only: the goal is printed beside them, never asserted.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// With the LZMA decoder in.
constexpr unsigned long GoalApartFromResources = 40960;

// The whole file, or empty with a one-line reason printed.
std::vector<unsigned char> ReadWhole(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("%ls: cannot open (system error %lu)\n", path.c_str(), GetLastError());
        return bytes;
    }
    LARGE_INTEGER size = {};
    // Files of zero bytes, or of 1 GiB and more, are skipped without a message. The vector stays
    // empty, and Report then prints nothing for them.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // A single ReadFile must deliver the whole file. A short read counts as a failure and
        // clears the vector.
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) {
            std::printf("%ls: cannot read (system error %lu)\n", path.c_str(), GetLastError());
            bytes.clear();
        }
    }
    CloseHandle(file);
    return bytes;
}

void Report(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = ReadWhole(path);
    if (bytes.empty())
        return;
    const size_t size = bytes.size();
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    if (size < sizeof dos) {
        std::printf("%ls: not a program (too short for a DOS header)\n", path.c_str());
        return;
    }
    std::memcpy(&dos, bytes.data(), sizeof dos);
    // e_lfanew is signed, so a negative offset is rejected. The sum check keeps the whole 32-bit
    // NT header inside the buffer before it is copied.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 || size_t(dos.e_lfanew) + sizeof nt > size) {
        std::printf("%ls: not a program (no PE header)\n", path.c_str());
        return;
    }
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    // Only PE32 is accepted. A 64-bit optional header has another layout, so the
    // IMAGE_NT_HEADERS32 fields would be read from the wrong places.
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        std::printf("%ls: not a 32-bit PE program\n", path.c_str());
        return;
    }
    // The table follows the optional header, whose size is taken from the file header rather than
    // from sizeof. This keeps images with fewer data directories readable.
    const size_t sectionsAt =
        size_t(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    const int count = nt.FileHeader.NumberOfSections;
    if (sectionsAt + count * sizeof(IMAGE_SECTION_HEADER) > size) {
        std::printf("%ls: section table runs past the end of the file\n", path.c_str());
        return;
    }

    std::printf("%ls\n", path.c_str());
    std::printf("  %-10s %10s %10s\n", "section", "in file", "in memory");
    std::printf("  %-10s %10lu\n", "(headers)", static_cast<unsigned long>(nt.OptionalHeader.SizeOfHeaders));
    unsigned long resources = 0;
    // sectionsEnd is the furthest byte any section's raw data reaches, starting at the headers.
    // For example, raw data at 0x400 with 0x1000 bytes moves it to 0x1400, and anything past it is
    // reported as trailing.
    unsigned long sectionsEnd = nt.OptionalHeader.SizeOfHeaders;
    for (int i = 0; i < count; ++i) {
        IMAGE_SECTION_HEADER section;
        std::memcpy(&section, bytes.data() + sectionsAt + i * sizeof section, sizeof section);
        // A name that is exactly 8 bytes has no terminator in the header. The ninth zero byte
        // keeps it a C string.
        char name[9] = {};
        std::memcpy(name, section.Name, 8);
        std::printf("  %-10s %10lu %10lu\n", name, static_cast<unsigned long>(section.SizeOfRawData),
                    static_cast<unsigned long>(section.Misc.VirtualSize));
        // The match is by exact name. Every section called .rsrc adds its raw size, not its
        // virtual size, to the total subtracted below.
        if (std::strcmp(name, ".rsrc") == 0)
            resources += section.SizeOfRawData;
        if (section.PointerToRawData + section.SizeOfRawData > sectionsEnd)
            sectionsEnd = section.PointerToRawData + section.SizeOfRawData;
    }
    if (size > sectionsEnd)
        std::printf("  %-10s %10lu   (symbols or other data after the last section)\n", "(trailing)",
                    static_cast<unsigned long>(size - sectionsEnd));
    std::printf("  file size                  %10lu bytes\n", static_cast<unsigned long>(size));
    std::printf("  .rsrc                      %10lu bytes\n", resources);
    std::printf("  apart from resources       %10lu bytes (goal <= %lu)\n", static_cast<unsigned long>(size - resources),
                GoalApartFromResources);
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // With no arguments, or when parsing fails, the report falls back to installer.exe in this
    // program's folder.
    if (argv && argc > 1) {
        for (int i = 1; i < argc; ++i)
            Report(argv[i]);
        return 0;
    }
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    // This keeps the path up to and including the last slash or backslash. With neither, npos + 1
    // wraps to 0 and the whole path is erased, leaving the bare file name.
    path.erase(path.find_last_of(L"\\/") + 1);
    Report(path + L"installer.exe");
    return 0;
}
