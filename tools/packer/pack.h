#pragma once
// Packs a maker folder into an installer: checks everything first, then
// writes a copy of the stub whose resources carry the maker's texts, their
// look, version information, files and pictures. Nothing is written when a
// check fails.
//
// A maker folder holds:
//   profile.ini   the texts, their colours and version information (see maker/default)
//   files/        every file to carry; the sub-folders x86/, x64/ and arm64/
//                 hold the builds for those machine types (carried_builds.h)
//   art/          optional replacement pictures: background, install, cancel,
//                 finish, remove (the uninstaller's button), checkbox (each
//                 .bmp or .png), installer.ico
//   art/2x/       optional: those pictures at exactly twice their size
//                 (.bmp or .png), drawn from at 200 % display scaling and above
#include <functional>
#include <string>
#include <vector>

#include "tools/packer/pack_failure.h"

// Resource ids of the pictures a maker may replace.
constexpr int kBackgroundBitmapId = 222;
constexpr int kCancelBitmapId = 203;
constexpr int kInstallBitmapId = 219;
constexpr int kFinishBitmapId = 220;
// The uninstaller's begin button, in the begin button's place.
constexpr int kRemoveBitmapId = 221;
constexpr int kCheckBoxBitmapId = 128;
constexpr wchar_t kIconGroupName[] = L"MAINICON";

// Every problem found, in the order found; none when the installer was
// written. `report` receives one line per carried file once it is written.
std::vector<PackFailure> PackInstaller(const std::wstring& stub, const std::wstring& makerFolder,
                                       const std::wstring& output,
                                       const std::function<void(const std::wstring&)>& report);
