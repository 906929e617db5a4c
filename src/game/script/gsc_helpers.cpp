/*
 * Gathers the shared steps of script builtins: reading and checking arguments, converting and
 * pushing results, and a few entity, omnvar and class-array operations. The argument helpers raise
 * the script error themselves and then return a neutral value such as null, 0 or false, which
 * their callers test before going on. Pushing helpers write straight to the script's result, so
 * each belongs at the end of a builtin. The class-array functions stand apart: they set up and
 * tear down the tables through which scripts reach entities, HUD elements and path nodes.
 */
#include "game/script/gsc_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ai/path/path_fields.h"
#include "anim/xanim.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_hud_elem.h"
#include "net/omnvar.h"
#include "script/scr_animtree.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"
#include "vehicles/veh_path.h"

void Scr_PushEntityOrUndefined(GameEntity* ent) {
  if (ent) {
    Scr_PushEntity(ent);
  } else {
    Scr_AddUndefined();
  }
}

GameEntity* Scr_GetPlayerEntityArg(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArg(index);
  // A null entity is returned as it is, without raising a further error here.
  if (ent && !ent->client) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

void Scr_PushVectorOrUndefined(const float* v) {
  if (v) {
    Scr_AddVector(v);
  } else {
    Scr_AddUndefined();
  }
}

// Weapon index 0 means no weapon and has no name to build, so the caller chooses whether scripts
// see undefined or the text "none".
void Scr_PushWeaponName(WeaponValue weapon, bool alt, bool undefinedForNone) {
  if (BG_GetWeaponIndex(weapon) == 0) {
    if (undefinedForNone) {
      Scr_AddUndefined();
    } else {
      Scr_AddString("none");
    }
    return;
  }
  char name[BG_WEAPON_NAME_SIZE];
  Scr_AddString(BG_GetWeaponNameEx(weapon, alt, name, sizeof(name)));
}

bool Scr_CheckWeaponNameMatches(WeaponValue weapon, uint8_t alternate, const char* name) {
  // Starts as "none", so a script naming "none" matches weapon index 0. Names compare without
  // regard to case.
  char full[BG_WEAPON_NAME_SIZE] = "none";
  if (BG_GetWeaponIndex(weapon)) BG_GetWeaponNameEx(weapon, alternate != 0, full, sizeof(full));
  if (!name) return false;  // a refused argument: its error is raised
  if (!I_stricmp(full, name)) return true;
  Scr_Error();
  return false;
}

// Combines the team names from argument first to the last into one bit mask. "all" returns at
// once, so later arguments are not looked at.
int Scr_GetTeamMaskArgs(uint32_t first) {
  int mask = 0;
  const uint32_t all = SL_FindString("all");
  const uint32_t badGuys = SL_FindString("bad_guys");
  for (uint32_t i = first; i < Scr_GetNumParam(); i++) {
    const uint32_t name = Scr_GetConstString(i);
    if (name && name == all) return mask | static_cast<int>(GSC_TEAM_MASK_ALL);
    // The test for a zero name keeps an argument without a string from matching a looked-up id
    // that is itself zero.
    if (name && name == badGuys) {
      mask |= static_cast<int>(GSC_TEAM_MASK_BAD_GUYS);
    } else {
      // Other names become one bit by team number, so team 2 adds 4.
      mask |= 1 << G_TeamFromString(name);
    }
  }
  return mask;
}

static GameEntity* G_EntityOfObject(uint32_t id) {
  const ScriptEntityRef r = ScriptEntityRef::FromWord(Scr_GetEntityRefFromObject(id));
  // The modulo keeps the index inside the entity array whatever number the reference holds.
  return &G_GetEntities()[r.entnum % MAX_GENTITIES];
}

// Accepts a single entity or an array of them. An argument that is absent or of another kind gives
// a count of 0 without an error; after an error, count covers the entities stored before it.
void Scr_GetEntityListArg(uint32_t index, int capacity, GameEntity** out, int* count) {
  *count = 0;
  if (index >= Scr_GetNumParam() || Scr_GetType(index) != VAR_POINTER) return;
  const uint32_t id = Scr_GetObject(index);
  const uint32_t type = Scr_GetObjectTypeById(id);
  if (type == VAR_ENTITY) {
    if (capacity < 1) {
      Scr_Error();
      return;
    }
    out[(*count)++] = G_EntityOfObject(id);
    return;
  }
  if (type != VAR_ARRAY) return;
  for (uint32_t child = Scr_GetFirstChild(id); child; child = Scr_GetNextSibling(id, child)) {
    const uint32_t childType = Scr_GetChildType(id, child);
    const uint32_t object = childType == VAR_POINTER ? Scr_GetChildValue(id, child).pointerValue : 0;
    const uint32_t objectType = object ? Scr_GetObjectTypeById(object) : VAR_UNDEFINED;
    // Entities deleted since the script built its array are skipped, and so use up no capacity.
    if (objectType == VAR_DEAD_ENTITY) continue;
    // A non-object element has objectType undefined and fails here, as does one entity more than
    // out can hold.
    if (objectType != VAR_ENTITY || *count >= capacity) {
      Scr_Error();
      return;
    }
    out[(*count)++] = G_EntityOfObject(object);
  }
}

uint32_t Scr_GetArrayArg(uint32_t index) {
  if (index < Scr_GetNumParam() && Scr_GetType(index) == VAR_POINTER && Scr_GetObjectType(index) == VAR_ARRAY) {
    return Scr_GetObject(index);
  }
  Scr_Error();
  return 0;
}

void Scr_CheckIdentifierChars(uint32_t, const char* text, int length) {
  if (length < 2) return;
  for (int i = 0; i < length; i++) {
    // Plain ASCII ranges keep the result independent of the locale, and the unsigned char keeps
    // bytes above 127 from turning negative. The first bad character ends the scan, so at most one
    // error is raised.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) {
      Scr_Error();
      return;
    }
  }
}

