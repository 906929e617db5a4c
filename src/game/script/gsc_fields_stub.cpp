#include "game/script/gsc_fields.h"

// Not built yet: no class has game fields, so nothing is read or taken.
void Scr_GetEntityClassField(uint32_t, uint32_t, int) {}
int Scr_SetGameObjectField(uint32_t, uint32_t, int) { return 0; }
