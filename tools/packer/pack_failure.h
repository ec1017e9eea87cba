#pragma once
// The one way the packer stops: a failure that names the item (a file, a
// profile key) and the reason, printed as one line.
#include <string>

struct PackFailure {
    std::wstring item;
    std::wstring reason;
    std::wstring Line() const { return item + L": " + reason; }
};

[[noreturn]] inline void Fail(const std::wstring& item, const std::wstring& reason)
{
    throw PackFailure{item, reason};
}
