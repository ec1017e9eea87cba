#pragma once
// Puts a new file in place of a target whole or not at all, in a way that a
// program sharing the folder cannot redirect: the new bytes go into a fresh
// file with an unpredictable name that no other program can open, reach the
// disk, and that very file is renamed over the target.
#include <windows.h>

// How the finished file is moved over the target.
enum class RenameWay {
    // Through the open handle where the system offers it (Vista and later),
    // else by name.
    ByHandle,
    // By name, with write-through: only for systems without the by-handle
    // rename; tests choose it to check that path on today's systems.
    ByName,
};

// Writes `bytes` into a new file beside `target` (created once, never
// following a link, opened by no one else) and renames it over `target`,
// replacing an earlier file. Paths longer than MAX_PATH are handled. Returns
// ERROR_SUCCESS, or the reason; on failure the earlier file is unchanged and
// no temporary file is left. A target that another program holds open is
// reported as ERROR_SHARING_VIOLATION, whatever the rename returned.
DWORD ReplaceFileWhole(const wchar_t* target, const void* bytes, DWORD size, RenameWay way = RenameWay::ByHandle);

// Writes the new file's content into `file` (the temporary file, positioned
// at its start); returns ERROR_SUCCESS or the reason not to put it in place.
typedef DWORD (*FillFile)(HANDLE file, void* context);

// Looks at the finished new file (`finished`, open for reading, its bytes on
// the disk) before it takes the place of `target`: ERROR_SUCCESS lets it,
// any other code keeps the earlier file and is returned.
typedef DWORD (*CheckFinished)(HANDLE finished, const wchar_t* target, void* context);

// As ReplaceFileWhole, with the content written by `fill`, e.g. unpacked
// piece by piece, and looked at by `check` when one is given. Whatever
// `fill` or `check` reports as failure leaves the earlier file unchanged and
// is returned as it is.
DWORD ReplaceFileWith(const wchar_t* target, FillFile fill, void* context, RenameWay way = RenameWay::ByHandle,
                      CheckFinished check = nullptr, void* checkContext = nullptr);

// Writes all `size` bytes to `file`: ERROR_SUCCESS or the reason.
DWORD WriteWhole(HANDLE file, const void* bytes, DWORD size);

// The name part that every temporary file of ReplaceFileWhole starts with.
extern const wchar_t kTemporaryFilePrefix[];
