/*
 * Connects game entities to the script machine and carries a level's scripts through their life.
 * G_LoadLevelScripts fetches the handles that G_StartLevelScripts then runs, so loading comes
 * first. The game type starts before the map's own script, then bots and agents follow when they
 * are enabled. G_EndLevelScripts shuts the machine down but keeps the handles, and
 * G_UnloadLevelScripts clears them before it frees the scripts.
 */
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_player_anim.h"
#include "game/g_scr_fields.h"
#include "game/g_spawn.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_helpers.h"
#include "bgame/bg_match.h"
#include "script/scr_class.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"

void Scr_PushEntity(GameEntity* ent) { Scr_AddEntityNum(ent->s.number, 0); }

void Scr_NotifyEntity(GameEntity* ent, uint32_t stringValue, uint32_t argCount) {
  Scr_NotifyEntityNum(ent->s.number, 0, stringValue, argCount);
}

void G_NotifyEntityByName(GameEntity* ent, const char* name, uint32_t argCount) {
  // This takes a string reference that must outlive the notify, so it is released after the call
  // and not before.
  const uint32_t id = SL_GetString(name, 0);
  Scr_NotifyEntity(ent, id, argCount);
  SL_RemoveRefToString(id);
}

namespace {
bool s_loadGameTypeScripts = true;
}

void G_SetGameTypeScriptLoading(bool on) { s_loadGameTypeScripts = on; }

void G_LoadLevelScripts(bool restart) {
  // A restart keeps the loaded scripts and their handles. The class arrays are made again because
  // G_EndLevelScripts freed them.
  if (restart) {
    GScr_CreateClassArrays();
    return;
  }
  GScr_ClearLevelHandles();
  if (s_loadGameTypeScripts) {
    GScr_LoadGameTypeScripts();
    G_RegisterPlayerAnims();
    GScr_CreateClassArrays();
    GScr_EndLoadGameTypeScripts();
    G_FinishPlayerAnims();
  } else {
    GScr_CreateClassArrays();
  }
  const GScrLevelHandles* h = GScr_GetLevelHandles();
  G_SetEntityCallbackHandle(h->entityTrigger);
  G_SetScriptStructHandles(h->scriptStructsBegin, h->scriptStructMaker);
}

void G_StartLevelScripts() {
  Scr_StartVm();
  G_SpawnScriptStructs();
  GScr_StartGameTypeMain();
  GScr_CallbackStartGameType();
  // The map's own script, when it has one, starts after its game type.
  if (const uint32_t mapMain = GScr_GetLevelHandles()->mapMain) {
    Scr_RemoveObjectRef(Scr_ExecThreadKeepRef(mapMain, 0));
    Scr_ClearOutParams();
  }
  if (BG_BotsEnabled()) {
    GScr_StartBotsMain();
    GScr_StartBotsGameTypeMain();
  }
  if (BG_AgentsEnabled()) {
    GScr_StartAgentsMain();
    GScr_StartAgentsGameTypeMain();
  }
}

void G_EndLevelScripts() {
  Scr_ShutdownVm();
  // The game variable is marked or freed before the sweep below, which goes by those marks.
  if (G_GetKeepScriptData()) {
    Scr_MarkFromGameVariable();
  } else {
    Scr_FreeGameVariable();
  }
  Scr_SweepUnmarkedObjects();
  GScr_FreeClassArrays();
}

void G_UnloadLevelScripts() {
  GScr_ClearLevelHandles();
  G_SetEntityCallbackHandle(0);
  G_SetScriptStructHandles(0, 0);
  Scr_FreeScripts();
}
void G_RunDueScriptThreads() { Scr_RunCurrentThreads(); }
void G_RunScriptFrame() { Scr_RunTimeStep(); }