// The upper bits of the number select the word and the low five the bit: bit 37 is bit 5 of
// words[1]. The caller must keep bit within the array.
void Scr_ClearMaskBit(uint32_t* words, uint32_t bit) { words[bit >> 5] &= ~(1u << (bit & 31)); }

void Scr_CheckClientConnected(const GameEntity* ent) {
  if (!ent->client || ent->client->connected != 2) Scr_Error();
}

int32_t Scr_SaturateToInt(float value) {
  // NaN is the one value unequal to itself. Casting it, or a value outside the int range, would be
  // undefined behaviour, hence the tests before the cast.
  if (!(value == value)) return 0;
  // The constant rounds to 2147483648.0 as a float, so the comparison catches the first float too
  // large for an int.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The three variants differ only in fractions of a millisecond: 0.0012 seconds gives 1 truncated,
// 1 rounded and 2 ceiled, while 0.0016 gives 1, 2 and 2. Huge values saturate instead of wrapping.
int32_t Scr_SecondsToMsTruncated(float seconds) { return Scr_SaturateToInt(seconds * 1000.0f); }
int32_t Scr_SecondsToMsRounded(float seconds) { return Scr_SaturateToInt(std::floor(seconds * 1000.0f + 0.5f)); }
int32_t Scr_SecondsToMsCeiled(float seconds) { return Scr_SaturateToInt(std::ceil(seconds * 1000.0f)); }

const char* StringTable_LookupByName(const char* tableName, int searchColumn, const char* value, int resultColumn) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(tableName, &table);
  // The database can supply a default asset in place of a table; that counts as no table, so the
  // caller gets null.
  if (!table || DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, tableName)) return nullptr;
  return StringTable_Lookup(table, searchColumn, value, resultColumn);
}

// Appends the children to the script array the caller has already pushed, in the order of the
// sibling chain. With recurse, an entity follows its descendants: children A and B, where A has a
// child A1, give A1, A, B. The explicit stack avoids deep recursion, but being static it allows
// only one walk at a time.
void Scr_PushLinkedChildren(GameEntity* parent, bool recurse) {
  // Each frame is the next child to visit at one depth; a child's children are visited before
  // the child is pushed.
  static GameEntity* stack[MAX_GENTITIES];
  static bool expanded[MAX_GENTITIES];
  int depth = 0;
  stack[depth] = parent->firstChild;
  expanded[depth] = false;
  while (depth >= 0) {
    GameEntity* child = stack[depth];
    if (!child) {
      depth--;
      continue;
    }
    // The frame stays on this child while its children are walked; the expanded flag then stops a
    // second descent when the walk returns. The depth test keeps the stack within its arrays.
    if (recurse && !expanded[depth] && child->firstChild && depth + 1 < MAX_GENTITIES) {
      expanded[depth] = true;
      stack[++depth] = child->firstChild;
      expanded[depth] = false;
      continue;
    }
    Scr_PushEntity(child);
    Scr_AppendToArray();
    // Siblings are chained through the tag link, so a child without one ends its level.
    stack[depth] = child->tagLink ? child->tagLink->nextSibling : nullptr;
    expanded[depth] = false;
  }
}

