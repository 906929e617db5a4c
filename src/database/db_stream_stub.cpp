/*
 * Answers the streaming interface with fixed results and keeps no state, so callers can make their
 * calls in the usual order. The lock and exclusive calls hold nobody off, and
 * DB_StreamHoldsExclusive stays false even between a begin and its end. A loop that goes on while
 * DB_StreamHasPendingStep is true, as the one in DB_Thread does, goes round once per wake-up.
 */
#include "database/db_stream.h"

// Not built yet: no streaming; copies are left to the caller (1), nothing is registered.
void DB_StreamBeginMapLoad() {}
bool DB_StreamImageHasLevel(const void*, int) { return false; }
void DB_StreamSetImageResident(uint32_t) {}
void DB_StreamInit() {}
void DB_StreamStep() {}
bool DB_StreamHasPendingStep() { return false; }
void DB_StreamBeginExclusive() {}
void DB_StreamEndExclusive() {}
bool DB_StreamHoldsExclusive() { return false; }
void DB_StreamUpdateWanted(bool) {}
void DB_StreamLoadWantedParts() {}
void DB_StreamLock() {}
void DB_StreamUnlock() {}
void DB_StreamRequestFullUpdate() {}
void DB_StreamUpdatePrioritiesNow() {}
void DB_CollectPackedLoadedSounds() {}
void DB_ReadPackedLoadedSounds(int) {}
int DB_StreamCopyModel(void*, void*, int) { return 1; }
int DB_StreamCopyMaterial(void*, void*, int) { return 1; }
int DB_StreamCopyImage(void*, void*, int) { return 1; }
void DB_StreamRegisterModel(void*, bool) {}
void DB_StreamRegisterMaterial(void*, bool) {}
void DB_StreamRegisterImage(void*, bool) {}
void DB_StreamUnregisterModel(void*) {}
void DB_StreamEvictImage(void*) {}
void DB_StreamReleaseMaterial(void*) {}
void DB_StreamReleaseImage(void*) {}
void DB_StreamReleaseModel(void*) {}
