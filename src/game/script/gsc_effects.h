#pragma once
// Effect events, earthquakes, radius damage and the glass builtins.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

// The game's earthquake switch (bool, on by default): off, scripts start no earthquake.
constexpr uint32_t G_DVAR_EARTHQUAKES = 0xE85CAB83;

// An event entity's own fields: its parameter, its flag byte, and three 32-bit slots
// (typeData[0..2]) that hold a float or an int as the event needs.
inline uint32_t& G_EventParm(EntityState* es) { return es->esMember9; }
inline uint8_t& G_EventFlagByte(EntityState* es) { return es->esMember6; }
float G_EventSlotFloat(const EntityState* es, int slot);

// The angles of a unit forward (and up) direction; angles kept without a forward. False
// (after the script error) for a zero direction or an up along forward.
bool G_EffectDirectionAngles(const float* forward, const float* up, float* angles);
// An EV_PLAY_FX event entity at the origin for an effect index 1..511; its angles from the
// forward (and up) direction, (270, 0, 0) without one. Null after the script error; the event
// client mask is left as the spawn made it.
GameEntity* G_SpawnPlayFxEvent(int effect, const float* origin, const float* forward, const float* up);
// Radius damage from the arguments, with the inflictor (or none): the EV_RADIUSDAMAGE event
// entity, null after the script error.
GameEntity* GScr_RadiusDamage(GameEntity* inflictor);

// The effect event of the arguments (effect, origin [, forward] [, up]); null after the
// script error.
GameEntity* GScr_PlayFxFromArgs();
void GScr_PlayFX();
void GScr_Earthquake();
void GScr_RadiusDamageFunction();
void GScr_RadiusDamageMethod(uint32_t entref, uint32_t);
void GScr_SetRadiusDamageParam();
void GScr_GetGlass();
void GScr_GetGlassArray();
void GScr_GetGlassOrigin();
void GScr_IsGlassDestroyed();
void GScr_DestroyGlass();
void GScr_DeleteGlass();
void GScr_GlassRadiusDamage();
