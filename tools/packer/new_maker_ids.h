#pragma once
// Resource ids of what packer new writes into a new maker folder (packer.rc).
// Plain numbers, because the resource compiler reads this file too.
#define IDR_NEW_PROFILE 101
#define IDR_NEW_NOTE 102
#define IDR_NEW_BACKGROUND 110
#define IDR_NEW_INSTALL 111
#define IDR_NEW_CANCEL 112
#define IDR_NEW_FINISH 113
#define IDR_NEW_CHECKBOX 114
#define IDR_NEW_ICON 115
#define IDR_NEW_REMOVE 116
