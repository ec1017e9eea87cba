#pragma once
// The whole search for the plug-in folders of the installed image editors.

// Runs the five registry tree searches and then the three editor probes, in
// that order, and fills the CandidateList. `pathBuffer` is the caller's work
// buffer of kFolderTextSize characters; the probes leave their findings in it.
void DiscoverHostFolders(char* pathBuffer);
