// The frame's world sprites: kept in order up to the limit, later ones dropped, the list empty
// again when the next frame begins.

#include "fx/fx_world_sprites.h"

#include <gtest/gtest.h>

namespace {

TEST(FxWorldSpriteTest, TheFiftyFirstSpriteOfAFrameIsDroppedUntilTheListIsCleared) {
  FX_ClearWorldSprites(0);
  const float color[4] = {1, 1, 1, 1};
  for (int i = 0; i < FX_MAX_WORLD_SPRITES; i++) {
    const float origin[3] = {static_cast<float>(i), 0, 0};
    ASSERT_TRUE(FX_AddWorldSprite(0, nullptr, origin, 8.0f, FX_SPRITE_WORLD_SIZE, color)) << i;
  }
  const float last[3] = {99, 0, 0};
  EXPECT_FALSE(FX_AddWorldSprite(0, nullptr, last, 8.0f, FX_SPRITE_CONSTANT_SCREEN, color));
  int count = 0;
  const FxWorldSprite* sprites = FX_GetWorldSprites(0, &count);
  ASSERT_EQ(count, FX_MAX_WORLD_SPRITES);
  EXPECT_FLOAT_EQ(sprites[count - 1].origin[0], FX_MAX_WORLD_SPRITES - 1.0f) << "the earlier ones stay";
  FX_ClearWorldSprites(0);
  EXPECT_TRUE(FX_AddWorldSprite(0, nullptr, last, 8.0f, FX_SPRITE_WORLD_SIZE, color));
  FX_GetWorldSprites(0, &count);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(FX_AddWorldSprite(1, nullptr, last, 8.0f, FX_SPRITE_WORLD_SIZE, color)) << "no such local client";
}

}  // namespace
