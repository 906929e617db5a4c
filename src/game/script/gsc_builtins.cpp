/*
 * Binds the game's script functions and methods to the script virtual machine. One row list is
 * expanded twice, into descriptive rows and into handlers at the same positions, and each
 * registrar walks the rows of its table and passes the pairs on by id. A row gets its handler from
 * a GScrHandler specialization when a binding exists, else from a default that refuses the call
 * and names the builtin on the console once. Compile-time checks hold the ids unique and the table
 * sizes fixed. The self helpers at the top decode the object word that methods receive.
 */
#include "game/script/gsc_builtins.h"

#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_node_query.h"
#include "ai/bot/bot_script_builtins.h"

#include <cstdio>

#include "core/platform/sys_console.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_spawn.h"
#include "game/script/gsc_client_commands.h"
#include "game/script/gsc_corpse_methods.h"
#include "game/script/gsc_effects.h"
#include "game/script/gsc_exploders.h"
#include "game/script/gsc_fog.h"
#include "game/script/gsc_hints.h"
#include "game/script/gsc_agent.h"
#include "game/script/gsc_avoid.h"
#include "game/script/gsc_precache_shock.h"
#include "game/script/gsc_physics_events.h"
#include "game/script/gsc_turret_methods.h"
#include "game/script/gsc_paths_scriptables.h"
#include "game/script/gsc_path_nodes.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_script_fields.h"
#include "game/script/gsc_hud_methods.h"
#include "game/script/gsc_anim_class.h"
#include "game/script/gsc_fx_entity.h"
#include "game/script/gsc_entity_builtins.h"
#include "game/script/gsc_entity_query.h"
#include "game/script/gsc_player_link.h"
#include "game/script/gsc_player_view.h"
#include "game/script/gsc_weapon_info.h"
#include "game/script/gsc_entity_sound.h"
#include "game/script/gsc_fixed_builtins.h"
#include "game/script/gsc_sound_lookup.h"
#include "game/script/gsc_player_data.h"
#include "game/script/gsc_trace.h"
#include "game/script/gsc_costume.h"
#include "game/script/gsc_unlocks.h"
#include "game/script/gsc_level_builtins.h"
#include "game/script/gsc_match.h"
#include "game/script/gsc_math.h"
#include "game/script/gsc_missile_builtins.h"
#include "game/script/gsc_player_view_state.h"
#include "game/script/gsc_match_data.h"
#include "game/script/gsc_state_world.h"
#include "game/script/gsc_player_flags.h"
#include "game/script/gsc_world_events.h"
#include "game/script/gsc_player_messages.h"
#include "game/script/gsc_player_state.h"
#include "game/script/gsc_mover_methods.h"
#include "game/script/gsc_objectives.h"
#include "game/script/gsc_player_client.h"
#include "game/script/gsc_player_identity.h"
#include "game/script/gsc_player_streaming.h"
#include "game/script/gsc_player_methods.h"
#include "game/script/gsc_sentient_builtins.h"
#include "game/script/gsc_spline_builtins.h"
#include "game/script/gsc_string.h"
#include "game/script/gsc_tables.h"
#include "game/script/gsc_vector.h"
#include "script/scr_class.h"
#include "script/scr_thread.h"

GameEntity* Scr_GetEntitySelf(uint32_t entref) {
  const ScriptEntityRef ref = ScriptEntityRef::FromWord(entref);
  // The low 16 bits are the number and the high 16 the class, so 0x00000025 is entity 37 of class
  // 0. The bound check has to come before the array is indexed; whether the entity is in use is
  // left to the caller.
  if (ref.classNum != CLASS_NUM_ENTITY || ref.entnum >= MAX_GENTITIES) {
    Scr_Error();
    return nullptr;
  }
  return &G_GetEntities()[ref.entnum];
}

GameEntity* Scr_GetPlayerSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  // A null from the first lookup has already raised its error, so only an entity without a client
  // raises one here.
  if (ent && !ent->client) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

int Scr_GetPlayerSelfClientNum(uint32_t entref) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  // -1 means the error was already raised, and must not be used as an index.
  return ent ? ent->s.clientNum : -1;
}

