#pragma once
// The HUD's owner draws by id (5 to 211): the dispatcher, the fade every faded item shares, the
// player prompts, and the weapon, ammunition, health and sprint items.

#include <cstdint>

#include "bgame/bg_state.h"
#include "cgame/hud/cg_weapon_panel.h"

struct Dvar;
struct Material;

constexpr int CG_OWNERDRAW_FIRST = 5;
constexpr int CG_OWNERDRAW_LAST = 211;
constexpr int CG_OWNERDRAW_MAP_FIRST = 180;  // to 194: the full map, not during a killcam
constexpr int CG_OWNERDRAW_MAP_LAST = 194;
// The vehicles' layer of the compass and of the full map.
constexpr int CG_OWNERDRAW_VEHICLE_LAYER = 155;
constexpr int CG_OWNERDRAW_MAP_VEHICLE_LAYER = 190;

constexpr int CG_CONFIG_MATERIAL_FIRST_CS = 3482;
constexpr int CG_CONFIG_MATERIAL_COUNT = 415;  // indices 1..415
constexpr int CG_CONFIG_MATERIAL_NAME_MAX = 64;
constexpr int32_t CG_HUD_FADE_OUT_MS = 700;
constexpr int32_t CG_WEAPON_SELECT_HOLD_MS = 1800;

constexpr int CG_HINT_STRING_FIRST_CS = 286;
constexpr int CG_HINT_STRING_COUNT = 255;  // configstrings 286..540
constexpr int CG_KEY_TEXT_SIZE = 256;
constexpr int CG_PROMPT_LINE_SIZE = 1024;

constexpr float CG_HUD_WARNING_COLOR[3] = {0.89f, 0.18f, 0.01f};

// The HUD settings; null until registered.
struct CgHudDvars {
  const Dvar* itemsEnabled;
  const Dvar* weaponFadeTime;
  const Dvar* healthFadeTime;
  const Dvar* compassFadeTime;
  const Dvar* offhandFadeTime;
  const Dvar* sprintFadeTime;
  const Dvar* healthWarnFraction;
  const Dvar* healthCriticalFraction;
  const Dvar* healthWarnPeriod;
  const Dvar* healthCriticalPeriod;
  const Dvar* unusedInterval;
  const Dvar* lowHealthOverlayFade;
  const Dvar* sprintFullColor;
  const Dvar* sprintLowColor;
  const Dvar* sprintExhaustedColor;
  // Script HUD elements are dimmed by the factor while an old menu is active.
  const Dvar* dimInMenus;
  const Dvar* dimFactor;
};
const CgHudDvars& CG_GetHudDvars();
void CG_RegisterHudDvars();

// Shared HUD helpers.
float CG_HudFadeAlpha(int localClient, const Dvar* fadeTime, int32_t changeTime, int32_t holdMs);
float CG_WeaponInfoAlpha(int localClient);
bool CG_ShouldDrawHud(int localClient);
// The same test under the name the crosshair and the 2-D pass know it by.
bool CG_IsHudAllowed(int localClient);
const Material* CG_GetConfigMaterial(int localClient, int index);
// Finds or registers a HUD material by name.
const Material* CG_RegisterHudMaterial(const char* name);
int CG_GetConfigMaterialName(int localClient, int index, char* buffer, int size);
void CG_DrawDigitStrip(int value, int localClient, const CgOwnerDrawItem* rect, const float* color,
                       const Material* material);
// The HUD's state across a renderer restart: written or read by the memory file's direction.
void CG_ArchiveHudState(int localClient, struct MemFile* file);
// The local client's HUD record, cleared on respawn and kept across a renderer restart; null out
// of range.
struct CgHudRecord* CG_GetHudRecord(int localClient);
// The client game's time of the local client (0 out of range).
int32_t CG_HudTime(int localClient);

