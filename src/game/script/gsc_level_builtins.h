#pragma once
// Precache, configstring and level builtins.

// The minimap area of the level's compass: its corner and its size along the map's north.
struct GScrMinimapArea {
  float corner[2];
  float width;
  float height;
};
const GScrMinimapArea* G_GetMinimapArea();
// The game-state archive's restore of the area.
void G_RestoreMinimapArea(const GScrMinimapArea* area);

void GScr_PrecacheWeapon();
void GScr_RegisterWeapon();
void GScr_PrecacheMaterial();
void GScr_PrecacheHeadIcon();
void GScr_PrecacheString();
void GScr_PrecacheMenu();
void GScr_PrecacheRumble();
void GScr_PrecacheNameSlot();
void GScr_PrecacheFontText();
void GScr_SetLeaderboards();
void GScr_SetLeaderboardSet();
void GScr_SetTimeScaleRamp();
void GScr_SetMinimapArea();
void GScr_SetMinimapString();
void GScr_GetTime();
void GScr_GetServerTime();
void GScr_GetRateScale();
void GScr_IsOnlineGame();
void GScr_IsSystemLink();
void GScr_SetOmnvar();
void GScr_GetOmnvar();
void GScr_IsExplosiveMeansOfDeath();
void GScr_Assert();
void GScr_AnalyticsBeginEvent();
void GScr_AnalyticsAddField();
void GScr_AnalyticsSendEvent();
