/*
 * Supplies a root translation for a leaf animation from a small table keyed by name, ignoring
 * case, with one default for names that have no entry. The setter fills or clears that table. The
 * getter hands out pointers into it, so a later set of the same name changes the values behind
 * them.
 */
#include <cstring>

#include "anim/xanim.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"

namespace {

struct StandInEntry {
  char name[64];
  float translation[3];
  bool used;
};

StandInEntry s_standIns[XANIM_STAND_IN_MOTIONS];

const float kDefaultTranslation[3] = {16.0f, 0.0f, -18.0f};

}  // namespace

// Not built yet: the root translation of a leaf over its whole length, by animation name.
const float* XAnim_GetStandInTranslation(const XAnimSet* anims, int index) {
  if (!anims || index < 0 || index >= XAnim_GetSize(anims) || !XAnim_IsLeaf(anims, index)) return nullptr;
  const char* name = XAnim_GetLeafName(anims, index);
  for (const StandInEntry& e : s_standIns) {
    if (e.used && I_stricmp(e.name, name) == 0) return e.translation;
  }
  return kDefaultTranslation;
}

void XAnim_SetStandInTranslation(const char* animName, const float* translation) {
  if (!animName || !translation) {
    // Clearing just frees the slots; their old contents stay until reused.
    for (StandInEntry& e : s_standIns) e.used = false;
    return;
  }
  StandInEntry* slot = nullptr;
  // An existing entry is looked for before a free slot, so setting a name again replaces its
  // translation.
  for (StandInEntry& e : s_standIns) {
    if (e.used && I_stricmp(e.name, animName) == 0) slot = &e;
  }
  for (StandInEntry& e : s_standIns) {
    if (!slot && !e.used) slot = &e;
  }
  if (!slot) {
    Com_Error(ERR_DROP, "XAnim_SetStandInTranslation: more than %i motions", XANIM_STAND_IN_MOTIONS);
    return;
  }
  std::strncpy(slot->name, animName, sizeof(slot->name) - 1);
  slot->name[sizeof(slot->name) - 1] = '\0';
  std::memcpy(slot->translation, translation, sizeof(slot->translation));
  slot->used = true;
}
