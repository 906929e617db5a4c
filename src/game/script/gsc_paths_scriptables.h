#pragma once
// Path links and path blockers that scripts restore and switch, scriptable owners, names and
// part states, and missile flags.

#include <cstdint>

void GScr_ConnectNodePair();
void GScr_SetPathBlockerActive(uint32_t entref, uint32_t);
void GScr_SetScriptableOwner(uint32_t entref, uint32_t);
void GScr_GetScriptableName(uint32_t entref, uint32_t);
void GScr_SetScriptablePartState(uint32_t entref, uint32_t);
void GScr_ClearMissileFlag100(uint32_t entref, uint32_t);
void GScr_SetMissileFlag100(uint32_t entref, uint32_t);
void GScr_SetMissileTrailDestroyed(uint32_t entref, uint32_t);
void GScr_SetMissileFlag2_400(uint32_t entref, uint32_t);
void GScr_SetMissileFlag2_400DefaultOn(uint32_t entref, uint32_t);
