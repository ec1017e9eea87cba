#pragma once
// Makes a written program file reproducible: clears the time stamps of the
// file header and of every resource directory, then sets the header checksum.
#include <string>
#include <vector>

// Returns false when the bytes are not a 32-bit program file; `why` says what.
bool ClearTimeStampsAndSetChecksum(std::vector<unsigned char>* image, std::wstring* why);
// The same on bytes held elsewhere (a view of the file itself).
bool ClearTimeStampsAndSetChecksum(unsigned char* data, size_t size, std::wstring* why);
// Whether the bytes are a 32-bit program file whose resources can be found.
bool IsProgramImage(const std::vector<unsigned char>& image, std::wstring* why);

// The file header's and every resource directory's time stamp, and where
// each stands in the file (for tests).
std::vector<unsigned long> TimeStampsOf(const std::vector<unsigned char>& image);
std::vector<size_t> TimeStampOffsetsOf(const std::vector<unsigned char>& image);
