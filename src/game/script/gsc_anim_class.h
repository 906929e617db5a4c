#pragma once
// Agents, and for the queries players, animated by an animation class instead of the player
// animation script: scripts switch an entity into the mode, choose its class and play a state
// and alias; every level frame advances them and tells scripts when a state's animation ends.

#include <cstdint>

struct GameEntity;

constexpr float G_ANIM_CLASS_FINISH_SECONDS = 0.05f;  // "anim_will_finish" below this remaining time

// The class of that name stored in the animation word and the entity's tree and model made
// for it; false when no class has the name.
bool G_SetAnimClass(GameEntity* ent, const char* name);
// Whether the entity runs in animation-class mode.
bool G_IsAnimClassMode(const GameEntity* ent);
void G_UpdateAnimClassEntities();
// Level start: no entity starts in the mode.
void G_ClearAnimClassModes();

void GScr_SetAnimClassMode(uint32_t entref, uint32_t);
void GScr_SetAnimClass(uint32_t entref, uint32_t);
void GScr_SetAnimState(uint32_t entref, uint32_t);
void GScr_GetAnimStateAnim(uint32_t entref, uint32_t);
void GScr_GetAnimStateAliasName(uint32_t entref, uint32_t);
void GScr_GetAnimStateAliasName2(uint32_t entref, uint32_t);
void GScr_GetAnimStateAliasCount(uint32_t entref, uint32_t);
void GScr_HasAnimState(uint32_t entref, uint32_t);
