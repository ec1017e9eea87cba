// Installs this program's 64 MiB payload resource several times and compares
// the throughput with a plain write of the same bytes, a copy of the installed
// file, and a plain write flushed to the disk as the install's is, in the same
// folder; and once more with each finished file hashed for the install record,
// as the installer does. Prints medians; asserts nothing.
#include "payload/payload.h"
#include "record/sha256.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool PlainWrite(const std::wstring& path, const void* bytes, DWORD size, bool flush = false)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    // The install makes its bytes reach the disk before they replace the old
    // file; this is the same work done plainly.
    if (flush)
        ok = ok && FlushFileBuffers(file);
    return CloseHandle(file) && ok;
}

// What the installer's install record adds: the SHA-256 of each finished
// file, read back through its handle before it takes its place.
DWORD HashFinished(void*, const wchar_t*, HANDLE finished, const wchar_t*, const BYTE*)
{
    ULONGLONG size = 0;
    BYTE digest[kSha256Size];
    return HashFile(finished, &size, digest);
}

void Ignore(void*, const wchar_t*, const wchar_t*, unsigned long, int) {}

} // namespace

int main()
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(self, "BENCH__PAYLOAD.BIN", MAKEINTRESOURCEA(kPayloadResourceType));
    if (!resource) {
        std::printf("the benchmark payload is missing\n");
        return 1;
    }
    DWORD size = SizeofResource(self, resource);
    const void* bytes = LockResource(LoadResource(self, resource));
    double mebibytes = size / 1048576.0;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t folderText[MAX_PATH];
    wsprintfW(folderText, L"%lstarnwick-bench-payload-%lu", temp, GetCurrentProcessId());
    CreateDirectoryW(folderText, nullptr);
    std::wstring folder = std::wstring(folderText) + L"\\";
    std::wstring installed = folder + L"BenchPayload.bin";
    std::wstring plain = folder + L"plain.bin";
    std::wstring copied = folder + L"copied.bin";
    std::wstring flushed = folder + L"flushed.bin";

    const int rounds = 9;
    std::vector<double> install, write, copy, durable, recorded;
    const InstallObserver hashing = {Ignore, nullptr, HashFinished};
    // One round first to bring the resource pages and the disk cache to a
    // steady state; it is not counted.
    for (int round = -1; round < rounds; ++round) {
        InstallOutcome outcome;
        LARGE_INTEGER a = Now();
        bool installOk = InstallPayloads(self, folder.c_str(), IMAGE_FILE_MACHINE_I386, &outcome);
        LARGE_INTEGER b = Now();
        bool writeOk = PlainWrite(plain, bytes, size);
        LARGE_INTEGER c = Now();
        bool copyOk = CopyFileW(installed.c_str(), copied.c_str(), FALSE) != FALSE;
        LARGE_INTEGER d = Now();
        bool durableOk = PlainWrite(flushed, bytes, size, true);
        LARGE_INTEGER e = Now();
        DeleteFileW(installed.c_str());
        bool recordedOk = InstallPayloads(self, folder.c_str(), IMAGE_FILE_MACHINE_I386, &outcome, &hashing);
        LARGE_INTEGER f = Now();
        if (!installOk || !writeOk || !copyOk || !durableOk || !recordedOk) {
            std::printf("round %d failed: install %d (%ls, error %lu), write %d, copy %d\n", round, installOk,
                        outcome.file.item, outcome.file.systemError, writeOk, copyOk);
            return 1;
        }
        if (round >= 0) {
            install.push_back(Seconds(a, b));
            write.push_back(Seconds(b, c));
            copy.push_back(Seconds(c, d));
            durable.push_back(Seconds(d, e));
            recorded.push_back(Seconds(e, f));
        }
        DeleteFileW(installed.c_str());
        DeleteFileW(plain.c_str());
        DeleteFileW(copied.c_str());
        DeleteFileW(flushed.c_str());
    }
    RemoveDirectoryW(folderText);

    double installRate = mebibytes / Median(install);
    double writeRate = mebibytes / Median(write);
    double copyRate = mebibytes / Median(copy);
    double durableRate = mebibytes / Median(durable);
    std::printf("payload of %.1f MiB, median of %d rounds\n", mebibytes, rounds);
    std::printf("InstallPayloads      %8.1f MiB/s  (%.1f ms)\n", installRate, Median(install) * 1000);
    std::printf("plain WriteFile      %8.1f MiB/s  (%.1f ms)\n", writeRate, Median(write) * 1000);
    std::printf("CopyFile             %8.1f MiB/s  (%.1f ms)\n", copyRate, Median(copy) * 1000);
    std::printf("WriteFile + flush    %8.1f MiB/s  (%.1f ms)\n", durableRate, Median(durable) * 1000);
    std::printf("InstallPayloads with the record's SHA-256 %8.1f MiB/s  (%.1f ms)\n", mebibytes / Median(recorded),
                Median(recorded) * 1000);
    std::printf("install / plain write = %.2f, install / copy = %.2f, install / write + flush = %.2f\n",
                installRate / writeRate, installRate / copyRate, installRate / durableRate);
    return 0;
}
