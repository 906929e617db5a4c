#pragma once
// End-on registrations as the object store keeps them: the notify table names, per object and
// notify string, the registration objects that listen; the end-on table names, per owner
// thread, each registration with the object it listens to. The thread machinery that fires
// them is built on these.

#include <cstdint>

// Registers a new end-on of the thread for (object, notify string).
void Scr_RegisterEndOn(uint32_t object, uint32_t thread, uint32_t stringValue);
// Registers for the second thread every end-on the first has.
void Scr_CopyEndons(uint32_t fromThread, uint32_t toThread);
// Removes every end-on the thread owns, killing the registration objects.
void Scr_RemoveEndonsOfThread(uint32_t thread);
// Takes a registration (an end-on or a waiting thread, notify-waiting on its string) out of the
// notify table's lists of the object, dropping lists that become empty, and drops its string.
void Scr_UnlinkNotifyRegistration(uint32_t reg, uint32_t object);
// Removes end-on table [owner][reg], and the owner's entry when it becomes empty.
void Scr_RemoveEndonEntry(uint32_t owner, uint32_t reg);
