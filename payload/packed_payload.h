#pragma once
// The carried files in packed form: one resource of type 3001, id 1, which
// the packer writes and the installer unpacks file by file straight into the
// temporary file of each target, checking size and CRC-32 before the file
// takes its place. Installers that carry files as type-3000 resources (one
// uncompressed resource per file) are installed as before.
//
// The resource, little-endian throughout, offsets from its first byte:
//
//   header (kPackedHeaderSize bytes)
//     0   4   magic "TPK1"
//     4   2   header size        readers skip to it: later fields go at the end
//     6   2   block record size  (16) likewise
//     8   2   entry record size  (64) likewise
//     10  2   0
//     12  4   block count
//     16  4   entry count
//     20  4   0
//   block records, one per block, in the order of their data
//     0   1   method             0 stored, 1 LZMA (PackMethod)
//     1   5   LZMA properties    lc/lp/pb byte and dictionary size; zeros when stored
//     6   2   0
//     8   4   data offset
//     12  4   packed size        stored: the unpacked size
//   entry records, one per carried file, grouped by block in block order;
//   within its block a file's bytes follow those of the entry before it
//     0   4   block index
//     4   4   size               of the file as installed
//     8   4   CRC-32             of the file as installed
//     12  2   machine            0: for every machine; else the IMAGE_FILE_MACHINE_*
//                                value of the build (x86 0x014C, x64 0x8664, ARM64 0xAA64)
//     14  1   transform          0 none, 1 x86 branches (x86_branches.h), undone while unpacking
//     15  1   0
//     16  4   name offset        the file name as installed, UTF-16, not terminated
//     20  2   name length        in characters, 1 to 259
//     22  2   0
//     24  32  SHA-256            of the file as installed, for the install record
//     56  8   0
//   names and block data
//
// The files that compress are kept together in one LZMA block, so that
// similar files (builds of one plug-in for several machines, texts in
// several languages) pack as one; a file that LZMA does not make smaller
// goes into a stored block. A file is installed when its machine is 0 or the
// one the caller asks for.
#include <windows.h>

#include <cstdint>

#include "payload/payload.h"

constexpr WORD kPackedPayloadResourceType = 3001;
constexpr WORD kPackedPayloadResourceId = 1;

constexpr uint32_t kPackedMagic = 0x314B5054; // "TPK1"
constexpr unsigned kPackedHeaderSize = 24;
constexpr unsigned kPackedBlockSize = 16;
constexpr unsigned kPackedEntrySize = 64;
constexpr unsigned kLongestPackedName = 259;
// Where an entry record holds the file's SHA-256.
constexpr unsigned kPackedEntrySha256Offset = 24;

enum class PackedTransform : uint8_t { None = 0, X86Branches = 1 };

// The reason reported for a carried file whose unpacked bytes are not the
// ones packed (size, CRC-32 or the packed stream itself), or whose record in
// the packed directory is not valid: the installer is damaged. The earlier
// file of that name is kept, and the run ends there.
constexpr DWORD kDamagedPayload = ERROR_CRC;

// Installs one uncompressed carried file (a type-3000 resource) the same way
// as a packed one: `fileName` is its converted name.
bool InstallCarriedBytes(PayloadRun* run, const wchar_t* fileName, const void* bytes, DWORD size);

// Installs the packed files of `module` as InstallPayloads does, reporting
// through `run`. `machine` chooses the builds (0: only the files for every
// machine). Returns false when the run must end (a damaged installer).
//
// The packed bytes are read from the loaded image, never through the
// installer's path: a process with administrator rights opens no path that a
// standard user may write, and the installer's own file often lies in such a
// folder. Memory stays bounded all the same: each window of packed bytes is
// given back to the system once it has been unpacked.
bool InstallPackedPayload(HMODULE module, PayloadRun* run, WORD machine);

// Calls `visit` with the installed name of every file in the packed payload
// of `module`, in the directory's order (every build of a name, so a name may
// come more than once), until `visit` returns false. Returns false when the
// directory is damaged; true when there is none.
bool ForEachPackedName(HMODULE module, bool (*visit)(void* context, const wchar_t* name), void* context);

// Calls `note` with the machine of every packed file (0 for the files for
// every machine). Nothing when the module has no packed payload or its
// directory is damaged (the install run reports that).
void ForEachPackedMachine(HMODULE module, void (*note)(void* context, WORD machine), void* context);
