// The game logic's row of the shared rules' callback table.
#include "game/g_client.h"
#include "game/g_lagcomp.h"
#include "game/g_module.h"
#include "game/g_rider.h"
#include "game/g_trace.h"
#include "game/g_weapon_name.h"

static void G_ReportShotEvent(uint8_t clientNum, uint32_t event) { G_ReportShot(clientNum, event); }

// Fits G_TraceBox into a callback slot that has a trailing extra word, which is dropped.
static void G_TraceBoxIgnoringExtra(TraceResult* result, const float* start, const float* end, const Bounds* box,
                                    uint16_t skipEntity, uint32_t contentMask, uint32_t) {
  G_TraceBox(result, start, end, box, skipEntity, contentMask);
}

// The call runs between the rewind and the restore, and the saved state lives in this stack frame,
// so the call has to return normally for the restore to happen.
static void G_RunRewound(int clientNum, void (*call)(void* argument), void* argument) {
  LagCompState lagComp;
  G_LagCompRewindForEntity(clientNum, &lagComp);
  call(argument);
  G_LagCompRestore(&lagComp);
}

// Entries are matched by position, so their order must follow the members of GameModuleCallbacks.
// A null entry is a callback the game does not supply.
const GameModuleCallbacks g_gameModuleCallbacks = {
    G_TraceForMovement, G_EntityPoseCallback, G_GetEntityOrigin,  G_GetEntityVelocity,
    G_GetEntityTagPos,  G_ReportShotEvent,    G_GetUsedWeapon,    G_GetEntityState,
    G_AgentPlayerMoved, G_GlassIsSolid,       G_AgentGroundState, G_TraceBoxIgnoringExtra,
    nullptr,            G_RunRewound,         G_GetWeaponForName, nullptr,
    nullptr,            nullptr,              nullptr,
};
