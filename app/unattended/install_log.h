#pragma once
// The plain-text log of a run (/LOG=file): UTF-8 without a byte-order mark,
// one event per line, lines ended by CR LF. Every line is written to the file
// at once, so a run that is cut short leaves what it did so far. A failure is
// one line that names the item, the place and the system's reason.
#include <windows.h>

class InstallLog {
public:
    InstallLog() = default;
    InstallLog(const InstallLog&) = delete;
    InstallLog& operator=(const InstallLog&) = delete;
    ~InstallLog();

    // Creates the file, or empties it when it exists. Returns false, with the
    // system's error in GetLastError, when it cannot; every line is then
    // dropped.
    bool Open(const wchar_t* path);
    // As Open, for a run with administrator rights, where the path may have
    // been prepared by a standard user: follows no link, and refuses (with
    // ERROR_CANT_ACCESS_FILE) anything but a plain file with one name that
    // is reached by exactly that path. A file it created for nothing is
    // removed again; an existing one is emptied only once it passed.
    bool OpenPlainFile(const wchar_t* path);
    // Writes through a handle of the process that started this one (the
    // window run, for its elevated copy), duplicated from it: no path is
    // opened. Refused (ERROR_ACCESS_DENIED) when that process is not this
    // one's parent or the handle is not a disk file.
    bool OpenFromParent(unsigned long processId, unsigned long handleValue);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    // Writes the texts one after another as one line; null texts are skipped.
    void Line(const wchar_t* a, const wchar_t* b = nullptr, const wchar_t* c = nullptr, const wchar_t* d = nullptr,
              const wchar_t* e = nullptr);
    // "Failed: <text> <reason> (system error <code>)" as one line.
    void Failure(const wchar_t* text, unsigned long systemError);

    // InstallObserver::itemDone with the log as context: one line per file
    // written, preset stored, or item that failed.
    static void ItemDone(void* context, const wchar_t* item, const wchar_t* where, unsigned long systemError,
                         int isPreset);

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Every failure line starts with this text.
extern const wchar_t LogFailurePrefix[];

// Reads a log written by InstallLog and copies the text after the prefix of
// its last failure line into out (size characters, always terminated).
// Returns false, leaving out empty, when the file cannot be read or holds no
// failure line.
bool ReadLastLogFailure(const wchar_t* path, wchar_t* out, int size);
