#pragma once
// Entities that the clients attach to other entities on their own: the follow commands sent
// to every client, kept for the clients that connect later.

#include <cstdint>

struct GameEntity;

constexpr uint32_t G_FOLLOW_STANCE = 0x1;
constexpr uint32_t G_FOLLOW_RANDOM_OFFSET = 0x2;
constexpr uint32_t G_FOLLOW_BONE = 0x4;
constexpr uint32_t G_FOLLOW_FIXED_OFFSET = 0x8;
constexpr uint8_t G_FOLLOW_NO_BONE = 254;

// Not built yet: the clients' entity links.
void G_ClientFollowEntity(GameEntity* mover, GameEntity* target, uint32_t options, const float* offset, uint8_t bone);
void G_ClientUnfollowEntity(GameEntity* mover);
