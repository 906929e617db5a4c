#pragma once
// The builtins that create script HUD elements and the methods of the "hudelem" class. Every
// refusal is the wordless script error, raised before the element changes.

#include <cstdint>

void GScr_NewHudElem();
void GScr_NewClientHudElem();
void GScr_NewTeamHudElem();
void GScr_HudElemRefusedFunction();

void HudElem_SetText(uint32_t entref, uint32_t);
void HudElem_SetShader(uint32_t entref, uint32_t);
void HudElem_SetTargetEnt(uint32_t entref, uint32_t);
void HudElem_ClearTargetEnt(uint32_t entref, uint32_t);
void HudElem_SetHideInsideEnt(uint32_t entref, uint32_t);
void HudElem_SetTimer(uint32_t entref, uint32_t);
void HudElem_SetTimerUp(uint32_t entref, uint32_t);
void HudElem_SetTimerStatic(uint32_t entref, uint32_t);
void HudElem_SetTenthsTimer(uint32_t entref, uint32_t);
void HudElem_SetTenthsTimerUp(uint32_t entref, uint32_t);
void HudElem_SetTenthsTimerStatic(uint32_t entref, uint32_t);
void HudElem_SetClock(uint32_t entref, uint32_t);
void HudElem_SetClockUp(uint32_t entref, uint32_t);
void HudElem_SetValue(uint32_t entref, uint32_t);
void HudElem_SetWaypoint(uint32_t entref, uint32_t);
void HudElem_SetWaypointEnabled(uint32_t entref, uint32_t);
void HudElem_SetWaypointOption(uint32_t entref, uint32_t);
void HudElem_SetWaypointEntOffset(uint32_t entref, uint32_t);
void HudElem_FadeOverTime(uint32_t entref, uint32_t);
void HudElem_ChangeFontScaleOverTime(uint32_t entref, uint32_t);
void HudElem_ScaleOverTime(uint32_t entref, uint32_t);
void HudElem_MoveOverTime(uint32_t entref, uint32_t);
void HudElem_Reset(uint32_t entref, uint32_t);
void HudElem_DestroyMethod(uint32_t entref, uint32_t);
void HudElem_SetPulseFX(uint32_t entref, uint32_t);
void HudElem_SetPlayerNameString(uint32_t entref, uint32_t);
void HudElem_SetType14(uint32_t entref, uint32_t);
void HudElem_SetType15(uint32_t entref, uint32_t);
void HudElem_SetType16(uint32_t entref, uint32_t);
void HudElem_SetType17(uint32_t entref, uint32_t);
void HudElem_SetExtendedParams(uint32_t entref, uint32_t);
// The rows that do nothing (after the self check) and the one that always refuses.
void HudElem_NoOp(uint32_t entref, uint32_t);
void HudElem_RefusedMethod(uint32_t entref, uint32_t);
