#pragma once
// Keeps the DLLs that the process loads by name from now on to the system
// folder, so that a DLL planted next to the installer (often the Downloads
// folder) or in the current folder is not picked up by a later load. It
// cannot reach the DLLs the program imports: those are resolved before the
// first line of the program runs. The installer therefore imports only DLLs
// that Windows loads from the system folder whatever lies beside the program
// (its KnownDLLs), which a test checks on the built program.

enum class DllSearch {
    SystemFolderOnly, // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) took effect
    NoCurrentFolder,  // older systems: only the current folder was taken out of the search
    Unchanged,        // neither call succeeded
};

DllSearch RestrictDllSearchPath();
