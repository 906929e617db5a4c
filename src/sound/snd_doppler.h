#pragma once
// The global doppler preset: set by the game's scripts on the server thread, read by the
// mixer on the main thread (one pointer, published atomically).

struct DopplerPreset;

// The preset asset of the name, null for none (no default asset is made).
const DopplerPreset* SND_FindDopplerPreset(const char* name);
// Null, "" or "none" in any case clears the preset; another name that no asset has clears it too.
void SND_SetDopplerPreset(const char* name);
const DopplerPreset* SND_GetDopplerPreset();
