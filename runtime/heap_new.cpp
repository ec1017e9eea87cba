// The allocation functions of the installer over the process heap. The C++
// library's own nothrow new catches an exception from the throwing one, and
// with it would come the unwinder, the exception and thread support and the
// demangler of its terminate handler: about four times the installer's own
// code. The installer only ever allocates with new (std::nothrow) and checks
// for null, so this is all it needs.
#include <windows.h>

#include <cstddef>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void operator delete(void* block) noexcept
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

void operator delete[](void* block) noexcept
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

void operator delete(void* block, std::size_t) noexcept
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

// Reached only through a call to a pure virtual function of a class under
// construction or destruction, a programming error: end at once, without the
// C++ library's terminate handler (which would bring its demangler along).
extern "C" void __cxa_pure_virtual()
{
    FatalAppExitW(0, L"Internal error: pure virtual function called.");
}

// The tag of new (std::nothrow). The C++ library defines it in the same
// object file as its new-handler, whose unwind table alone would add a
// section to the installer.
const std::nothrow_t std::nothrow{};
