#pragma once
// Riot shields: how much of an explosion a raised shield stops, where a player's or a planted
// shield sits, and the missiles stuck in a shield following it between hand, back and ground.

#include <cstdint>

#include "core/math/math_types.h"
#include "game/g_records.h"

constexpr int G_RIOT_SHIELD_SLOTS = 2;  // 0 held in the left hand, 1 stowed on the back
// Status bit of the player state while a shield is up and guards against explosions.
constexpr uint32_t G_STATUS_RIOT_SHIELD_UP = 0x100;
// Bit of the first type-specific entity-state byte that marks a script mover as a planted shield.
constexpr uint32_t G_DEPLOYED_SHIELD_BIT = 0x1;

float G_GetRiotShieldBlockFraction(GameEntity* ent, const float* point);
float G_GetRiotShieldFacingDot(GameEntity* ent, const float* point);
bool G_GetNearestRiotShieldTransform(GameEntity* ent, const float* point, Mat43 out);
bool G_GetFacingRiotShieldTransform(GameEntity* ent, const float* direction, Mat43 out);
void G_GetRiotShieldNormal(GameEntity* ent, const float* point, float* out);
// The fraction of ent seen from point: players and agents as a standing figure from origin up
// to their eye (height 0) or the given height, anything else by its box (a script model's by
// its model's bounds). A range above -0.05 is checked; the cone and cover pass through.
float G_GetDamageVisibility(GameEntity* ent, const float* origin, GameEntity* ignore, const float* point, float range,
                            float coneCos, const float* coneDir, float height, bool midpoint, uint32_t contents,
                            uint32_t cover);

// Where a planted shield's item stands from its shield entity: behind along its facing, and up.
constexpr float G_PLANTED_SHIELD_BACK = 9.0f;
constexpr float G_PLANTED_SHIELD_UP = 15.0f;
constexpr uint32_t G_DVAR_PLANTED_SHIELD_HEALTH = 0x5580051A;

bool G_IsDeployedRiotShield(const GameEntity* ent);
// Plants the player's current weapon as an item at the target, which becomes the planted shield
// (its missiles follow from the hand); null, the target untouched, when no item can be made.
GameEntity* G_DropRiotShieldAtEntity(GameEntity* player, GameEntity* target);
uint32_t G_GetRiotShieldTag(int slot);
bool G_IsRiotShieldTag(uint32_t tag);
void G_MoveShieldMissilesToHand(GameEntity* destination, GameEntity* source);
void G_MoveHandMissilesToShield(GameEntity* source, GameEntity* destination);
// A player's or agent's shields: the held and the stowed weapon values, null for any other.
uint32_t* G_GetRiotShieldState(const GameEntity* ent);
void G_ClearRiotShieldStates();
// The shields the entity holds and stows now (heldName, when given, as the script names the held
// one: "none" or a weapon), their missiles retagged and their models swapped at their tags.
void G_UpdateShieldModels(GameEntity* ent, const char* heldName);
// The shield states are the held and the stowed weapon values; only their low bytes count.
void G_RetagShieldMissiles(GameEntity* ent, const uint32_t* newState, const uint32_t* oldState);
