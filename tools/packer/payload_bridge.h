#pragma once
// Wide forms of the payload library's name conversion and preset check,
// until the library itself provides them.
#include "payload/payload.h"

wchar_t* PayloadFileName(wchar_t* name);
bool FindPresetKind(const wchar_t* fileName, PresetKind* kind);
bool IsWholePresetData(PresetKind kind, unsigned long size);