namespace {

enum GScrTable {
  GENERAL_FUNCTIONS,
  OBJECTIVE_FUNCTIONS,
  EXTRA_FUNCTIONS,
  ENTITY_METHODS,
  PLAYER_METHODS,
  PLAYER_METHODS2,
  MOVER_METHODS,
  VEHICLE_METHODS,
  VEHICLE_METHODS2,
  HUDELEM_METHODS,
  EXTRA_METHODS,
  GSCR_TABLE_COUNT,
};

struct GScrRowInfo {
  GScrTable table;
  uint16_t id;
  // The row's label token turned into text, used for the console message about an unbound builtin.
  const char* label;
  // Passed through unchanged as the second argument of the registration call.
  int16_t second;
};

// The list is included again for kHandlers further down. Both arrays follow its order, which is
// what lets one index serve both.
constexpr GScrRowInfo kRows[] = {
#define GSC_ROW(table, id, label, second) {table, id, #label, second},
#include "game/script/gsc_builtin_rows.inc"
#undef GSC_ROW
};
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));

constexpr int GScr_CountRows(bool methods) {
  int n = 0;
  // Comparing the range test with the flag counts methods when it is true and functions when it is
  // false.
  for (const GScrRowInfo& r : kRows) n += (r.id >= SCR_BUILTIN_METHOD_BASE) == methods;
  return n;
}

constexpr int GScr_CountTable(GScrTable t) {
  int n = 0;
  for (const GScrRowInfo& r : kRows) n += r.table == t;
  return n;
}

// Registration stores by id: a repeated id would silently replace a row, so none may build.
constexpr bool GScr_IdsAreUniqueAndInRange() {
  // One mark for each possible id, functions first and methods after them, in the layout GScr_Slot
  // also uses.
  bool seen[SCR_BUILTIN_FUNCTION_COUNT + SCR_BUILTIN_METHOD_COUNT] = {};
  for (const GScrRowInfo& r : kRows) {
    int slot;
    // Function ids start at 1, so id 0 is rejected and id 0x19b (411) takes slot 410.
    if (r.id >= 1 && r.id <= SCR_BUILTIN_FUNCTION_COUNT) {
      slot = r.id - 1;
    } else if (r.id >= SCR_BUILTIN_METHOD_BASE && r.id < SCR_BUILTIN_METHOD_BASE + SCR_BUILTIN_METHOD_COUNT) {
      slot = SCR_BUILTIN_FUNCTION_COUNT + r.id - static_cast<int>(SCR_BUILTIN_METHOD_BASE);
    } else {
      return false;
    }
    if (seen[slot]) return false;
    seen[slot] = true;
  }
  return true;
}

static_assert(GScr_IdsAreUniqueAndInRange(), "every builtin id is unique and in its id range");
// Adding or removing a row means changing these totals, along with the table counts below and
// GSCR_BUILTIN_ROW_COUNT in the header, which is their sum of 1590.
static_assert(GScr_CountRows(false) == 587 && GScr_CountRows(true) == 1003, "587 function and 1003 method rows");
// The counts for each table catch a row moved to the wrong table, which the two totals alone would
// let through.
static_assert(GScr_CountTable(OBJECTIVE_FUNCTIONS) == 17 && GScr_CountTable(EXTRA_FUNCTIONS) == 8);
static_assert(GScr_CountTable(MOVER_METHODS) == 44 && GScr_CountTable(VEHICLE_METHODS) == 99);
static_assert(GScr_CountTable(VEHICLE_METHODS2) == 2 && GScr_CountTable(HUDELEM_METHODS) == 37);
static_assert(GScr_CountTable(EXTRA_METHODS) == 9);
// The player rows' own marks give 322 and 67 rows where the table sizes say 317 and 72: the
// split is not observable (both tables are registered, by id).
static_assert(GScr_CountTable(PLAYER_METHODS) + GScr_CountTable(PLAYER_METHODS2) == 389);

