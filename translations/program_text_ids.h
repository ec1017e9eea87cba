#pragma once
// Ids of the installer's own texts in its string tables, one table per
// language (translations/<tag>.rc; en.rc is the reference). Plain numbers,
// because the resource compiler reads this file too.
//
// %1, %2 and %3 in a text stand for what TextBuilder::Compose inserts; texts
// read by wsprintfW say so beside their id. Every table holds every id but
// the log's (IDS_LOG_...), with the same markers as the English one.

// What each table says about itself: the language it is written in, as
// Windows names languages ("de", "pt-BR", "zh-Hans"), which is what the
// installer matches the user's language against, and the faces its texts are
// drawn in on the window, separated by ';': the first one the system has is
// taken, and where it has none, the system's choice for the language's script.
#define IDS_LANGUAGE_TAG 80
#define IDS_FONT_FACES 81

// The window run's messages.
#define IDS_SYSTEM_ERROR 100          // %1: the error code
#define IDS_FILE_NOT_INSTALLED 101    // %1 item, %2 folder, %3 the system's reason
#define IDS_PLUGIN_IN_USE 102
#define IDS_CHOOSE_ANOTHER_FOLDER 103
#define IDS_FOLDER_FAILED 104         // %1 folder, %2 reason
#define IDS_PRESET_FAILED 105         // %1 item, %2 registry key, %3 reason
#define IDS_FILES_INSTALLED 106
#define IDS_RIGHTS_NEEDED 107         // %1 folder
#define IDS_ELEVATED_TIMEOUT 108      // %1 folder
#define IDS_ELEVATED_NOT_STARTED 109  // %1 folder, %2 reason
#define IDS_ELEVATED_FAILED 110       // %1 folder, %2 exit code, %3 its meaning
#define IDS_ELEVATED_LOG 111          // %1 the log file
#define IDS_BAD_ARGUMENT 112          // %1 the argument, %2 the usage
#define IDS_USAGE 113                 // %1 the language chosen
#define IDS_FILE_READ_ONLY 114
#define IDS_MAPPED_DRIVE 115          // %1 folder
#define IDS_PROMPT_NO_EDITOR 116      // over the folder list when it holds only the browse entry
#define IDS_INSTALLER_DAMAGED 117     // %1 item, %2 folder
#define IDS_INSTALLER_DAMAGED_LIST 118 // %1 folder
#define IDS_BROWSE_ENTRY 119          // the folder list's last entry, which opens the folder browser

// Help texts of the buttons.
#define IDS_HELP_EXIT 120
#define IDS_HELP_BEGIN 121
#define IDS_HELP_FINISH 122

// What screen readers say: the buttons' names (their words are part of their
// pictures) and the default actions of the controls.
#define IDS_NAME_INSTALL 123
#define IDS_NAME_CANCEL 124
#define IDS_NAME_FINISH 125
#define IDS_NAME_REMOVE 126          // the uninstaller's begin button
#define IDS_ACTION_PRESS 161
#define IDS_ACTION_CHECK 162
#define IDS_ACTION_UNCHECK 163
#define IDS_ACTION_JUMP 164
#define IDS_ACTION_OPEN 165
#define IDS_ACTION_CLOSE 166

