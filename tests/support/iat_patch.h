#pragma once
// Replaces one imported function in the running program's own import table,
// for the lifetime of the object. The program links its libraries statically,
// so their calls to system DLLs go through these entries too: a test or a
// benchmark can count or record the calls that the code under test makes.
#include <windows.h>

#include <cstring>

namespace tarn_test {

class IatPatch {
public:
    // dll: the imported DLL's file name ("gdi32.dll"), compared without case.
    IatPatch(const char* dll, const char* function, const void* replacement)
    {
        slot_ = FindSlot(dll, function);
        if (!slot_)
            return;
        original_ = reinterpret_cast<void*>(*slot_);
        Write(reinterpret_cast<ULONG_PTR>(replacement));
    }
    ~IatPatch()
    {
        if (slot_)
            Write(reinterpret_cast<ULONG_PTR>(original_));
    }
    IatPatch(const IatPatch&) = delete;
    IatPatch& operator=(const IatPatch&) = delete;

    bool installed() const { return slot_ != nullptr; }
    // The real function, for a replacement that passes the call on.
    template <typename F>
    F original() const
    {
        return reinterpret_cast<F>(original_);
    }

private:
    static ULONG_PTR* FindSlot(const char* dll, const char* function)
    {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!dir.VirtualAddress)
            return nullptr;
        for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name;
             ++desc) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name), dll) != 0)
                continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (desc->OriginalFirstThunk
                                                                          ? desc->OriginalFirstThunk
                                                                          : desc->FirstThunk));
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                    return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            }
        }
        return nullptr;
    }

    void Write(ULONG_PTR value)
    {
        DWORD old = 0;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
        *slot_ = value;
        VirtualProtect(slot_, sizeof *slot_, old, &old);
    }

    ULONG_PTR* slot_ = nullptr;
    void* original_ = nullptr;
};

} // namespace tarn_test