struct BuiltinGlobals {
  bool reported[SCR_BUILTIN_FUNCTION_COUNT + SCR_BUILTIN_METHOD_COUNT];
};
BuiltinGlobals s_builtins;

// Does no range check: it relies on ids from the rows, whose ranges are proved at compile time.
int GScr_Slot(uint32_t id) {
  return id < SCR_BUILTIN_METHOD_BASE ? static_cast<int>(id) - 1
                                      : SCR_BUILTIN_FUNCTION_COUNT + static_cast<int>(id - SCR_BUILTIN_METHOD_BASE);
}

// A row whose handler is not built yet: the console names it once, and the call is refused
// with the wordless script error (with no script running, it just returns undefined).
void GScr_RefuseNotBuilt(uint16_t id) {
  const int slot = GScr_Slot(id);
  if (!s_builtins.reported[slot]) {
    // Set before printing, so later calls skip the row search and the message but still raise the
    // error below.
    s_builtins.reported[slot] = true;
    for (const GScrRowInfo& r : kRows) {
      if (r.id != id) continue;
      char text[128];
      std::snprintf(text, sizeof(text), "builtin %s (id 0x%x) is not built yet\n", r.label, id);
      Sys_Print(text);
    }
  }
  Scr_Error();
}

// A function handler takes no arguments and cannot be told which builtin was called. One instance
// for each id carries that number in its type.
template <uint16_t Id>
void GScr_NotBuiltFunction() {
  GScr_RefuseNotBuilt(Id);
}

template <uint16_t Id>
void GScr_NotBuiltMethod(uint32_t, uint32_t) {
  GScr_RefuseNotBuilt(Id);
}

// The default for ids without a binding. The macros below specialize it, and binding one id twice
// fails to compile as a redefinition.
template <uint16_t Id>
struct GScrHandler {
  static BuiltinHandler Get() {
    if constexpr (Id >= SCR_BUILTIN_METHOD_BASE) {
      // Methods take two arguments but share the stored pointer type with functions, so the
      // pointer must be cast back to the method type before it is called.
      return reinterpret_cast<BuiltinHandler>(&GScr_NotBuiltMethod<Id>);
    } else {
      return &GScr_NotBuiltFunction<Id>;
    }
  }
};

// Has no cast, so a function whose signature differs from BuiltinHandler fails to compile. For the
// data and math bindings the macro name is later redefined as the method form, which does cast.
#define GSC_BUILT_FUNCTION(id, fn) \
  template <>                      \
  struct GScrHandler<id> {         \
    static BuiltinHandler Get() { return &fn; } \
  };
// Bindings must stand before kHandlers, because that array instantiates GScrHandler for every row
// and a specialization may not follow its first use.
GSC_BUILT_FUNCTION(0x19b, GScr_GetEnt)
GSC_BUILT_FUNCTION(0x19c, GScr_GetEntArray)
GSC_BUILT_FUNCTION(0x19d, GScr_GetSpawnArray)
GSC_BUILT_FUNCTION(0x256, GScr_PlaceOnGround)
GSC_BUILT_FUNCTION(0x147, GScr_PrecacheModel)
GSC_BUILT_FUNCTION(0x1ad, GScr_IsPlayer)
GSC_BUILT_FUNCTION(0x166, GScr_Obituary)
GSC_BUILT_FUNCTION(0x2be, GScr_PrintToConsole)
#include "game/script/gsc_function_bindings.inc"
#include "game/script/gsc_hud_function_bindings.inc"

#define GSC_BUILT_METHOD(id, fn) \
  template <>                    \
  struct GScrHandler<id> {       \
    static BuiltinHandler Get() { return reinterpret_cast<BuiltinHandler>(&fn); } \
  };
