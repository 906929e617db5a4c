/*
 * Turns the map's entity text into entities, path nodes and script structs. One block of keys and
 * values at a time is parsed into the level's spawnVar, and the lookup helpers read whatever block
 * is there, so they depend on the latest parse. The main pass takes the world first and then sends
 * each block on by its class name; the path node and struct passes walk the same text again, which
 * is why the cursor is reset around them. Script builtins for finding entities, listing spawn
 * points and grounding a point share the same helpers.
 */
#include "game/g_spawn.h"

#include <cctype>
#include <initializer_list>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/path/path_nodes.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "collision/cm_load.h"
#include "collision/cm_spawns.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptmover.h"
#include "game/g_spawnvars.h"
#include "game/g_trigger.h"
#include "game/g_turret.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_script_fields.h"
#include "vehicles/veh_spawn.h"

namespace {

constexpr float DEG2RAD = 0.017453292f;

// Key types of the VM's spawn-key list.
constexpr uint8_t KEY_TYPE_STRING = 2;
constexpr uint8_t KEY_TYPE_VECTOR = 4;
constexpr uint8_t KEY_TYPE_FLOAT = 5;
constexpr uint8_t KEY_TYPE_INT = 6;

// Handles of the two script functions that build structs; while either is 0 the struct pass does
// nothing.
struct SpawnGlobals {
  uint32_t structBeginHandle;
  uint32_t structMakerHandle;
};
SpawnGlobals s_spawn;

// Declared ahead because the class tables take their addresses before the bodies appear.
void SP_script_vehicle_collmap(GameEntity* ent);
void SP_script_vehicle(GameEntity* ent);

// Searched in this order: array A is all that scripts may re-spawn.
constexpr SpawnClassDef SPAWN_CLASSES_A[] = {
    {"info_notnull", SP_info_notnull},
    {"trigger_radius", SP_trigger_radius},
    {"script_model", SP_script_model},
    {"script_origin", SP_script_origin},
    {"script_vehicle_collmap", SP_script_vehicle_collmap},
};
// Reached by map blocks but not by script re-spawns. The script_struct row serves as a marker: the
// main pass compares its function and skips the block before an entity is made.
constexpr SpawnClassDef SPAWN_CLASSES_B[] = {
    {"trigger_use_touch", SP_trigger_use_touch},
    {"trigger_use", SP_trigger_use},
    {"trigger_multiple", SP_trigger_multiple},
    {"trigger_disk", SP_trigger_disk},
    {"trigger_hurt", SP_trigger_hurt},
    {"trigger_once", SP_trigger_once},
    {"trigger_damage", SP_trigger_damage},
    {"light", SP_light},
    {"light_spot", SP_light},
    {"light_omni", SP_light},
    {"misc_mg42", SP_turret},
    {"misc_turret", SP_turret},
    {"script_brushmodel", SP_script_brushmodel},
    {"script_struct", G_ReleaseEntity},
    {"script_vehicle", SP_script_vehicle},
};

// Plain comparisons do not depend on the locale and accept negative char values, which the ctype
// functions do not.
bool G_IsDigit(char c) { return c >= '0' && c <= '9'; }
bool G_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void G_ReadVector(const char* text, float* out) {
  // Cleared first because the scan leaves missing parts alone: "1 2" gives (1, 2, 0).
  out[0] = out[1] = out[2] = 0.0f;
  std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
}

const char* G_ClassnameText() {
  const char* text;
  G_GetSpawnValue(170, "", &text);
  return text;
}

void G_SetModelFromText(GameEntity* ent, const char* text, bool setModel) {
  // "*12" selects brush model 12 and "?3" volume 3, both even when setModel is false; other text
  // is a model name and needs setModel.
  if (text[0] == '*' || text[0] == '?') {
    ent->modelIndex = static_cast<uint16_t>(G_LeadingInt(text + 1));
    ent->shapeKind = text[0] == '*' ? SV_SHAPE_BRUSH_MODEL : SV_SHAPE_VOLUME;
  } else if (setModel) {
    ent->modelIndex = G_ModelIndexForName(text);
  }
}

// A key of the VM's key-type list becomes a script variable of the entity.
void G_SetKeyTypeField(uint32_t entnum, uint32_t classNum, uint32_t key, const char* text, bool onObject,
                       uint32_t object) {
  uint8_t type = 0;
  // A key that is neither an entity field nor in the VM's list is dropped without a report.
  if (!Scr_FindKeyFieldType(key, &type)) return;
  float v[3];
  switch (type) {
    case KEY_TYPE_STRING:
      Scr_AddString(text);
      break;
    case KEY_TYPE_VECTOR:
      G_ReadVector(text, v);
      Scr_AddVector(v);
      break;
    case KEY_TYPE_FLOAT:
      Scr_AddFloat(G_LeadingFloat(text));
      break;
    case KEY_TYPE_INT:
      Scr_AddInt(G_LeadingInt(text));
      break;
    default:
      // Must leave here: no value was pushed, so there is nothing for the field setters below to
      // store.
      return;
  }
  if (onObject) {
    Scr_SetObjectField(object, key);
  } else {
    Scr_SetEntityField(entnum, classNum, key);
  }
}

GameEntity* G_ChooseSpawnRecord() {
  const char* fixedName;
  // A block may name a fixed entity, whose position in the collision map's name list decides its
  // entity number; without a match it gets an ordinary free record.
  if (CM_GetFixedEntityNameCount() && G_GetSpawnValue(SPAWN_KEY_FIXED_NUMBER, "", &fixedName) && fixedName[0]) {
    const int i = CM_FindFixedEntityName(fixedName);
    if (i >= 0) {
      GameEntity* ent = &G_GetEntities()[FIRST_REUSED_ENTITY + i];
      // This record is picked by index and not handed out by G_Spawn, so it is initialised here.
      G_InitEntity(ent);
      return ent;
    }
  }
  return G_Spawn();
}

void G_SetWorldConfigstring(int index, uint32_t key, bool musicForm) {
  const char* text;
  G_GetSpawnValue(key, "", &text);
  // A missing key still writes the string, so a value from an earlier level does not linger.
  if (!text[0]) {
    SV_SetConfigstring(index, "");
    return;
  }
  if (!musicForm) {
    SV_SetConfigstring(index, text);
    return;
  }
  // The extra 64 characters hold the fixed text and numbers around the longest value.
  char info[MAX_SPAWN_VARS_CHARS + 64];
  // A value of theme becomes n\theme\t\0\v\1000\e\1.
  std::snprintf(info, sizeof(info), "n\\%s\\t\\%i\\v\\%i\\e\\%i", text, 0, 1000, 1);
  SV_SetConfigstring(index, info);
}

}  // namespace

