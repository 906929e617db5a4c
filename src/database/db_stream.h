#pragma once
// Image and sound streaming and streaming priorities as the registry and the database thread
// drive them.

#include <cstdint>

// Not built yet: before a map's zones load: every priority to "no demand", preload mode on.
void DB_StreamBeginMapLoad();
// Not built yet: whether an image has data of its own for a streaming level (0-3).
bool DB_StreamImageHasLevel(const void* image, int level);
// Not built yet: the streaming code's bit for an image that is resident whole.
void DB_StreamSetImageResident(uint32_t imageIndex);
// Not built yet: sets up the streaming state.
void DB_StreamInit();
// Not built yet: one step of image streaming on the database thread.
void DB_StreamStep();
// Not built yet: whether another streaming round is wanted at once.
bool DB_StreamHasPendingStep();
// Not built yet: takes the streaming exclusive section.
void DB_StreamBeginExclusive();
// Not built yet: gives the streaming exclusive section back.
void DB_StreamEndExclusive();
// Not built yet: whether the calling thread holds the exclusive section.
bool DB_StreamHoldsExclusive();
// Not built yet: recomputes the wanted image parts.
void DB_StreamUpdateWanted(bool transientOnly);
// Not built yet: loads the wanted image parts.
void DB_StreamLoadWantedParts();
// Not built yet: takes the streaming lock.
void DB_StreamLock();
// Not built yet: releases the streaming lock.
void DB_StreamUnlock();
// Not built yet: asks for a full priority update.
void DB_StreamRequestFullUpdate();
// Not built yet: updates streaming priorities now.
void DB_StreamUpdatePrioritiesNow();
// Not built yet: collects the packed loaded sounds of the zone just read.
void DB_CollectPackedLoadedSounds();
// Not built yet: reads the packed loaded sounds.
void DB_ReadPackedLoadedSounds(int flag);
// Not built yet: streaming's hooks on material, image and model headers.
int DB_StreamCopyModel(void* source, void* destination, int mode);
int DB_StreamCopyMaterial(void* source, void* destination, int mode);
int DB_StreamCopyImage(void* source, void* destination, int mode);
void DB_StreamRegisterModel(void* header, bool isNew);
void DB_StreamRegisterMaterial(void* header, bool isNew);
void DB_StreamRegisterImage(void* header, bool isNew);
void DB_StreamUnregisterModel(void* header);
void DB_StreamEvictImage(void* header);
void DB_StreamReleaseMaterial(void* header);
void DB_StreamReleaseImage(void* header);
void DB_StreamReleaseModel(void* header);