// The unattended run's log: English only, in every installer, because
// administrators and support read it. Every id of the log is named IDS_LOG_:
// the other languages' tables leave them out (a block holds them as empty
// texts), and LogText reads them from the English table.
#define IDS_LOG_START 128             // wsprintfW: year, month, day, hour, minute, second
#define IDS_LOG_EXIT 129              // wsprintfW: the exit code
#define IDS_LOG_BAD_ARGUMENT 130      // %1 the argument
#define IDS_LOG_USAGE_SILENT 131
#define IDS_LOG_ANOTHER_COPY 132
#define IDS_LOG_NO_FOLDER 133
#define IDS_LOG_CHOSEN_GIVEN 134      // %1 folder
#define IDS_LOG_CHOSEN_FOUND 135      // %1 folder
#define IDS_LOG_FOLDER_FAILED 136     // %1 folder
#define IDS_LOG_FOUND 137             // %1 folder, %2 its editor's machine and the evidence
#define IDS_LOG_WRITTEN 138           // %1 file, %2 where
#define IDS_LOG_STORED 139            // %1 preset, %2 where
#define IDS_LOG_FILE_FAILED 140       // %1 file, %2 where
#define IDS_LOG_PRESET_FAILED 141     // %1 preset, %2 where
#define IDS_LOG_ITS_PLACE 142
#define IDS_LOG_SYSTEM_ERROR 143      // wsprintfW: the error code
#define IDS_LOG_DAMAGED 151           // %1 file, %2 where

// Installing over a newer version, and keeping the install record.
#define IDS_NEWER_INSTALLED 212       // %1 file, %2 its version, %3 the carried version
#define IDS_RECORD_FAILED 213         // %1 what (registry key or uninstaller), %2 reason
#define IDS_LOG_KEPT_NEWER 152        // %1 file, %2 its version, %3 the carried version
#define IDS_LOG_REPLACED_NEWER 153    // %1 file, %2 its version, %3 the carried version
#define IDS_LOG_RECORD_FAILED 154     // %1 what

// What each exit code means, in the log and in messages.
#define IDS_EXIT_INSTALLED 144
#define IDS_EXIT_NO_TARGET_FOLDER 145
#define IDS_EXIT_PRESET_NOT_STORED 146
#define IDS_EXIT_FILE_NOT_WRITTEN 147
#define IDS_EXIT_ALREADY_RUNNING 148
#define IDS_EXIT_BAD_COMMAND_LINE 149
#define IDS_EXIT_UNKNOWN 150
#define IDS_EXIT_NEWER_VERSION 155
#define IDS_EXIT_REMOVED 156
#define IDS_EXIT_REMOVAL_CANCELLED 157
#define IDS_EXIT_NOT_ALL_REMOVED 158
#define IDS_EXIT_NOT_INSTALLED 159
#define IDS_EXIT_DAMAGED_RECORD 160

// The uninstaller: its window, its usage and its log.
#define IDS_UNINSTALL_USAGE 170
#define IDS_UNINSTALL_TITLE 171       // %1 product
#define IDS_UNINSTALL_PROMPT 172      // %1 product
#define IDS_UNINSTALL_PRESETS1 173
#define IDS_UNINSTALL_PRESETS2 174
#define IDS_UNINSTALL_PRESETS3 175
#define IDS_UNINSTALL_DONE1 176
#define IDS_UNINSTALL_DONE2 177
#define IDS_UNINSTALL_DONE3 178
#define IDS_UNINSTALL_PARTIAL1 179
#define IDS_UNINSTALL_PARTIAL2 180
#define IDS_UNINSTALL_PARTIAL3 181
#define IDS_UNINSTALL_KEPT 182
#define IDS_UNINSTALL_NOTHING 183     // %1 product, %2 registry key
#define IDS_HELP_REMOVE 184
#define IDS_LOG_REMOVAL_START 185     // wsprintfW: year, month, day, hour, minute, second
#define IDS_LOG_PRODUCT 186           // %1 product, %2 version, %3 registry key
#define IDS_LOG_REMOVED 187           // %1 file
#define IDS_LOG_ALREADY_GONE 188      // %1 file
#define IDS_LOG_FOLDER_REMOVED 189    // %1 folder
#define IDS_LOG_FOLDER_GONE 190       // %1 folder
#define IDS_LOG_KEPT_CHANGED 191      // %1 file
#define IDS_LOG_KEPT_IN_USE 192       // %1 file, %2 programs
#define IDS_LOG_KEPT_IN_USE_UNNAMED 193 // %1 file
#define IDS_LOG_NOT_REMOVED 194       // %1 file
#define IDS_LOG_FOLDER_KEPT 195       // %1 folder
#define IDS_LOG_FOLDER_NOT_REMOVED 196 // %1 folder
#define IDS_LOG_DAMAGED_RECORD 197    // %1 registry key, %2 value or key, %3 what is wrong
#define IDS_DAMAGE_NO_RECORD 198
#define IDS_DAMAGE_FORMAT 199
#define IDS_DAMAGE_FOLDER 200
#define IDS_DAMAGE_CREATED 201
#define IDS_DAMAGE_FILE_NAME 202
#define IDS_DAMAGE_FILE_VALUE 203
#define IDS_LOG_PRESETS_STAY 204      // %1 registry key
#define IDS_LOG_ENTRY_REMOVED 205     // %1 registry key
#define IDS_LOG_ENTRY_KEPT 206        // %1 registry key
#define IDS_LOG_ENTRY_FAILED 207      // %1 registry key
#define IDS_LOG_NOT_INSTALLED 208     // %1 product, %2 registry key
#define IDS_LOG_SELF_BY_COPY 209      // %1 uninstaller
#define IDS_LOG_SELF_AT_RESTART 210   // %1 uninstaller
#define IDS_LOG_SELF_FAILED 211       // %1 uninstaller

