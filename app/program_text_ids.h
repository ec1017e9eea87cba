#pragma once
// Ids of the installer's own texts in its string table (program_texts.rc).
// Plain numbers, because the resource compiler reads this file too.
//
// %1, %2 and %3 in a text stand for what TextBuilder::Compose inserts; texts
// read by wsprintfW say so beside their id.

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
#define IDS_USAGE 113
#define IDS_FILE_READ_ONLY 114
#define IDS_MAPPED_DRIVE 115          // %1 folder
#define IDS_PROMPT_NO_EDITOR 116      // over the folder list when it holds only the browse entry
#define IDS_INSTALLER_DAMAGED 117     // %1 item, %2 folder
#define IDS_INSTALLER_DAMAGED_LIST 118 // %1 folder

// Help texts of the buttons.
#define IDS_HELP_EXIT 120
#define IDS_HELP_BEGIN 121
#define IDS_HELP_FINISH 122

// The unattended run's log.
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

// What each exit code means, in the log and in messages.
#define IDS_EXIT_INSTALLED 144
#define IDS_EXIT_NO_TARGET_FOLDER 145
#define IDS_EXIT_PRESET_NOT_STORED 146
#define IDS_EXIT_FILE_NOT_WRITTEN 147
#define IDS_EXIT_ALREADY_RUNNING 148
#define IDS_EXIT_BAD_COMMAND_LINE 149
#define IDS_EXIT_UNKNOWN 150
#define IDS_EXIT_NO_BUILD 178

// The machine type of an editor, and which build goes into its folder.
#define IDS_MACHINE_X86 160
#define IDS_MACHINE_X64 161
#define IDS_MACHINE_ARM64 162
#define IDS_MACHINE_X86_SHORT 163
#define IDS_MACHINE_X64_SHORT 164
#define IDS_MACHINE_OTHER 165         // wsprintfW: the machine's number
#define IDS_STATUS_BUILD 166          // %1 the machine's short name
#define IDS_STATUS_NO_BUILD 167       // %1 the machine's short name
#define IDS_NO_BUILD 168              // %1 folder, %2 the editor's machine, %3 the machines carried
#define IDS_LIST_NEXT 169
#define IDS_LIST_LAST 170
#define IDS_EVIDENCE_PROGRAM 171      // %1 the program
#define IDS_EVIDENCE_VIEW64 172
#define IDS_EVIDENCE_VIEW32 173
#define IDS_EVIDENCE_PLACE 174        // %1 the program files folder
#define IDS_EVIDENCE_NATIVE 175
#define IDS_EVIDENCE_GIVEN 176
#define IDS_LOG_EDITOR 177            // %1 the machine and its evidence
#define IDS_LOG_NO_BUILD 179          // as IDS_NO_BUILD
#define IDS_LOG_CHOSEN_NONE_FITS 180  // %1 folder
#define IDS_MACHINE_OTHER_SHORT 181   // wsprintfW: the machine's number