// Reads the number at the start of the text and ignores the rest: "-42abc" gives -42, text without
// digits 0. Values out of range end at the int32 limits.
int32_t G_LeadingInt(const char* text) {
  while (G_IsBlank(*text)) text++;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') text++;
  int64_t v = 0;
  for (; G_IsDigit(*text); text++) {
    v = v * 10 + (*text - '0');
    // Held at 2147483648, one above the largest int, so that the negative limit can still be
    // formed and long digit strings cannot overflow v.
    if (v > int64_t{INT_MAX} + 1) v = int64_t{INT_MAX} + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int32_t>(v);
}

// Finds the extent of a plain decimal number by hand before converting it, so forms such as hex,
// inf or nan, which strtof would accept, are not read as such.
float G_LeadingFloat(const char* text) {
  while (G_IsBlank(*text)) text++;
  const char* start = text;
  if (*text == '-' || *text == '+') text++;
  bool digits = false;
  while (G_IsDigit(*text)) text++, digits = true;
  if (*text == '.') {
    text++;
    while (G_IsDigit(*text)) text++, digits = true;
  }
  // A lone sign or dot is no number.
  if (!digits) return 0.0f;
  if (*text == 'e' || *text == 'E') {
    const char* e = text + 1;
    if (*e == '-' || *e == '+') e++;
    // The exponent counts only with a digit after it: "2e3" gives 2000, while "2e" gives 2.
    if (G_IsDigit(*e)) {
      while (G_IsDigit(*e)) e++;
      text = e;
    }
  }
  char number[64];
  // At most 63 characters are converted, leaving room for the terminator.
  const size_t len = static_cast<size_t>(text - start) < sizeof(number) - 1 ? static_cast<size_t>(text - start)
                                                                            : sizeof(number) - 1;
  std::memcpy(number, start, len);
  number[len] = '\0';
  return std::strtof(number, nullptr);
}

bool G_GetSpawnValue(uint32_t key, const char* defaultText, const char** out) {
  return G_SpawnVarLookup(&G_GetLevel()->spawnVar, key, defaultText, out) != 0;
}

// Returns whether the lookup found the key. A null default is allowed: when no text results, the
// output is 0.
bool G_GetSpawnInt(uint32_t key, const char* defaultText, int* out) {
  const char* text;
  const bool present = G_GetSpawnValue(key, defaultText, &text);
  *out = text ? G_LeadingInt(text) : 0;
  return present;
}

bool G_GetSpawnFloat(uint32_t key, const char* defaultText, float* out) {
  const char* text;
  const bool present = G_GetSpawnValue(key, defaultText, &text);
  *out = text ? G_LeadingFloat(text) : 0.0f;
  return present;
}

// The first matching row wins. With firstArrayOnly a class such as trigger_hurt is not found,
// although a map block can use it. The row lives in a constant table, so the pointer stays valid.
const SpawnClassDef* G_FindSpawnClass(const char* classname, bool firstArrayOnly) {
  for (const SpawnClassDef& row : SPAWN_CLASSES_A) {
    if (I_striStartsWithWord(classname, row.name)) return &row;
  }
  if (firstArrayOnly) return nullptr;
  for (const SpawnClassDef& row : SPAWN_CLASSES_B) {
    if (I_striStartsWithWord(classname, row.name)) return &row;
  }
  return nullptr;
}

// Copies the current block into the entity: known keys go into record fields by offset, the others
// may become script variables. Runs before the class's spawn function, which can then read the
// filled fields.
void G_ParseSpawnFields(GameEntity* ent, const char* codeClassname, bool setModel) {
  const SpawnKeyValues& sv = G_GetLevel()->spawnVar;
  // Without an entity array for the class there is nowhere to store script variables, so unknown
  // keys are skipped.
  const bool scriptFields = Scr_GetClassEntityArray(CLASS_NUM_ENTITY) != 0;
  for (int i = 0; i < sv.count && i < MAX_SPAWN_VARS; i++) {
    const uint32_t key = sv.keys[i];
    const char* text = sv.values[i];
    const ScriptFieldDef* f = G_FindEntityFieldByCanonicalId(key);
    if (!f) {
      if (scriptFields) G_SetKeyTypeField(ent->s.number, CLASS_NUM_ENTITY, key, text, false, 0);
      continue;
    }
    uint8_t* field = reinterpret_cast<uint8_t*>(ent) + f->offset;
    switch (f->type) {
      case F_INT: {
        const int32_t v = G_LeadingInt(text);
        std::memcpy(field, &v, sizeof(v));
        break;
      }
      case F_FLOAT: {
        const float v = G_LeadingFloat(text);
        std::memcpy(field, &v, sizeof(v));
        break;
      }
      case F_STRING: {
        auto* slot = reinterpret_cast<uint32_t*>(field);
        const uint32_t id = SL_GetString(text, 0);
        // The field takes the string first and only then is the reference from SL_GetString given
        // back, so the string cannot vanish in between.
        Scr_SetString(slot, id);
        SL_RemoveRefToString(id);
        break;
      }
      case F_VECTOR:
        G_ReadVector(text, reinterpret_cast<float*>(field));
        break;
      case F_MODEL:
        G_SetModelFromText(ent, text, setModel);
        break;
      default:
        break;
    }
  }
  // The loop writes raw values in whatever order the keys come, so origin and angles go through
  // their setters once all are read.
  G_SetEntityOrigin(ent, ent->currentOrigin);
  G_SetEntityAngles(ent, ent->currentAngles);
  // Null for a class that has no table row; the code class name then stays as it was.
  if (codeClassname) {
    const uint32_t id = SL_GetString(codeClassname, 0);
    Scr_SetString(&ent->codeClassname, id);
    SL_RemoveRefToString(id);
  }
}

void SP_worldspawn() {
  const char* classname = G_ClassnameText();
  // The class name must be the whole word here, in any case; map blocks are not reordered to find
  // the world.
  if (I_stricmp(classname, "worldspawn") != 0) {
    Com_Error(ERR_DROP, "\x1fSP_worldspawn: The first entity isn't 'worldspawn'");
  }
  G_SetWorldConfigstring(CS_WORLD_MUSIC, SPAWN_KEY_MUSIC, true);
  SV_SetConfigstring(CS_WORLD_MUSIC_SECOND, "");
  G_SetWorldConfigstring(CS_WORLD_TIMED_SOUND, SPAWN_KEY_TIMED_SOUND, true);
  const char* north;
  G_GetSpawnValue(SPAWN_KEY_NORTH, "", &north);
  GameLevel* level = G_GetLevel();
  SV_SetConfigstring(CS_WORLD_NORTH, north[0] ? north : "0");
  // The direction is stored as sine and cosine: 90 degrees gives 1 and 0. Without the key the pair
  // is 0 and 1, the same as for 0 degrees.
  const float angle = north[0] ? G_LeadingFloat(north) * DEG2RAD : 0.0f;
  level->northSin = north[0] ? std::sin(angle) : 0.0f;
  level->northCos = north[0] ? std::cos(angle) : 1.0f;
  // The world has a fixed entity number, so its record is filled in place and not taken from
  // G_Spawn.
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  int flags;
  G_GetSpawnInt(986, "0", &flags);
  world->spawnFlags = static_cast<uint32_t>(flags);
  world->s.number = ENTITYNUM_WORLD;
  Scr_SetString(&world->codeClassname, scr_const.worldspawn);
  Scr_SetString(&world->classname, scr_const.worldspawn);
  world->inUse = 1;
}

// Sends the current block to its builder. Nodes, actors and structs leave before an entity is
// chosen, so they use up no entity record.
void G_SpawnFromSpawnVars() {
  const char* classname = G_ClassnameText();
  if (I_strnicmp(classname, "node_", 5) == 0) {
    Path_SpawnNode();
    return;
  }
  if (I_striStartsWithWord(classname, "info_vehicle_node")) {
    VEH_SpawnPathNode(classname);
    return;
  }
  if (I_strnicmp(classname, "actor_", 6) == 0) return;
  if (std::strncmp(classname, "weapon_", 7) == 0) {
    // The weapon name is what follows the 7-character prefix. An unknown weapon falls through to
    // the class tables below.
    const WeaponValue weapon = G_GetWeaponForName(classname + 7);
    if (weapon) {
      GameEntity* ent = G_Spawn();
      // Passes false so that a model name in the block is ignored and does not set the item's
      // model index.
      G_ParseSpawnFields(ent, classname, false);
      G_SpawnWeaponItem(ent, weapon);
      return;
    }
  }
  const SpawnClassDef* row = G_FindSpawnClass(classname, false);
  if (row && row->spawn == G_ReleaseEntity) return;  // script structs come in their own pass
  GameEntity* ent = G_ChooseSpawnRecord();
  // A class without a row still yields an entity with its fields filled; it merely runs no spawn
  // function.
  G_ParseSpawnFields(ent, row ? row->name : nullptr, true);
  if (row) row->spawn(ent);
}

// Runs a class's spawn function on an entity that already exists, using the classname field and
// not the map text. False means that nothing was spawned and the caller still has the entity as it
// was.
bool G_SpawnEntityByClassname(GameEntity* ent) {
  const char* classname = ent->classname ? SL_ConvertToString(ent->classname) : "";
  if (!classname[0]) return false;
  if (std::strncmp(classname, "weapon_", 7) == 0) {
    if (const WeaponValue weapon = G_GetWeaponForName(classname + 7)) {
      G_SpawnWeaponItem(ent, weapon);
      return true;
    }
  }
  // Limited to the first table, so map-only classes such as script_brushmodel are refused.
  const SpawnClassDef* row = G_FindSpawnClass(classname, true);
  if (!row) return false;
  const uint32_t id = SL_GetString(row->name, 0);
  // Set before the spawn function runs, with the table's spelling and not the one the script used.
  Scr_SetString(&ent->codeClassname, id);
  SL_RemoveRefToString(id);
  row->spawn(ent);
  return true;
}

// The first block must exist and be the world; the rest are spawned in map order until the parser
// reports the end.
void SpawnEntities() {
  GameLevel* level = G_GetLevel();
  if (!G_ParseSpawnKeyValues(&level->spawnVar)) Com_Error(ERR_DROP, "\x1fSpawnEntities: no entities");
  SP_worldspawn();
  while (G_ParseSpawnKeyValues(&level->spawnVar)) G_SpawnFromSpawnVars();
  // The parser's position is shared, so a later pass over the same text has to find it at the
  // start.
  G_ResetSpawnCursor();
}

// Walks the whole map text but builds only path nodes, passing over every other block.
void G_SpawnPathNodes() {
  GameLevel* level = G_GetLevel();
  G_ResetSpawnCursor();
  // The vehicle nodes too: the vehicles' path positions in the archive name them by index.
  VEH_ResetPathNodeCount();
  while (G_ParseSpawnKeyValues(&level->spawnVar)) {
    const char* classname = G_ClassnameText();
    if (I_strnicmp(classname, "node_", 5) == 0) {
      Path_SpawnNode();
    } else if (I_striStartsWithWord(classname, "info_vehicle_node")) {
      VEH_SpawnPathNode(classname);
    }
  }
  G_ResetSpawnCursor();
  // Linking waits until all blocks are read, because a node may refer to one that comes later in
  // the text.
  VEH_LinkPathNodes();
}

void G_SetScriptStructHandles(uint32_t begin, uint32_t maker) {
  s_spawn.structBeginHandle = begin;
  s_spawn.structMakerHandle = maker;
}

// Without the game type's struct functions (its scripts not loaded) there is nothing to run.
void G_SpawnScriptStructs() {
  if (!s_spawn.structBeginHandle || !s_spawn.structMakerHandle) return;
  // The begin function runs once before any struct is made; its thread is not needed afterwards,
  // so the kept reference is dropped at once.
  Scr_RemoveObjectRef(Scr_ExecThreadKeepRef(s_spawn.structBeginHandle, 0));
  GameLevel* level = G_GetLevel();
  G_ResetSpawnCursor();
  while (G_ParseSpawnKeyValues(&level->spawnVar)) {
    if (!I_striStartsWithWord(G_ClassnameText(), "script_struct")) continue;
    const uint16_t thread = Scr_ExecThreadKeepRef(s_spawn.structMakerHandle, 0);
    // The maker function returns the new struct as its first value; any other type, or no value,
    // skips the block.
    const ScriptValue* made = Scr_GetNumParam() ? Scr_GetValue(0) : nullptr;
    const uint32_t object = made && made->type == VAR_POINTER ? made->u.pointerValue : 0;
    // Take a reference before the return values are cleared, since they may hold the only other
    // one.
    if (object) Scr_AddRefToObject(object);
    Scr_ClearOutParams();
    Scr_RemoveObjectRef(thread);
    if (!object) continue;
    for (int i = 0; i < level->spawnVar.count; i++) {
      // With onObject true the entity and class numbers are not used, hence the zeros.
      G_SetKeyTypeField(0, 0, level->spawnVar.keys[i], level->spawnVar.values[i], true, object);
    }
    // Balances the reference taken above, now that all fields are set.
    Scr_RemoveRefToObject(object);
  }
  G_ResetSpawnCursor();
}

// A named point for scripts: it keeps the origin its block gave.
void SP_info_notnull(GameEntity* ent) { G_SetEntityOrigin(ent, ent->currentOrigin); }

// A light names one of the map's primary lights; the graphics world's light table is not
// loaded yet, so every index is outside it and the entity goes as one without the key would.
void SP_light(GameEntity* ent) { G_ReleaseEntity(ent); }

namespace {

void SP_script_vehicle_collmap(GameEntity* ent) {
  ent->contents = 0;
  ent->s.eType = ET_VEHICLE_COLLMAP;
}

// A map vehicle gets its collmap at the end of the level start; spawn flag 2 makes a spawner.
void SP_script_vehicle(GameEntity* ent) {
  const char* defName;
  G_GetSpawnValue(SPAWN_KEY_VEHICLE_TYPE, "", &defName);
  if (ent->spawnFlags & 2) {
    VEH_InitSpawner(ent, defName);
    return;
  }
  VEH_SpawnVehicle(ent, defName, nullptr, 1);
}

}  // namespace

namespace {

// The entity field of a key argument for the lookup builtins: -1 when the key is no entity
// field (a script error), or a field of another record kind (yielding nothing).
int G_LookupKeyField(uint32_t keyArg, bool* otherKind) {
  const char* key = Scr_GetString(keyArg);
  const int field = key ? Scr_GetClassFieldOffset(CLASS_NUM_ENTITY, key) : -1;
  *otherKind = field >= 0 && (static_cast<uint32_t>(field) & FIELD_KIND_MASK) != 0;
  // The code runs on after the error is raised, so callers must still check for a negative result.
  if (field < 0) Scr_Error();
  return field;
}

bool G_EntityStringFieldIs(const GameEntity* ent, const ScriptFieldDef& f, uint32_t value) {
  uint32_t id;
  std::memcpy(&id, reinterpret_cast<const uint8_t*>(ent) + f.offset, sizeof(id));
  // Strings are shared by id, so equal ids mean equal text and no characters need comparing.
  return id == value;
}

}  // namespace

// Finds the one entity whose string field has the given value. No match pushes nothing.
void GScr_GetEnt() {
  const uint32_t value = Scr_GetConstString(0);
  bool otherKind;
  const int field = G_LookupKeyField(1, &otherKind);
  if (field < 0 || otherKind || field >= ENTITY_FIELD_COUNT) return;
  const ScriptFieldDef& f = g_entityFields[field];
  // Fields that are not strings yield nothing here, without an error, unlike in the array version.
  if (f.type != F_STRING) return;
  GameEntity* found = nullptr;
  GameEntity* ents = G_GetEntities();
  for (int i = 0; i < MAX_GENTITIES; i++) {
    if (!ents[i].inUse || !G_EntityStringFieldIs(&ents[i], f, value)) continue;
    // A second match is an error, so the scan goes on after the first hit and pushes only once it
    // is complete.
    if (found) {
      Scr_Error();
      return;
    }
    found = &ents[i];
  }
  if (found) Scr_PushEntity(found);
}

// Scriptable entities are not built, so none is left out.
void GScr_GetEntArray() {
  GameEntity* ents = G_GetEntities();
  const int count = MAX_GENTITIES;
  // Without arguments the array holds every entity in use.
  if (Scr_GetNumParam() == 0) {
    Scr_MakeArray();
    for (int i = 0; i < count; i++) {
      if (!ents[i].inUse) continue;
      Scr_PushEntity(&ents[i]);
      Scr_AppendToArray();
    }
    return;
  }
  const uint32_t value = Scr_GetConstString(0);
  bool otherKind;
  const int field = G_LookupKeyField(1, &otherKind);
  if (field < 0 || otherKind) return;
  if (field >= ENTITY_FIELD_COUNT || g_entityFields[field].type != F_STRING) {
    Scr_Error();
    return;
  }
  const ScriptFieldDef& f = g_entityFields[field];
  // Made only after the arguments have passed, so an error leaves no array behind; when nothing
  // matches the script gets an empty one.
  Scr_MakeArray();
  for (int i = 0; i < count; i++) {
    if (!ents[i].inUse || !G_EntityStringFieldIs(&ents[i], f, value)) continue;
    Scr_PushEntity(&ents[i]);
    Scr_AppendToArray();
  }
}

namespace {

constexpr int SPAWNMOD_COL_MAP = 0;
constexpr int SPAWNMOD_COL_ACTION = 1;
// Origin and angles take three columns each, 2 to 4 and 5 to 7, which is why the numbers jump.
constexpr int SPAWNMOD_COL_ORIGIN = 2;
constexpr int SPAWNMOD_COL_ANGLES = 5;
constexpr int SPAWNMOD_COL_NAME = 8;
constexpr int SPAWNMOD_COL_TARGET = 9;
constexpr int SPAWNMOD_COL_TARGETNAME = 10;
constexpr int SPAWNMOD_COL_NOTEWORTHY = 11;

// One spawn point as a struct appended to the array below the top.
void G_AppendSpawnPoint(const char* classname, uint32_t target, uint32_t noteworthy, uint32_t targetname,
                        const float* origin, const float* angles, int index) {
  // Each value pushed below is taken up by the field setter after it, so the struct is on top
  // again for the next one, and the final append needs the array directly beneath it.
  Scr_MakeStruct();
  Scr_AddString(classname);
  Scr_SetStructField(170);
  Scr_AddConstString(target);
  Scr_SetStructField(1188);
  Scr_AddConstString(noteworthy);
  Scr_SetStructField(920);
  Scr_AddVector(origin);
  Scr_SetStructField(738);
  Scr_AddVector(angles);
  Scr_SetStructField(65);
  // Ids 0 and 1 count as no name, and the field is then left undefined.
  if (targetname > 1) {
    Scr_AddConstString(targetname);
    Scr_SetStructField(1190);
  }
  Scr_AddInt(index);
  Scr_SetStructField(516);
  Scr_AppendToArray();
}

// The returned id carries a reference that the caller has to release.
uint32_t G_CellString(const StringTable* table, int row, int column) {
  return SL_GetString(StringTable_GetColumnValueForRow(table, row, column), 0);
}

}  // namespace

// Builds the array of spawn points with the given name: first the map's own, as changed by the
// table, then those the table adds. Scripts see one running index over both groups.
void GScr_GetSpawnArray() {
  if (Scr_GetNumParam() == 0) return;  // the message asking for a name goes nowhere
  const char* given = Scr_GetString(0);
  if (!given) return;
  char name[MAX_SPAWN_VARS_CHARS];
  std::snprintf(name, sizeof(name), "%s", given);
  const StringTable* table = nullptr;
  StringTable_GetAsset("mp/spawnMod.csv", &table);
  const char* map = Dvar_GetStringByHash(G_DVAR_MAPNAME);
  Scr_MakeArray();
  int count;
  const CollisionSpawnRecord* records = CM_GetSpawnRecords(&count);
  int index = 0;
  for (int i = 0; i < count; i++) {
    const CollisionSpawnRecord& r = records[i];
    if (std::strcmp(SL_ConvertToString(r.name), name) != 0) continue;
    // Counted before the table can remove the point, so numbers stay tied to the map: if the
    // second of three is removed, the others keep 0 and 2.
    const int at = index++;
    // Local copies, because the modification writes to them and the collision map's records must
    // stay unchanged.
    float origin[3] = {r.origin[0], r.origin[1], r.origin[2]};
    float angles[3] = {r.angles[0], r.angles[1], r.angles[2]};
    uint32_t target = r.target, targetname = r.targetname, noteworthy = r.scriptNoteworthy;
    if (!BG_GetSpawnModification(table, map, at, r.name, origin, angles, &target, &targetname, &noteworthy, false)) {
      continue;
    }
    // Done after the modification, so a point the table has moved is grounded at its new place.
    BG_DropToGround(origin, false);
    G_AppendSpawnPoint(name, target, noteworthy, targetname, origin, angles, at);
  }
  // Rows are visited from last to first, so the last matching row gets the lowest of the added
  // indices. After five map points it would be number 5.
  for (int row = StringTable_GetRowCount(table) - 1; row >= 0; row--) {
    if (std::strcmp(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_MAP), map) != 0) continue;
    // The action matches in any case, while map and point name must match exactly.
    if (I_stricmp(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_ACTION), "add") != 0) continue;
    if (std::strcmp(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_NAME), name) != 0) continue;
    float origin[3], angles[3];
    for (int k = 0; k < 3; k++) {
      origin[k] = G_LeadingFloat(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_ORIGIN + k));
      angles[k] = G_LeadingFloat(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_ANGLES + k));
    }
    BG_DropToGround(origin, false);
    const uint32_t target = G_CellString(table, row, SPAWNMOD_COL_TARGET);
    const uint32_t targetname = G_CellString(table, row, SPAWNMOD_COL_TARGETNAME);
    const uint32_t noteworthy = G_CellString(table, row, SPAWNMOD_COL_NOTEWORTHY);
    // The empty-name id is passed on as 0 so that the field is left out; the variable itself keeps
    // the real id for the release below.
    G_AppendSpawnPoint(name, target, noteworthy, targetname == scr_const.noString ? 0 : targetname, origin, angles,
                       index++);
    // Gives back the three references from the table cells once the struct has taken the strings.
    for (uint32_t id : {target, targetname, noteworthy}) SL_RemoveRefToString(id);
  }
}

// Works on a local copy and pushes the result as a new vector, so the script's own argument is not
// changed.
void GScr_PlaceOnGround() {
  float point[3] = {};
  Scr_GetVector(0, point);
  BG_DropToGround(point, false);
  Scr_AddVector(point);
}
