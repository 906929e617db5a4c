#pragma once
// The models of a weapon's attachments and the current camouflage, as the
// transient synchronisation asks for them.

#include <cstdint>

#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"

struct AttachmentDef;

// Not built yet: the world and view models of an attachment record (their first entries), or null.
const void* BG_GetAttachmentWorldModel(const AttachmentDef* attachment);
const void* BG_GetAttachmentViewModel(const AttachmentDef* attachment);
// Not built yet: the local player's current camouflage (7 bits).
uint32_t BG_GetCurrentCamo();
