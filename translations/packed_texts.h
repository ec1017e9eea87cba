#pragma once
// The program's tables in packed form. The packer packs the string table
// blocks of every language, English and the maker's sections included, into
// one resource: as UTF-16 they would be much of the download. The installer
// unpacks it once, when it first looks for a text, and keeps it for the run.
// Two blocks stay plain tables: the English one that says the installer is
// damaged, and the maker's default section with the window's title, so that
// a damaged resource can still be reported, in English, under the maker's
// name.
//
// The resource, type kPackedTextsResourceType, id 1, little-endian:
//   0   4   size of the unpacked blocks, at most kLargestPackedTexts
//   4   4   CRC-32 of them
//   8   1   method (PackMethod)
//   9   5   LZMA properties
//   14      the packed blocks
// Unpacked, one block after the other: the resource language (2 bytes), the
// block's number as a string table resource (2), its size (4), its bytes.
#include <windows.h>

constexpr WORD kPackedTextsResourceType = 3003;
constexpr unsigned kPackedTextsHeaderSize = 14;
constexpr DWORD kLargestPackedTexts = 1u << 20;

// The bytes of string table block `block` (its resource number) in exactly
// that language among the module's packed tables, or null (and *size 0).
const BYTE* FindPackedBlock(HMODULE module, LANGID language, UINT block, DWORD* size);

// True when the module carries packed tables that cannot be read (a size out
// of bounds, a stream that does not unpack, another CRC); false when they
// read or when it has none.
bool PackedTextsDamaged(HMODULE module);

// Calls `visit` with every packed block in turn, until it returns true;
// false when the module has no readable packed tables.
bool ForEachPackedBlock(HMODULE module,
                        bool (*visit)(LANGID language, UINT block, const BYTE* bytes, DWORD size, void* context),
                        void* context);

// Calls `found` with the language of every packed copy of block `block`.
void EnumPackedLanguages(HMODULE module, UINT block, void (*found)(LANGID language, void* context), void* context);
