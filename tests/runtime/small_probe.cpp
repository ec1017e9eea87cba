// Built like the installer (the small runtime, its entry point and flags):
// writes to its standard output what the entry handed over, as UTF-8, one
// line: "constructors=<n> heap=<n> tail=[<command tail>]", and ends with
// 40 + the number of static constructors that ran.
#include <windows.h>

#include <new>

namespace {

int constructorsRun = 0;

struct CountsItsConstruction {
    CountsItsConstruction() { ++constructorsRun; }
};
CountsItsConstruction first;
CountsItsConstruction second;

void Write(const wchar_t* text)
{
    char bytes[2048];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    if (length > 1)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(length - 1), &written, nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR tail, int)
{
    // A block from new (std::nothrow) is a block of the process heap.
    char* block = new (std::nothrow) char[100];
    const SIZE_T heapSize = block ? HeapSize(GetProcessHeap(), 0, block) : 0;
    delete[] block;

    wchar_t line[64];
    wsprintfW(line, L"constructors=%d heap=%d tail=[", constructorsRun, static_cast<int>(heapSize));
    Write(line);
    Write(tail);
    Write(L"]");
    return 40 + constructorsRun;
}
