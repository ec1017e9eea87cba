#pragma once
// One running copy of the installer at a time, by a named mutex whose name is
// one space. A copy that finds the mutex already there leaves.

// Creates the mutex. Returns false when another copy holds it (this copy
// then holds nothing).
bool TakeInstanceLock();

// Lets the mutex go, so that a copy this one starts (the elevated run for a
// folder that needs administrator rights) is not turned away; TakeInstanceLock
// takes it back afterwards.
void ReleaseInstanceLock();
