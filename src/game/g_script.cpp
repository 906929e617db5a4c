#include "game/g_entity.h"
#include "game/g_level_local.h"
#include "script/scr_vm.h"

void Scr_PushEntity(GameEntity* ent) { Scr_AddEntityNum(ent->s.number, 0); }

// The VM's threads and notifies arrive with the script programs.
void Scr_NotifyEntity(GameEntity*, uint32_t, uint32_t argCount) {
  if (argCount) Scr_ClearOutParams();
}
void G_LoadLevelScripts() {}
void G_StartLevelScripts() {}
void G_EndLevelScripts() {}
void G_UnloadLevelScripts() {}
void G_RunDueScriptThreads() {}
void G_RunScriptFrame() {}
