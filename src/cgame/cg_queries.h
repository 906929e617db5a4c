#pragma once
// Small questions the HUD, the menus and the Lua game library ask the client game, and the
// helpers its server commands and snapshot code call: lock-on state, offhand ammunition, the
// HUD's weapon selection, the timed scene effect, centre prints and the frame fraction.

#include <cstdint>

#include "bgame/bg_state.h"

constexpr int CG_CENTER_PRINT_SIZE = 256;
constexpr int32_t CG_SCENE_EFFECT_DEFAULT_MS = 3000;
constexpr int CG_SCENE_EFFECT_PARAMS = 5;

// The lock-on word of the player state.
constexpr uint32_t CG_LOCK_TARGET_HELD = 0x1;
constexpr uint32_t CG_LOCK_LOCKED = 0x2;
constexpr uint32_t CG_LOCK_ATTACK_TOP = 0x4;
constexpr uint32_t CG_LOCK_ATTACK_DIRECT = 0x8;
constexpr uint32_t CG_LOCK_FLAG4 = 0x10;

struct CgCenterPrint {
  int32_t startTime;  // 0 none
  char text[CG_CENTER_PRINT_SIZE];
  int priority;
};

// Its start time and duration are the frame state's, whose step ends it.
struct CgSceneEffect {
  uint8_t active;
  uint8_t second;
  float params[CG_SCENE_EFFECT_PARAMS];
  uint8_t hudFlag;
};

struct CgHudWeaponSelection {
  int32_t selectTime;
  WeaponValue previousWeapon;  // selected before the present one
  WeaponValue hudWeapon;       // the weapon the weapon HUD shows
};

constexpr int CG_ICON_CLIENTS = 18;
constexpr const char* CG_CALLING_CARD_TABLE = "mp/callingcards.csv";  // id, material
constexpr const char* CG_EMBLEM_TABLE = "mp/emblemsOrBackings.csv";   // id in column 0, material in 3

struct Material;
// One client's emblem and calling card as last looked up.
struct CgClientIcons {
  uint16_t emblemId, cardId;
  const Material* emblem;
  const Material* card;
};

CgClientIcons* CG_GetClientIcons(int localClient, int clientNum);
// Per frame: the icons of every listed client looked up again when changed, and kept streaming.
void CG_TouchClientIcons(int localClient);

CgCenterPrint* CG_GetCenterPrint(int localClient);
CgSceneEffect* CG_GetSceneEffect(int localClient);
CgHudWeaponSelection* CG_GetHudWeaponSelection(int localClient);

bool CG_LockAttackDirect(int localClient);
bool CG_LockAttackTop(int localClient);
// 1 while the blink is lit.
int CG_LockBlink(int localClient, float rate);
bool CG_LockFlag4(int localClient);
bool CG_LockLocked(int localClient);
bool CG_LockAcquiring(int localClient);

int32_t CG_GetLethalAmmo(int localClient, bool always);
int32_t CG_GetTacticalAmmo(int localClient, bool always);
int32_t CG_GetOffhandAmmo(const PlayerState* ps, WeaponValue weapon);

// The weapon of the turret the player uses or of the vehicle he rides, 0 when neither.
WeaponValue CG_GetLinkedWeapon(const PlayerState* ps);

bool CG_SelectHudWeapon(int localClient, WeaponValue weapon, bool alternate);
void CG_SetHudWeapon(int localClient, WeaponValue weapon);
void CG_StartSceneEffect(int localClient, int32_t ms);
void CG_StopSceneEffect(int localClient);
void CG_SetHudFlag(int localClient, bool on);
bool CG_IsSceneEffectActive(int localClient);

void CG_LocalizeGameMessage(int localClient, const char* text, const char* messageKind, char* out, int size);
// The centre print: replaced unless a higher priority one shows; localized as a "Center Print"
// with key bindings filled in, cut at 255 characters.
void CG_CenterPrint(int localClient, const char* text, int priority);
void CG_ShowCenterMessage(int localClient, const char* text, int priority);
void CG_UpdateFrameInterpolation(int localClient);
void CG_ShutdownHook();
