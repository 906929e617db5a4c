#pragma once
// Text helpers the owner-draw items share: widths, line height and text placed by the item's
// alignments, in its font, scale and style.

#include "bgame/bg_state.h"
#include "cgame/cg_player_answers.h"

struct Material;
#include "cgame/hud/cg_weapon_panel.h"

float CG_HudTextWidth(const CgOwnerDrawItem* item, const char* text);
float CG_HudTextHeight(const CgOwnerDrawItem* item);
void CG_HudDrawText(int localClient, const CgOwnerDrawItem* item, const char* text, float x, float y,
                    const float* color);
// The text laid out from (x, y) by the item's alignments, left-aligned, its first baseline at y,
// a line for each of its line breaks; the height drawn.
float CG_HudDrawTextInRect(int localClient, const CgOwnerDrawItem* item, const char* text, float x, float y,
                           const float* color);
bool CG_IsSceneViewCaptured(int localClient);

// The cursor-hint icon of a hint type or of 4 + weapon index; null for none.
const Material* CG_GetCursorHintIcon(int entry);

// Not built yet (bgame/bg_weapon_prompt_stub.cpp): the weapon rule of the stance refusals.
bool BG_WeaponHasStanceRestriction(WeaponValue weapon);

// Not built yet (cg_hud_items_stub.cpp): whether the local player watches as a league spectator.
bool CG_IsLeagueSpectator(int localClient);
