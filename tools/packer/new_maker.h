#pragma once
// packer new <folder>: a maker folder to start from. The default maker's
// profile with every key explained, the installer's own pictures in art\, an
// empty files\ for the maker's plug-in, and a note (README.txt) on what goes
// where. The files come from the packer's own resources (packer.rc).
#include <functional>
#include <string>
#include <vector>

#include "tools/packer/pack_failure.h"

// Makes the folder and any missing level above it; the folder itself must not
// exist, or be empty: never writes over a maker's work. On a problem it leaves
// nothing of what it made. `report` receives what it made and what comes next.
std::vector<PackFailure> MakeMakerFolder(const std::wstring& folder,
                                         const std::function<void(const std::wstring&)>& report);
