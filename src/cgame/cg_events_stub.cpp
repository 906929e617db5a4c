#include "cgame/cg_events.h"

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "bgame/bg_weapon_rules.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_kill_icon.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "core/platform/com_error.h"
#include "render/resources/r_material.h"

namespace {

// The snapshot whose events run.
struct CgEventGlobals {
  const ClientGameSnapshot* snap;
};

CgEventGlobals s_cgEvents;

}  // namespace

// Not built yet: the entity pass fires the event entities of the snapshot taken.
void CG_CheckSnapshotEvents(int, const ClientGameSnapshot* taken) { s_cgEvents.snap = taken; }

void CG_ClearSnapshotEvents(int) { s_cgEvents.snap = nullptr; }

