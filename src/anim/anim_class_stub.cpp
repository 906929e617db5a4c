/*
 * Serves animation classes from a table that only the test setter below fills.
 */
#include "anim/anim_class.h"

// Not built yet: no animation scripts are loaded.
static struct {
  const AnimClass* classes[ANIM_CLASS_COUNT];
} s_animClass;

static const AnimClass s_emptyClass = {0, nullptr};

const AnimClass* BG_GetAnimClassByIndex(int index) {
  // A bad or unset index gets the shared empty class, never null.
  if (index < 0 || index >= ANIM_CLASS_COUNT || !s_animClass.classes[index]) return &s_emptyClass;
  return s_animClass.classes[index];
}

void BG_SetAnimClassForTest(int index, const AnimClass* animClass) {
  if (index >= 0 && index < ANIM_CLASS_COUNT) s_animClass.classes[index] = animClass;
}
