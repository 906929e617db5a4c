/*
 * Collects sprites per local client in a fixed array, which is filled by adding, read as a pointer
 * with a count, and emptied by resetting that count.
 */
#include "fx/fx_world_sprites.h"

#include <cstring>

namespace {

constexpr int FX_SPRITE_LOCAL_CLIENTS = 1;

// Only the first count entries of a client's row are current; clearing leaves old sprites behind
// them to be overwritten.
struct FxWorldSpriteGlobals {
  FxWorldSprite sprites[FX_SPRITE_LOCAL_CLIENTS][FX_MAX_WORLD_SPRITES];
  int count[FX_SPRITE_LOCAL_CLIENTS];
};
FxWorldSpriteGlobals s_fxSprites;

bool FX_IsSpriteClient(int localClient) { return localClient >= 0 && localClient < FX_SPRITE_LOCAL_CLIENTS; }

}  // namespace

bool FX_AddWorldSprite(int localClient, const Material* material, const float* origin, float size, int mode,
                       const float* color) {
  if (!FX_IsSpriteClient(localClient) || s_fxSprites.count[localClient] >= FX_MAX_WORLD_SPRITES) return false;
  // The count is also the next free slot: at 49 the last one is filled, and the next call is
  // refused.
  FxWorldSprite& s = s_fxSprites.sprites[localClient][s_fxSprites.count[localClient]++];
  s.material = material;
  std::memcpy(s.origin, origin, sizeof(s.origin));
  s.size = size;
  s.mode = mode;
  std::memcpy(s.color, color, sizeof(s.color));
  return true;
}

void FX_ClearWorldSprites(int localClient) {
  if (FX_IsSpriteClient(localClient)) s_fxSprites.count[localClient] = 0;
}

const FxWorldSprite* FX_GetWorldSprites(int localClient, int* count) {
  *count = FX_IsSpriteClient(localClient) ? s_fxSprites.count[localClient] : 0;
  return FX_IsSpriteClient(localClient) ? s_fxSprites.sprites[localClient] : nullptr;
}
