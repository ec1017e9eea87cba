#pragma once
// One running copy of the installer at a time, by a named mutex. A copy that
// finds the mutex already there leaves. Every maker's installer is made from
// the same program, so the name holds the maker's folder name and the
// component key: another maker's installer, or another product's, runs
// beside this one. The default maker's installer keeps the name it has
// always had, one space, so that its earlier versions still count.

// Chooses the name from the maker's texts; call before TakeInstanceLock.
// Without it (and for the default maker) the name is one space.
void NameInstanceLock(const wchar_t* makerFolder, const wchar_t* componentKey);
// The name chosen.
const wchar_t* InstanceLockName();

// Creates the mutex. Returns false when another copy holds it (this copy
// then holds nothing).
bool TakeInstanceLock();

// Lets the mutex go, so that a copy this one starts (the elevated run for a
// folder that needs administrator rights) is not turned away; TakeInstanceLock
// takes it back afterwards.
void ReleaseInstanceLock();