#include "game/script/gsc_player_bindings.inc"
#include "game/script/gsc_method_bindings.inc"
#include "game/script/gsc_mover_bindings.inc"
#include "game/script/gsc_hud_method_bindings.inc"
#include "game/script/gsc_query_bindings.inc"
#include "game/script/gsc_match_bindings.inc"
#include "game/script/gsc_world_bindings.inc"
#include "game/script/gsc_sound_bindings.inc"
#include "game/script/gsc_path_node_bindings.inc"
#include "game/script/gsc_vehicle_node_bindings.inc"
#include "game/script/gsc_vehicle_function_bindings.inc"
#include "game/script/gsc_vehicle_method_bindings.inc"
#include "game/script/gsc_vehicle_heli_bindings.inc"
#include "game/script/gsc_agent_bindings.inc"
#include "game/script/gsc_bot_bindings.inc"
#undef GSC_BUILT_FUNCTION
#define GSC_BUILT_FUNCTION GSC_BUILT_METHOD
#include "game/script/gsc_data_bindings.inc"
#include "game/script/gsc_math_bindings.inc"
#undef GSC_BUILT_FUNCTION
#undef GSC_BUILT_METHOD

const BuiltinHandler kHandlers[] = {
#define GSC_ROW(table, id, label, second) GScrHandler<id>::Get(),
#include "game/script/gsc_builtin_rows.inc"
#undef GSC_ROW
};

// Scans the whole row list and keeps the rows of one table, so rows of different tables may be
// mixed in the list.
void GScr_RegisterTable(GScrTable table) {
  for (int i = 0; i < kRowCount; i++) {
    if (kRows[i].table == table) Scr_RegisterBuiltin(kHandlers[i], kRows[i].second, kRows[i].id);
  }
}

}  // namespace

// The rows list no split of the general from the multiplayer functions, nor of the entity
// and multiplayer methods: each pair is walked as one table (registration is by id).
void GScr_RegisterGeneralFunctions() { GScr_RegisterTable(GENERAL_FUNCTIONS); }
void GScr_RegisterObjectiveFunctions() { GScr_RegisterTable(OBJECTIVE_FUNCTIONS); }
void GScr_RegisterExtraFunctions() { GScr_RegisterTable(EXTRA_FUNCTIONS); }
void GScr_RegisterEntityMethods() { GScr_RegisterTable(ENTITY_METHODS); }
int GScr_RegisterPlayerMethods() {
  GScr_RegisterTable(PLAYER_METHODS);
  return 0;
}
int GScr_RegisterPlayerMethods2() {
  GScr_RegisterTable(PLAYER_METHODS2);
  return 0;
}
void GScr_RegisterMoverMethods() { GScr_RegisterTable(MOVER_METHODS); }
void GScr_RegisterHudElemMethods() { GScr_RegisterTable(HUDELEM_METHODS); }
void GScr_RegisterExtraMethods() { GScr_RegisterTable(EXTRA_METHODS); }
void VEH_RegisterMethods() { GScr_RegisterTable(VEHICLE_METHODS); }
void VEH_RegisterHeliMethods() { GScr_RegisterTable(VEHICLE_METHODS2); }

int GScr_RegisterAllFunctions(int, int* errorCode) {
  // Clears the reported marks, so each new registration lets an unbound builtin be named again.
  // Registering the methods does not clear them.
  s_builtins = {};
  GScr_RegisterGeneralFunctions();
  GScr_RegisterObjectiveFunctions();
  GScr_RegisterExtraFunctions();
  *errorCode = 0;
  return 0;
}

int GScr_RegisterAllMethods(int, int* errorCode) {
  GScr_RegisterEntityMethods();
  // The second player table goes before the first; since storage is by id and ids are unique, the
  // order does not affect the result.
  GScr_RegisterPlayerMethods2();
  GScr_RegisterPlayerMethods();
  GScr_RegisterMoverMethods();
  VEH_RegisterMethods();
  VEH_RegisterHeliMethods();
  GScr_RegisterHudElemMethods();
  GScr_RegisterExtraMethods();
  *errorCode = 0;
  return 0;
}

int GScr_GetBuiltinRows(uint16_t* ids, int max) {
  int n = 0;
  for (const GScrRowInfo& r : kRows) {
    // Writes at most max ids but counts on, so the result is always the full row count: a max of 0
    // writes nothing and still returns 1590.
    if (n < max) ids[n] = r.id;
    n++;
  }
  return n;
}
