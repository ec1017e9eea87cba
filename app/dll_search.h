#pragma once
// Keeps the DLLs that the process loads by name from now on to the system
// folder, so that a DLL planted next to the installer (often the Downloads
// folder) or in the current folder is never picked up.

enum class DllSearch {
    SystemFolderOnly, // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) took effect
    NoCurrentFolder,  // older systems: only the current folder was taken out of the search
    Unchanged,        // neither call succeeded
};

DllSearch RestrictDllSearchPath();
