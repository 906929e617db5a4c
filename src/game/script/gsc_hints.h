#pragma once
// What a player is offered at a usable entity: cursor hints, hint strings and use radii.

#include <cstdint>

constexpr uint8_t G_HINT_INHERIT = 127;  // the trigger's target decides
constexpr uint8_t G_HINT_TYPE_MASK = 0x7f;
constexpr uint8_t G_HINT_NOICON = 1;

void GScr_SetCursorHint(uint32_t entref, uint32_t);
void GScr_SetHintString(uint32_t entref, uint32_t);
void GScr_SetForcedHintString(uint32_t entref, uint32_t);
void GScr_ClearForcedHintString(uint32_t entref, uint32_t);
void GScr_MakeUsable(uint32_t entref, uint32_t);
void GScr_MakeUnusable(uint32_t entref, uint32_t);
void GScr_SetUseRadius(uint32_t entref, uint32_t);
void GScr_ClearUseRadius(uint32_t entref, uint32_t);
void GScr_UseTriggerRequireLookAt(uint32_t entref, uint32_t);
void GScr_SetUseTouchTriggerFlag2(uint32_t entref, uint32_t);