bool G_EntitiesTouch(GameEntity* a, GameEntity* b) {
  GameEntity* query = a;
  GameEntity* volume = b;
  // One of the two must have shape kind 0, as it is reduced to simple bounds for the query. If
  // only b qualifies, the roles are swapped so that the other shape is always the one tested
  // against.
  if (a->shapeKind != 0) {
    if (b->shapeKind != 0) {
      Scr_Error();
      return false;
    }
    std::swap(query, volume);
  }
  SvTouchQuery q;
  for (int i = 0; i < 3; i++) q.origin[i] = query->currentOrigin[i] + query->box.centre[i];
  q.radius = std::max(query->box.half[0], query->box.half[1]);
  // The half height is never below the radius: half sizes 16, 16, 36 give 16 and 36, but 40, 20,
  // 10 give 40 and 40.
  q.halfHeight = std::max(q.radius, query->box.half[2]);
  return SV_BoundsTouchEntity(&q, volume);
}

// Mode 1 uses the forward vector alone, mode 2 forward and up, and another mode gives fixed
// angles. Mode 2 works in place, so the caller's up and second vectors are overwritten.
void G_AnglesFromForwardUp(int mode, float (*record)[3], float* out) {
  float* forward = record[0];
  float* second = record[1];
  float* up = record[2];
  if (mode == 1) {
    Math_VectorToAngles(forward, out);
    return;
  }
  if (mode != 2) {
    out[0] = 270.0f;
    out[1] = 0.0f;
    out[2] = 0.0f;
    return;
  }
  // Removes the part of up that lies along forward, which is exact only for a unit forward.
  // Forward (1,0,0) with up (1,0,1) has d = 1 and leaves (0,0,1); the cross product below then
  // gives (0,1,0).
  const float d = forward[0] * up[0] + forward[1] * up[1] + forward[2] * up[2];
  for (int i = 0; i < 3; i++) up[i] -= forward[i] * d;
  const float length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  // An up vector that is zero or parallel to forward leaves nothing to normalise, so this stops
  // before the division, with out unwritten.
  if (length == 0.0f) {
    Scr_Error();
    return;
  }
  for (int i = 0; i < 3; i++) up[i] /= length;
  second[0] = up[1] * forward[2] - up[2] * forward[1];
  second[1] = up[2] * forward[0] - up[0] * forward[2];
  second[2] = up[0] * forward[1] - up[1] * forward[0];
  const float axis[3][3] = {{forward[0], forward[1], forward[2]},
                            {second[0], second[1], second[2]},
                            {up[0], up[1], up[2]}};
  Math_AxisToAngles(axis, out);
}

