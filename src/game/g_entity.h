#pragma once
// Handing out and taking back entity records, and placing them.

#include "game/g_records.h"

constexpr int G_EVENT_REUSE_MSEC = 500;  // a freed record is reused only after this

GameEntity* G_Spawn();
void G_InitEntity(GameEntity* ent);
void G_ReleaseEntity(GameEntity* ent);
void G_SetEntityOrigin(GameEntity* ent, const float* origin);
void G_SetEntityAngles(GameEntity* ent, const float* angles);
// The entity as a script value, and a notify on it with the values already pushed.
void Scr_PushEntity(GameEntity* ent);
void Scr_NotifyEntity(GameEntity* ent, uint32_t stringValue, uint32_t argCount);
// The same by the notify's text; the string is held only for the notify.
void G_NotifyEntityByName(GameEntity* ent, const char* name, uint32_t argCount);
