#pragma once
// The engine's notifications to the UI: one event each, sent to the local client's root.

#include <cstdint>

struct Dvar;
struct Material;
struct OmnvarDef;
struct OmnvarSlot;

constexpr uint32_t LUI_DVAR_VIRTUAL_LOBBY_PAUSE = 0xBE8267BD;
constexpr int LUI_OBITUARY_MAX_ATTACKER = 42;

void LUI_SendCameraClientChanged(int localClient);
// Only for a variable that carries the UI's watch flag.
void LUI_SendDvarUpdateEvent(int controller, const Dvar* dvar);
void LUI_SendOmnvarUpdate(int controller, const OmnvarDef* def, const OmnvarSlot* value);
void LUI_SendPlayerStateClientChanged(int localClient);
// Nothing without an icon.
void LUI_SendObituary(int controller, int attacker, int victim, const Material* icon, bool flip);
void LUI_SendInitHud(int controller);
void LUI_SendShowHostMigration(int localClient);
void LUI_SendHideHostMigration(int localClient);
void LUI_SendShowInviteEula(int controller);
void LUI_SendToggleScoreboard(int controller, bool keyUp);
void LUI_SendIntermissionBegan(int localClient);
// The configuration variables' change hook: "dvar_update" for a watched variable.
void LUI_WatchedDvarChanged(const Dvar* dvar);
