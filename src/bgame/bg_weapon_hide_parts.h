#pragma once
// The model parts a weapon hides on a model instance: every bone named by one of its hide tags,
// in every model of the instance from a given model on.

#include <cstdint>

#include "bgame/bg_state.h"

struct DObj;

constexpr int WEAPON_ATTACHMENT_TAG_COUNT = 4;

// bipodState: the bipod stowed (reserved; the bipod tags are not named yet).
void BG_SetWeaponHidePartBits(DObj* obj, WeaponValue value, int fromModel, int bipodState);
// Sets (hide) or clears the bits of every bone named tag in the models from fromModel on.
void BG_SetTagHidden(DObj* obj, uint32_t tag, int fromModel, bool hide);
