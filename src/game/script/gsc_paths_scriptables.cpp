// Path links and blockers go to the AI's path network; scriptables to their instances; the
// missile rows flip bits that the missile's run and the clients read.
#include "game/script/gsc_paths_scriptables.h"

#include "ai/path/path_disconnect.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_sightlines.h"
#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_missile.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptable.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_class.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t GSC_MOVER_BLOCKS_PATHS = 0x2;
constexpr uint32_t GSC_MISSILE_FLAG2_400 = 0x400;
constexpr int32_t GSC_EF_TRAIL_DESTROYED = 0x20;


// Resolves the object a method was called on to its entity and scriptable index. Both outputs may
// be used only after true; the entity is already set when the index lookup fails.
bool GScr_ScriptableSelf(uint32_t entref, GameEntity** ent, int* index) {
  *ent = Scr_GetEntitySelf(entref);
  if (!*ent) return false;
  if (!G_GetScriptableIndex(*ent, index)) {
    Scr_Error();
    return false;
  }
  return true;
}

// The type is checked before the missile state is fetched. Callers must go by the returned state,
// since ent is also filled in for an entity that is not a missile.
MissileState* GScr_MissileSelf(uint32_t entref, GameEntity** ent) {
  *ent = Scr_GetEntitySelf(entref);
  if (!*ent) return nullptr;
  if ((*ent)->s.eType != ET_MISSILE) {
    Scr_Error();
    return nullptr;
  }
  return G_GetMissileState(*ent);
}

// Changes the flags of the missile state; the function below changes those of the entity, which
// are a separate word.
void GScr_SetMissileStateFlag(uint32_t entref, uint32_t bit, bool on) {
  GameEntity* ent = nullptr;
  if (MissileState* m = GScr_MissileSelf(entref, &ent)) m->flags = on ? m->flags | bit : m->flags & ~bit;
}

// The missile state serves only as a check here: without one, the entity's flags are left alone.
void GScr_SetMissileGameFlag400(uint32_t entref, bool on) {
  GameEntity* ent = nullptr;
  if (!GScr_MissileSelf(entref, &ent)) return;
  ent->flags = on ? ent->flags | GSC_MISSILE_FLAG2_400 : ent->flags & ~GSC_MISSILE_FLAG2_400;
}

}  // namespace

void GScr_ConnectNodePair() {
  const uint32_t n = Scr_GetNumParam();
  if (n < 2 || n > 3) {
    Scr_Error();
    return;
  }
  PathNode* a = Scr_GetPathNode(0);
  PathNode* b = Scr_GetPathNode(1);
  if (!a || !b) return;
  // Both directions are restored by default; a nonzero third argument restores only the way from
  // the first node to the second.
  const bool oneWay = n > 2 && Scr_GetInt(2) != 0;
  // A pair that was never cut is skipped.
  Path_ConnectNodePair(a, b);
  if (!oneWay) Path_ConnectNodePair(b, a);
}

void GScr_SetPathBlockerActive(uint32_t entref, uint32_t) {
  GameEntity* mover = Scr_GetEntitySelf(entref);
  if (!mover) return;
  const bool on = Scr_GetInt(0) != 0;
  // Other entities are ignored without a script error. The class name is compared as a string id,
  // and spawn flag 0x2 must be set as well.
  if (mover->s.eType != ET_SCRIPTMOVER || !(mover->spawnFlags & GSC_MOVER_BLOCKS_PATHS) ||
      mover->classname != scr_const.script_brushmodel) {
    return;
  }
  // The path-blocking movers are the level's sight lines.
  if (!Path_SetSightLineEnabled(mover, on)) Scr_Error();
}

void GScr_SetScriptableOwner(uint32_t entref, uint32_t) {
  GameEntity* self = nullptr;
  int index = 0;
  if (!GScr_ScriptableSelf(entref, &self, &index)) return;
  GameEntity* owner = Scr_GetEntityArg(0);
  ScriptableInstance* inst = G_GetScriptableInstance(index);
  // The owner is recorded as the instance's attacker; nothing changes if either is null.
  if (owner && inst) G_SetScriptableAttackerFrom(inst, owner);
}

void GScr_GetScriptableName(uint32_t entref, uint32_t) {
  GameEntity* self = nullptr;
  int index = 0;
  if (GScr_ScriptableSelf(entref, &self, &index)) Scr_AddString(G_GetScriptableName(index));
}

void GScr_SetScriptablePartState(uint32_t entref, uint32_t) {
  GameEntity* self = nullptr;
  int index = 0;
  if (!GScr_ScriptableSelf(entref, &self, &index)) return;
  const char* part = Scr_GetString(0);
  const char* state = Scr_GetString(1);
  if (!part || !state) return;
  if (!part[0] || !state[0]) {
    Scr_Error();
    return;
  }
  // A nonzero third argument silences the error for a part or state that cannot be set. Empty
  // names were refused above regardless of it.
  const bool noError = Scr_GetNumParam() > 2 && Scr_GetInt(2) != 0;
  if (!G_SetScriptablePartState(self, part, state) && !noError) Scr_Error();
}

void GScr_ClearMissileFlag100(uint32_t entref, uint32_t) { GScr_SetMissileStateFlag(entref, MF_FUSE_SET, false); }

void GScr_SetMissileFlag100(uint32_t entref, uint32_t) { GScr_SetMissileStateFlag(entref, MF_FUSE_SET, true); }

// Keeps the missile's state flag and the entity's eFlags bit in step, so both must change
// together. The event is sent only when switching on, and again on each such call; switching off
// just clears the bits.
void GScr_SetMissileTrailDestroyed(uint32_t entref, uint32_t) {
  GameEntity* ent = nullptr;
  MissileState* m = GScr_MissileSelf(entref, &ent);
  if (!m) return;
  if (Scr_GetInt(0) != 0) {
    m->flags |= MF_REMOVED;
    ent->s.eFlags |= GSC_EF_TRAIL_DESTROYED;
    G_AddEvent(ent, EV_TRAIL_DESTROY, 0);
  } else {
    m->flags &= ~MF_REMOVED;
    ent->s.eFlags &= ~GSC_EF_TRAIL_DESTROYED;
  }
}

void GScr_SetMissileFlag2_400(uint32_t entref, uint32_t) {
  // No argument clears the bit here, while the default-on variant below sets it.
  GScr_SetMissileGameFlag400(entref, Scr_GetNumParam() > 0 && Scr_GetInt(0) != 0);
}

void GScr_SetMissileFlag2_400DefaultOn(uint32_t entref, uint32_t) {
  const uint32_t n = Scr_GetNumParam();
  if (n > 1) {
    Scr_Error();
    return;
  }
  // The count is tested first, so an argument is read only if there is one.
  GScr_SetMissileGameFlag400(entref, n == 0 || Scr_GetInt(0) != 0);
}
