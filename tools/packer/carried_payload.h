#pragma once
// Packing what an installer carries: the files into one packed payload
// resource (payload/packed_payload.h), the pictures into packed picture
// resources (app/packed_pictures.h) where that makes them smaller, and the
// finished program laid out so that large resources are mapped, not read.
#include <windows.h>

#include <string>
#include <vector>

// One file to carry: its name as installed, its bytes, and the machine type
// it is carried for (IMAGE_FILE_MACHINE_*; 0 for every machine).
struct CarriedInput {
    std::wstring fileName;
    const std::vector<unsigned char>* data;
    WORD machine;
};

// The packed payload resource of `files` (in this order), with one summary
// line per file (its size before and after) and one for the shared block.
// Files that LZMA makes smaller are packed together; x86 and x64 programs go
// through the branch transform first; the others are stored. Throws
// PackFailure, naming `item`, when memory runs out.
std::vector<unsigned char> PackCarriedFiles(const std::vector<CarriedInput>& files, const std::wstring& item,
                                            std::vector<std::wstring>* summary);

// A bitmap resource's data in packed form, or empty when packing does not
// make it smaller (or it is a black-and-white picture, which LoadBitmapW
// makes differently).
std::vector<unsigned char> PackPicture(const std::vector<unsigned char>& bitmapResource);

// Picture `id` of a stub: its bitmap resource, or its packed picture
// unpacked (a packed installer serves as a stub too). Empty when it has
// neither or the packed one is damaged.
std::vector<unsigned char> StubPicture(HMODULE stub, int id);

// Wine reads a section whose data does not start at a page boundary of the
// file whole into memory when it loads the program; one that does is mapped
// and read as used. So that an installer with large resources does not take
// their size in memory at start, the resource section of a program whose
// resources exceed kAlignResourcesFrom is moved to a page boundary (costing
// less than a page of padding). Returns false for a file that is not such a
// program.
constexpr size_t kAlignResourcesFrom = 1024 * 1024;
bool AlignLargeResources(std::vector<unsigned char>* image);

// SHA-256 of `size` bytes (Windows' own hashing, CNG).
bool Sha256(const void* bytes, size_t size, unsigned char digest[32]);