// Weapon, ammunition, health and sprint items.
WeaponValue CG_GetHudWeapon(int localClient);
bool CG_IsHudWeaponSelectedHeld(int localClient);
bool CG_IsHudStockLow(int localClient);
bool CG_IsHandClipLow(int localClient, int hand);
void CG_GetSprintMeterColor(int localClient, float* color);
void CG_ResetHudItems(int localClient);
void CG_DrawAmmoCounter(int localClient, const CgOwnerDrawItem* item);
void CG_DrawAmmoBackground(int localClient, const CgOwnerDrawItem* item);
void CG_DrawHealthBar(int localClient, const CgOwnerDrawItem* item);
void CG_DrawWeaponName(int localClient, const CgOwnerDrawItem* item, bool selectFade);
void CG_DrawWeaponNameBackground(int localClient, const CgOwnerDrawItem* item, bool fade);
void CG_DrawHealthWarning(int localClient, const CgOwnerDrawItem* item);
void CG_DrawLowHealthOverlay(int localClient, const CgOwnerDrawItem* item);
void CG_DrawSprintMeter(int localClient, const CgOwnerDrawItem* item);
void CG_DrawSprintMeterBackground(int localClient, const CgOwnerDrawItem* item);
// Owner draws 105 and 106: the stock of the lethal or the tactical offhand weapon.
void CG_DrawOffhandAmmoCount(int localClient, const CgOwnerDrawItem* item, bool tactical);
// Owner draws 103 and 104: the HUD icon of the lethal or the tactical offhand weapon.
void CG_DrawOffhandIcon(int localClient, const CgOwnerDrawItem* item, bool tactical);
// Owner draws 109 and 110: the same icon, tinted when empty and pulsing after a change.
void CG_DrawOffhandStatusIcon(int localClient, const CgOwnerDrawItem* item, bool tactical);
// Talk icon and name of the listed talker 0..3.
void CG_DrawListedClientStatus(int localClient, const CgOwnerDrawItem* item, int listIndex);

// Player prompts.
// The use-hint types of the player state; 5 is a weapon on the ground, others name an icon.
enum CgHintType : int32_t { HINT_NOICON = 1, HINT_ACTIVATE = 2, HINT_HEALTH = 3, HINT_FRIENDLY = 4 };
struct UseHintState {
  int32_t hintType;
  int32_t startTime;
  int32_t lingerTime;
  int32_t hintStrings[3];
  uint8_t dual;
  int32_t entityType;
};
constexpr int CG_BLOCKED_ACTION_COUNT = 11;
struct BlockedActionMessage {
  int32_t id;  // 0 none, 1..11
  int32_t startTime;
  WeaponValue weapon;
};
UseHintState* CG_GetUseHintState(int localClient);
BlockedActionMessage* CG_GetBlockedActionMessage(int localClient);
// Shows a refusal from `time`; the same id again keeps its timer.
void CG_SetBlockedActionMessage(int localClient, int id, WeaponValue weapon, int32_t time);
void CG_ExtendDetonatePrompt(int localClient, int32_t endTime);
// From the predicted player state's cursor hint, unless the view is third person.
void CG_CaptureUseHint(int localClient);
void CG_GetUseHintText(int localClient, int index, char* out);  // out: CG_PROMPT_LINE_SIZE bytes
const char* CG_GetWeaponPickupPrompt(int localClient, char* nameLine);  // nameLine: CG_PROMPT_LINE_SIZE
const char* CG_FirstBoundCommand(int localClient, const char* const* commands, int count);
void CG_DrawUsePrompt(int localClient, const CgOwnerDrawItem* item);
void CG_DrawChangeZoomPrompt(int localClient, const CgOwnerDrawItem* item);
void CG_DrawHoldBreathPrompt(int localClient, const CgOwnerDrawItem* item);
void CG_DrawThermalTogglePrompt(int localClient, const CgOwnerDrawItem* item);
constexpr int CG_FOLLOWED_NAME_SIZE = 42;
void CG_DrawFollowingPlayerName(int localClient, const CgOwnerDrawItem* item);
void CG_DrawSpectatorCameraPrompts(int localClient, const CgOwnerDrawItem* item);
// The spectator camera value of the player state (its networked place is not named yet).
void CG_SetSpectatorCameraValue(int localClient, int32_t value);
void CG_DrawMantlePrompt(int localClient, const CgOwnerDrawItem* item);
void CG_DrawDetonatePrompt(int localClient, const CgOwnerDrawItem* item);
void CG_DrawBlockedActionMessage(int localClient, const CgOwnerDrawItem* item);
void CG_ResetPrompts(int localClient);
