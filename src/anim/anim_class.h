#pragma once
// Animation classes: the per-class animation lists that animation words index.

#include <cstdint>

constexpr int ANIM_CLASS_COUNT = 16;

struct AnimClass {
  uint32_t animCount;               // 0: the class has no animations
  const uint32_t* variantCounts;    // one per animation
};

// Not built yet: the class of an index 0..15; every class has no animations.
const AnimClass* BG_GetAnimClassByIndex(int index);
// Not built yet: stands in for the animation scripts so that animation words can be coded
// with real classes; a null class is a class without animations.
void BG_SetAnimClassForTest(int index, const AnimClass* animClass);
