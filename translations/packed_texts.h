#pragma once
// The program's tables in packed form. The packer packs the string table
// blocks of every language but English (the reference, and the log's) into
// one resource, since the installer reads only one of them: as UTF-16 they
// are most of its download. The installer unpacks it once, when it first
// looks for a text, and keeps it for the run; English stays a plain string
// table, so that a damaged resource still leaves the installer its texts.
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

// Calls `found` with the language of every packed copy of block `block`.
void EnumPackedLanguages(HMODULE module, UINT block, void (*found)(LANGID language, void* context), void* context);
