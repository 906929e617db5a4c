#pragma once
// Sprites other systems place in the world for one frame (script HUD waypoints among them),
// drawn by the effects' sprite pass; the list starts empty every frame.

#include <cstdint>

struct Material;

constexpr int FX_MAX_WORLD_SPRITES = 50;

enum FxWorldSpriteMode {
  FX_SPRITE_WORLD_SIZE = 0,     // size in world units
  FX_SPRITE_CONSTANT_SCREEN = 3,  // size kept on screen
};

struct FxWorldSprite {
  const Material* material;
  float origin[3];
  float size;
  int mode;
  float color[4];
};

// False when the frame's list is full: the sprite is dropped.
bool FX_AddWorldSprite(int localClient, const Material* material, const float* origin, float size, int mode,
                       const float* color);
void FX_ClearWorldSprites(int localClient);
const FxWorldSprite* FX_GetWorldSprites(int localClient, int* count);
