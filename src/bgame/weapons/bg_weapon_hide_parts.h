#pragma once
// The model parts a weapon hides on a model instance: every bone named by one of its tags, in
// every model of the instance from a given model on. A model without a rule's tags is left alone.

#include <cstdint>

#include "bgame/bg_state.h"

struct DObj;

constexpr int WEAPON_ATTACHMENT_TAG_COUNT = 4;

// The tags of the part rules, as weapon models name their bones.
struct WeaponPartTags {
  const char* opticShown[2];    // with an optic (or an under-barrel mode that asks for it)
  const char* opticHidden[2];   // the iron sights an optic replaces
  const char* sideRail[2];      // shown, hidden by an attachment's first part flag
  const char* bottomRail[2];    // shown, hidden by its second part flag
  const char* altModeHidden[2];  // hidden while an alternate mode replaces the others
  const char* underBarrelMount;  // shown for a plain under-barrel attachment or a mode
  const char* muzzleDevice;      // hidden on silenced weapons
  const char* secondMagazine[2];  // shown with alternating reloads
  const char* bipod[2];           // deployed, folded
};
extern const WeaponPartTags g_weaponPartTags;

// bipodState set: the bipod is folded.
void BG_SetWeaponHidePartBits(DObj* obj, WeaponValue value, int fromModel, int bipodState);
// Sets (hide) or clears the bits of every bone named tag in the models from fromModel on; a
// shown bone whose parent is hidden stays hidden when keepUnderHidden is set.
void BG_SetTagHidden(DObj* obj, uint32_t tag, int fromModel, bool hide, bool keepUnderHidden = false);
