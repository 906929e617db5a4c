#pragma once
// Weapon model instances outside a player's hands: the animations that pose a weapon model for
// its weapon value, and temporary instances of one model.

#include "bgame/bg_state.h"

struct DObj;
struct XModel;

// Not built yet: sets the instance's weapon animations up for the weapon value.
void G_SetupWeaponModelAnims(DObj* dobj, WeaponValue weapon);
// Not built yet: a temporary instance of the model for the weapon value (null when none can be
// made), and its release.
DObj* G_CreateStandaloneModel(XModel* model, WeaponValue weapon);
void G_FreeStandaloneModel(DObj* dobj);
