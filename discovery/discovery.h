#pragma once
// The whole search for the plug-in folders of the installed image editors.

// Runs the five registry tree searches and then the three editor probes, in
// that order, and fills the CandidateList. `pathBuffer` is the caller's work
// buffer of kFolderTextSize characters; the probes leave their findings in it.
// On 64-bit Windows the machine's 64-bit registry view is searched too, right
// after the view this 32-bit program sees.
void DiscoverHostFolders(wchar_t* pathBuffer);