#define IDS_EXIT_NO_BUILD 248

// The machine type of an editor, and which build goes into its folder.
#define IDS_MACHINE_X86 230
#define IDS_MACHINE_X64 231
#define IDS_MACHINE_ARM64 232
#define IDS_MACHINE_X86_SHORT 233
#define IDS_MACHINE_X64_SHORT 234
#define IDS_MACHINE_OTHER 235         // wsprintfW: the machine's number
#define IDS_STATUS_BUILD 236          // %1 the machine's short name
#define IDS_STATUS_NO_BUILD 237       // %1 the machine's short name
#define IDS_NO_BUILD 238              // %1 folder, %2 the editor's machine, %3 the machines carried
#define IDS_LIST_NEXT 239
#define IDS_LIST_LAST 240
#define IDS_LOG_EVIDENCE_PROGRAM 241      // %1 the program
#define IDS_LOG_EVIDENCE_VIEW64 242
#define IDS_LOG_EVIDENCE_VIEW32 243
#define IDS_LOG_EVIDENCE_PLACE 244        // %1 the program files folder
#define IDS_LOG_EVIDENCE_NATIVE 245
#define IDS_LOG_EVIDENCE_GIVEN 246
#define IDS_LOG_EDITOR 247            // %1 the machine and its evidence
#define IDS_LOG_NO_BUILD 249          // as IDS_NO_BUILD
#define IDS_LOG_CHOSEN_NONE_FITS 250  // %1 folder
#define IDS_MACHINE_OTHER_SHORT 251   // wsprintfW: the machine's number

// What stays after a removal, as the uninstaller's window tells it in the
// chosen language (its log says the same in English).
#define IDS_REMOVAL_KEPT_CHANGED 256        // %1 file
#define IDS_REMOVAL_KEPT_IN_USE 257         // %1 file, %2 programs
#define IDS_REMOVAL_KEPT_IN_USE_UNNAMED 258 // %1 file
#define IDS_REMOVAL_NOT_REMOVED 259         // %1 file, %2 the system's reason
#define IDS_REMOVAL_FOLDER_KEPT 260         // %1 folder
#define IDS_REMOVAL_FOLDER_NOT_REMOVED 261  // %1 folder, %2 the system's reason
#define IDS_REMOVAL_DAMAGED 262             // %1 registry key, %2 value or key, %3 what is wrong
#define IDS_REMOVAL_PRESETS_STAY 263        // %1 registry key
#define IDS_REMOVAL_ENTRY_KEPT 264          // %1 registry key

// English only, and alone in the one English block that stays a plain table
// (ids 272 to 287): it is shown when the packed tables, every other text
// among them, cannot be read.
#define IDS_TEXTS_DAMAGED 272
