#pragma once
// Packing what an installer carries: the files into one packed payload
// resource (payload/packed_payload.h), the pictures into packed picture
// resources (app/packed_pictures.h) where that makes them smaller, and the
// finished program laid out so that large resources are mapped, not read.
#include <windows.h>

#include <string>
#include <vector>

// One file to carry: its name as installed, its bytes (which the caller
// keeps, e.g. a view of the file: packing makes no copy of a stored file),
// and the machine type it is carried for (IMAGE_FILE_MACHINE_*; 0 for every
// machine).
struct CarriedInput {
    std::wstring fileName;
    const unsigned char* bytes;
    size_t size;
    WORD machine;
};

// The packed payload resource of `files` (in this order), with one summary
// line per file (its size before and after) and one for the shared block.
// Files that LZMA makes smaller by at least an eighth are packed together
// (unpacking data that hardly compresses takes longer than the download it
// saves); x86 and x64 programs go through the branch transform first; the
// others are stored. Throws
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

// The same in two steps, for a program held in a file view: how many bytes
// of padding the resource section needs and where it starts (0: none, or
// not such a program); then, in a view already grown by `padding` bytes
// whose first `size` bytes are the program, the move and the fixed headers.
uint32_t ResourcePadding(const unsigned char* image, size_t size, uint32_t* at);
void InsertResourcePadding(unsigned char* image, size_t size, uint32_t at, uint32_t padding);

// SHA-256 of `size` bytes (Windows' own hashing, CNG).
bool Sha256(const void* bytes, size_t size, unsigned char digest[32]);