static bool G_IsFiniteVector(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void G_ScriptSetOrigin(GameEntity* ent) {
  float origin[3];
  Scr_GetVector(0, origin);
  // Checked before the entity changes, so a refused origin leaves it where it was.
  if (!G_IsFiniteVector(origin) || ent->s.pos.trType == 11) {
    Scr_Error();
    return;
  }
  G_SetEntityOrigin(ent, origin);
  // Linking depends on the position, so a linked entity is linked again after the move; an
  // unlinked one stays unlinked.
  if (ent->linked) SV_LinkEntity(ent);
}

void G_ScriptSetAngles(GameEntity* ent) {
  if (ent->s.apos.trType == 11) {
    Scr_Error();
    return;
  }
  float angles[3];
  Scr_GetVector(0, angles);
  G_SetEntityAngles(ent, angles);
  if (ent->linked) SV_LinkEntity(ent);
}

// Pushes the value in the form its type calls for. False means that nothing was pushed, for an
// unknown type or a string that cannot be resolved.
bool Scr_AddOmnvarValue(const OmnvarDef* def, const OmnvarSlot* slot) {
  switch (def->type) {
    case OMNVAR_TYPE_BOOL:
      Scr_AddBool(slot->value != 0);
      return true;
    case OMNVAR_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, &slot->value, sizeof(f));
      Scr_AddFloat(f);
      return true;
    }
    case OMNVAR_TYPE_INT:
      // Undoes the offset that Scr_SetOmnvarFromArg applies: with base -10, the value 5 is stored
      // as 15 and read back as 5. The sum is unsigned, so it wraps without signed overflow.
      Scr_AddInt(static_cast<int32_t>(slot->value + static_cast<uint32_t>(def->encodeBase)));
      return true;
    case OMNVAR_TYPE_TIME:
      Scr_AddInt(static_cast<int32_t>(slot->value));
      return true;
    case OMNVAR_TYPE_STRING: {
      const char* text = nullptr;
      if (Omnvar_GetStringValue(def, slot, &text)) {
        Scr_AddString(text);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return false;
}

// The value is read from argument 1 whatever the index is. Refused values break out of the switch
// to the one shared error at the end.
bool Scr_SetOmnvarFromArg(int index, OmnvarSlot* slot) {
  const OmnvarDef* def = Omnvar_GetDef(index);
  if (!def) {
    Scr_Error();
    return false;
  }
  switch (def->type) {
    case OMNVAR_TYPE_BOOL:
      slot->value = Scr_GetInt(1) != 0 ? 1 : 0;
      return true;
    case OMNVAR_TYPE_FLOAT: {
      const float f = Scr_GetFloat(1);
      std::memcpy(&slot->value, &f, sizeof(f));
      return true;
    }
    case OMNVAR_TYPE_INT: {
      const int32_t v = Scr_GetInt(1);
      // Both limits are allowed values. The test precedes the store, so an out-of-range number
      // leaves the slot as it was.
      if (v < def->minValue || v > def->maxValue) break;
      // Stored against the base the network code encodes with (the minimum of a bounded one).
      slot->value = static_cast<uint32_t>(v) - static_cast<uint32_t>(def->encodeBase);
      return true;
    }
    case OMNVAR_TYPE_TIME: {
      const int32_t v = Scr_GetInt(1);
      if (v < 0) break;
      slot->value = static_cast<uint32_t>(v);
      return true;
    }
    case OMNVAR_TYPE_STRING: {
      const char* text = Scr_GetString(1);
      if (text && Omnvar_SetStringValue(def, slot, text)) return true;
      break;
    }
    default:
      break;
  }
  Scr_Error();
  return false;
}

// Each class is freed before it is allocated, so a repeated call starts from new arrays. The
// fields are registered only after the loop, when all classes have theirs.
void GScr_CreateClassArrays() {
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) {
    Scr_FreeClassArrays(c);
    Scr_AllocClassArrays(c);
  }
  G_RegisterEntityFields();
  G_RegisterHudElemFields();
  Path_RegisterNodeFields();
  VEH_RegisterPathNodeFields();
}

void GScr_FreeClassArrays() {
  if (!Scr_AreClassesActive()) return;
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) {
    const uint32_t entities = Scr_GetClassEntityArray(c);
    // Always takes the current first child, because freeing an entity can change the list being
    // walked.
    while (const uint32_t e = entities ? Scr_GetFirstChild(entities) : 0) {
      const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(entities, e));
      if (key.type == VAR_INTEGER) Scr_FreeEntityNum(static_cast<uint32_t>(key.u.intValue), c);
      // If the entry is still first, freeing did not unlink it, so it is removed here; otherwise
      // the loop would meet the same entry forever.
      if (Scr_GetFirstChild(entities) == e) Scr_RemoveVariable(entities, e);
    }
  }
  // Runs while the class arrays still exist, since they are freed only in the loop that follows.
  Scr_FreeRemovedEntities();
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_FreeClassArrays(c);
}

const XAnimSet* Scr_GetLeafAnimArg(uint32_t index, int* node) {
  // The word packs the tree number in its upper 16 bits and the node in its lower 16: 0x00030012
  // is node 18 of tree 3.
  const uint32_t anim = Scr_GetAnim(index, nullptr);
  const XAnimSet* anims = Scr_GetGameAnimTree(anim >> 16);
  *node = static_cast<int>(anim & 0xFFFF);
  // The size test comes before the leaf test, so XAnim_IsLeaf is asked only about nodes the tree
  // has. After a refusal node still holds the unpacked number, so callers must go by the null
  // result.
  if (!anims || *node >= XAnim_GetSize(anims) || !XAnim_IsLeaf(anims, *node)) {
    Scr_Error();
    return nullptr;
  }
  return anims;
}
