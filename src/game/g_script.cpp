#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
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
  const uint32_t id = SL_GetString(name, 0);
  Scr_NotifyEntity(ent, id, argCount);
  SL_RemoveRefToString(id);
}

// The game type's scripts load here once the script library is built.
void G_LoadLevelScripts() {}

void G_StartLevelScripts() { Scr_StartVm(); }

void G_EndLevelScripts() {
  Scr_ShutdownVm();
  if (G_GetKeepScriptData()) {
    Scr_MarkFromGameVariable();
  } else {
    Scr_FreeGameVariable();
  }
  Scr_SweepUnmarkedObjects();
}

void G_UnloadLevelScripts() { Scr_FreeScripts(); }
void G_RunDueScriptThreads() { Scr_RunCurrentThreads(); }
void G_RunScriptFrame() { Scr_RunTimeStep(); }
