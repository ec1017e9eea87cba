#pragma once
// Resource names for carried files: the name under which a file travels is
// found by search, and accepted only when the installer's own conversion
// (PayloadFileName) turns it back into exactly the file's name.
#include <string>

// The resource name for `fileName`, or an empty text with `why` filled when
// there is none.
std::wstring ResourceNameFor(const std::wstring& fileName, std::wstring* why);

// What the installer makes of a resource name.
std::wstring InstalledFileName(const std::wstring& resourceName);
