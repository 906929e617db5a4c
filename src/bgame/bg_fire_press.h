#pragma once
// The attack-press test, the model-variant helpers over a player's weapon list, and the laser
// lookup.

#include <cstdint>

struct EntityState;
struct LaserDef;
struct PlayerState;

constexpr uint32_t BG_BUTTON_ATTACK = 0x1;
constexpr uint32_t BG_BUTTON_FIRE_BLOCKED = 1u << 20;
constexpr int32_t BG_EF_FIRE_BLOCKED = 1 << 25;

// True when a shot leaves now; time is the fire time still to run (ms), shotCount the shots of
// this press. The fourth argument is unused.
bool BG_CheckFirePress(const PlayerState* ps, const EntityState* es, uint32_t buttons, int32_t unused,
                       int32_t* time, int32_t* shotCount);
void BG_ResetRiotShieldVariants(PlayerState* ps);
void BG_SetPrimaryModelVariant(PlayerState* ps, bool on);
// The laser asset of that name, or the default laser when no zone has it.
const LaserDef* BG_FindLaserDef(const char* name);
