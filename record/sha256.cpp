#include "record/sha256.h"

#include <bcrypt.h>

#include "system_dlls/system_library.h"

namespace {

constexpr DWORD kReadSize = 64 * 1024;

// The CNG calls; bcrypt.dll is not a KnownDLL.
struct Cng {
    decltype(&BCryptOpenAlgorithmProvider) open;
    decltype(&BCryptCreateHash) create;
    decltype(&BCryptHashData) hash;
    decltype(&BCryptFinishHash) finish;
    decltype(&BCryptDestroyHash) destroy;
    decltype(&BCryptCloseAlgorithmProvider) close;
};

bool LookUp(Cng* cng)
{
    const wchar_t dll[] = L"bcrypt.dll";
    cng->open = SystemCall<decltype(&BCryptOpenAlgorithmProvider)>(dll, "BCryptOpenAlgorithmProvider");
    cng->create = SystemCall<decltype(&BCryptCreateHash)>(dll, "BCryptCreateHash");
    cng->hash = SystemCall<decltype(&BCryptHashData)>(dll, "BCryptHashData");
    cng->finish = SystemCall<decltype(&BCryptFinishHash)>(dll, "BCryptFinishHash");
    cng->destroy = SystemCall<decltype(&BCryptDestroyHash)>(dll, "BCryptDestroyHash");
    cng->close = SystemCall<decltype(&BCryptCloseAlgorithmProvider)>(dll, "BCryptCloseAlgorithmProvider");
    return cng->open && cng->create && cng->hash && cng->finish && cng->destroy && cng->close;
}

// Feeds the file's bytes into the hash; returns ERROR_SUCCESS or the reason.
DWORD HashContent(const Cng& cng, BCRYPT_HASH_HANDLE hash, HANDLE file, ULONGLONG* size)
{
    BYTE* buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, kReadSize));
    if (!buffer)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD error = ERROR_SUCCESS;
    ULONGLONG at = 0;
    for (;;) {
        // By offset: from the first byte, wherever the file pointer stands.
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(file, buffer, kReadSize, &got, &where)) {
            error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                error = ERROR_SUCCESS;
            break;
        }
        if (got == 0)
            break;
        if (!BCRYPT_SUCCESS(cng.hash(hash, buffer, got, 0))) {
            error = ERROR_INVALID_DATA;
            break;
        }
        at += got;
    }
    HeapFree(GetProcessHeap(), 0, buffer);
    *size = at;
    return error;
}

} // namespace

DWORD HashFile(HANDLE file, ULONGLONG* size, BYTE digest[kSha256Size])
{
    *size = 0;
    Cng cng;
    if (!LookUp(&cng))
        return ERROR_PROC_NOT_FOUND;
    // Windows 7 has neither BCryptHash nor the pseudo-handles of the
    // algorithms: a provider and a hash object of their own, the object's
    // memory kept by CNG itself.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(cng.open(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return ERROR_NOT_SUPPORTED;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD error = ERROR_NOT_SUPPORTED;
    if (BCRYPT_SUCCESS(cng.create(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        error = HashContent(cng, hash, file, size);
        if (error == ERROR_SUCCESS && !BCRYPT_SUCCESS(cng.finish(hash, digest, kSha256Size, 0)))
            error = ERROR_INVALID_DATA;
        cng.destroy(hash);
    }
    cng.close(algorithm, 0);
    return error;
}
