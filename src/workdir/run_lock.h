// The mark and the lock a launcher puts on its working folder the moment it has made it.
//
// A run that is killed (ended from the task manager, a power cut) never removes its folder,
// which holds partial files under their final names. Marked from the start and locked for the
// launcher's whole life, such a folder tells a later start two things: it is a working folder
// of ours (the marker file, workdir/naming.h), and its launcher is gone (the lock can be taken).
// leftovers.h collects it then, once nothing in it is held either.
#pragma once

#include <string>

// Creates the marker file in folder (this run's new working folder, with or without a trailing
// backslash) and holds the lock on it until UnlockWorkFolder or the end of the process. False
// when the marker cannot be made; the run may go on, its folder is then only unmarked.
bool MarkAndLockWorkFolder(const std::string& folder);

// Gives up the lock when folder is the locked one, so that its removal can delete the marker
// (Windows refuses to delete a file that is open without sharing delete). RemoveWorkFolder
// calls it first.
void UnlockWorkFolder(const std::string& folder);

// True when the marker file in folder (an existing plain file) can be locked by this process:
// the launcher that made the folder has ended. The lock is given back at once.
bool IsWorkFolderLockFree(const std::string& folder);
