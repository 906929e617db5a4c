/*
 * Connects script field access to the game's records. A field number holds a record kind in its
 * masked bits and a row in the rest; kind 0 uses the entity table here, and other kinds go to the
 * sentient, client, agent or vehicle code. Reads push their value to the script VM, and pushing
 * nothing is how a field reads as undefined, while writes take their value from parameter 0. The
 * rest copies fields between entities, moves entities for scripts, resolves entity arguments and
 * starts entity threads.
 */
#include "game/g_scr_fields.h"

#include <cmath>
#include <cstring>

#include "ai/path/path_fields.h"
#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_utils.h"
#include "game/script/gsc_agent.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_fields.h"
#include "game/script/gsc_hud_elem.h"
#include "game/script/gsc_record_fields.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_script_fields.h"

namespace {

// Both script setters for origin and angles refuse an entity whose trajectory has this type.
constexpr uint32_t TR_ANIMATED = 11;

// The offset counts bytes from the start of the record. Nothing checks T against the real member,
// so a table row's type has to match the field it points at.
template <typename T>
T& FieldAt(void* record, size_t offset) {
  return *reinterpret_cast<T*>(static_cast<uint8_t*>(record) + offset);
}

// Read-only rows refuse every write.
void G_ReadOnlyField(GameEntity*, int) { Scr_Error(); }

// Goes through G_ScriptSetOrigin so that its checks and the relinking happen; a plain vector write
// would change currentOrigin alone.
void G_SetOriginField(GameEntity* ent, int) {
  float v[3];
  Scr_GetVector(0, v);
  G_ScriptSetOrigin(ent, v);
}

void G_SetAnglesField(GameEntity* ent, int) {
  float v[3];
  Scr_GetVector(0, v);
  G_ScriptSetAngles(ent, v);
}

// For players and agents the value is also written to stats[0], which keeps the entity and its
// player state in agreement.
void G_SetHealthField(GameEntity* ent, int) {
  const int32_t health = Scr_GetInt(0);
  ent->health = health;
  // Other entities have no companion health record yet.
  if (PlayerState* ps = G_GetClientOrAgentState(ent)) ps->stats[0] = health;
}

// Writing is an error unless the entity is sliding, whereas the getter below answers with a zero
// vector in that case.
void G_SetSlideVelocityField(GameEntity* ent, int) {
  if (!(ent->flags & G_GAMEFLAG_SLIDE)) {
    Scr_Error();
    return;
  }
  Scr_GetVector(0, ent->slideVelocity);
}

void G_GetSlideVelocityField(GameEntity* ent, int) {
  static constexpr float zero[3] = {};
  Scr_AddVector(ent->flags & G_GAMEFLAG_SLIDE ? ent->slideVelocity : zero);
}

void G_SetOwnerField(GameEntity* ent, int) {
  // Any value that isn't a pointer clears the owner, and so does a pointer to something other than
  // an entity, because the lookup then returns null without an error.
  EntHandle_SetEnt(&ent->owner, Scr_GetType(0) == VAR_POINTER ? Scr_GetEntityArgOrNull(0) : nullptr);
}

// Without a live owner nothing is pushed, so the script sees undefined.
void G_GetOwnerField(GameEntity* ent, int) {
  if (GameEntity* owner = EntHandle_GetEnt(&ent->owner)) Scr_PushEntity(owner);
}

// A handle of 0 means that no callback is set.
struct FieldGlobals {
  uint32_t entityCallback;
};
FieldGlobals s_fields;

bool G_IsFinite(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// The row index is the field number that G_GetEntityField and G_SetEntityField decode, so the
// order and ENTITY_FIELD_COUNT must stay in step with it. The empty last row, with its null name,
// ends the loops that walk the table. A row's type also decides how G_CopyEntityFields treats it.
const ScriptFieldDef g_entityFields[ENTITY_FIELD_COUNT + 1] = {
    {&scr_const.code_classname, 172, offsetof(GameEntity, codeClassname), F_STRING, G_ReadOnlyField, nullptr},
    {&scr_const.classname, 170, offsetof(GameEntity, classname), F_STRING, G_ReadOnlyField, nullptr},
    {&scr_const.origin, 738, offsetof(GameEntity, currentOrigin), F_VECTOR, G_SetOriginField, nullptr},
    {&scr_const.model, 668, offsetof(GameEntity, modelIndex), F_MODEL, G_ReadOnlyField, nullptr},
    {&scr_const.spawnflags, 986, offsetof(GameEntity, spawnFlags), F_INT, G_ReadOnlyField, nullptr},
    {&scr_const.target, 1188, offsetof(GameEntity, target), F_STRING, nullptr, nullptr},
    {&scr_const.targetname, 1190, offsetof(GameEntity, targetname), F_STRING, nullptr, nullptr},
    {&scr_const.health, 486, offsetof(GameEntity, health), F_INT, G_SetHealthField, nullptr},
    {&scr_const.dmg, 293, offsetof(GameEntity, dmg), F_INT, nullptr, nullptr},
    {&scr_const.angles, 65, offsetof(GameEntity, currentAngles), F_VECTOR, G_SetAnglesField, nullptr},
    {&scr_const.birthtime, 125, offsetof(GameEntity, birthTime), F_INT, G_ReadOnlyField, nullptr},
    {&scr_const.script_linkname, 918, offsetof(GameEntity, scriptLinkname), F_STRING, nullptr, nullptr},
    {&scr_const.slidevelocity, 971, offsetof(GameEntity, slideVelocity), F_VECTOR, G_SetSlideVelocityField,
     G_GetSlideVelocityField},
    {&scr_const.owner, 741, offsetof(GameEntity, owner), F_ENTHANDLE, G_SetOwnerField, G_GetOwnerField},
    {},
};

// A linear search up to the null-named row; an unknown id gives null.
const ScriptFieldDef* G_FindEntityFieldByCanonicalId(uint32_t canonicalId) {
  for (const ScriptFieldDef* f = g_entityFields; f->name; f++) {
    if (f->canonicalId == canonicalId) return f;
  }
  return nullptr;
}

void G_RegisterEntityClassField(uint32_t name, uint32_t canonicalId, uint32_t fieldNumber) {
  Scr_RegisterClassField(CLASS_NUM_ENTITY, name, canonicalId, static_cast<int>(fieldNumber));
}

void G_RegisterEntityFields() {
  G_RegisterFieldTable(g_entityFields, 0);
  VEH_RegisterFields();
  G_RegisterSentientFields();
  G_RegisterClientFields();
  SV_AgentRegisterFields();
}

// Pushes at most one value. A zero string, object or model name, a null entity and an unhandled
// type push nothing.
void Scr_ReadFieldByType(void* record, ScriptFieldType type, size_t offset) {
  switch (type) {
    case F_INT:
      Scr_AddInt(FieldAt<int32_t>(record, offset));
      break;
    case F_SHORT:
    case F_ENTNUM:
      // Read as signed, so a stored -1 comes back as -1; the same bits in an F_USHORT field read
      // as 65535.
      Scr_AddInt(FieldAt<int16_t>(record, offset));
      break;
    case F_USHORT:
      Scr_AddInt(FieldAt<uint16_t>(record, offset));
      break;
    case F_BYTE:
      Scr_AddInt(FieldAt<uint8_t>(record, offset));
      break;
    case F_CHAR:
      Scr_AddInt(FieldAt<int8_t>(record, offset));
      break;
    case F_FLOAT:
      Scr_AddFloat(FieldAt<float>(record, offset));
      break;
    case F_TEXT:
      // The text lies inside the record itself, so the field's address is the string and it must
      // be zero-terminated.
      Scr_AddString(&FieldAt<char>(record, offset));
      break;
    case F_STRING:
      if (const uint32_t id = FieldAt<uint32_t>(record, offset)) Scr_AddConstString(id);
      break;
    case F_VECTOR:
      Scr_AddVector(&FieldAt<float>(record, offset));
      break;
    case F_ENTITY:
      if (GameEntity* e = FieldAt<GameEntity*>(record, offset)) Scr_PushEntity(e);
      break;
    case F_ENTHANDLE:
      if (GameEntity* e = EntHandle_GetEnt(&FieldAt<EntHandle>(record, offset))) Scr_PushEntity(e);
      break;
    case F_YAW: {
      // A single stored yaw is shown to scripts as full angles: 90 becomes (0, 90, 0). The writer
      // takes the middle component back.
      const float v[3] = {0.0f, FieldAt<float>(record, offset), 0.0f};
      Scr_AddVector(v);
      break;
    }
    case F_OBJECT:
      if (const uint16_t id = FieldAt<uint16_t>(record, offset)) Scr_AddObject(id);
      break;
    case F_MODEL:
      if (const uint32_t name = G_ModelNameForIndex(FieldAt<uint16_t>(record, offset))) Scr_AddConstString(name);
      break;
    default:
      break;
  }
}

// Takes the value from parameter 0 and stores it by type. For strings and entity references,
// undefined clears the field.
void Scr_WriteFieldByType(void* record, ScriptFieldType type, size_t offset) {
  switch (type) {
    case F_INT:
      FieldAt<int32_t>(record, offset) = Scr_GetInt(0);
      break;
    case F_SHORT:
    case F_ENTNUM:
      // Only the low 16 bits are kept: 70000 is stored as 4464.
      FieldAt<int16_t>(record, offset) = static_cast<int16_t>(Scr_GetInt(0));
      break;
    case F_CHAR:
      FieldAt<int8_t>(record, offset) = static_cast<int8_t>(Scr_GetInt(0));
      break;
    case F_USHORT:
    case F_BYTE: {
      const int32_t v = Scr_GetInt(0);
      // Negative values are refused before anything is stored. Values that are too large are cut
      // to the field's width, so 300 in a byte becomes 44.
      if (v < 0) {
        Scr_Error();
        return;
      }
      if (type == F_USHORT) {
        FieldAt<uint16_t>(record, offset) = static_cast<uint16_t>(v);
      } else {
        FieldAt<uint8_t>(record, offset) = static_cast<uint8_t>(v);
      }
      break;
    }
    case F_FLOAT:
      FieldAt<float>(record, offset) = Scr_GetFloat(0);
      break;
    case F_STRING: {
      const uint32_t id = Scr_GetType(0) == VAR_UNDEFINED ? 0 : Scr_GetConstString(0);
      Scr_SetString(&FieldAt<uint32_t>(record, offset), id);
      break;
    }
    case F_VECTOR:
      Scr_GetVector(0, &FieldAt<float>(record, offset));
      break;
    case F_ENTITY:
      // Scr_GetEntityArg raises a script error for an object that isn't an entity, so undefined
      // has to be tested first.
      FieldAt<GameEntity*>(record, offset) = Scr_GetType(0) == VAR_UNDEFINED ? nullptr : Scr_GetEntityArg(0);
      break;
    case F_ENTHANDLE:
      EntHandle_SetEnt(&FieldAt<EntHandle>(record, offset),
                       Scr_GetType(0) == VAR_UNDEFINED ? nullptr : Scr_GetEntityArg(0));
      break;
    case F_YAW: {
      float v[3];
      Scr_GetVector(0, v);
      // Pitch and roll are dropped, because the record holds only the yaw.
      FieldAt<float>(record, offset) = v[1];
      break;
    }
    default:  // text, objects, models and the getter-only kinds are not written
      break;
  }
}

// Vehicles have no field table yet: their fields read as undefined and are left to the VM.
void G_GetEntityField(uint32_t entnum, uint32_t field) {
  // The number is used as an index unchecked; Scr_GetObjectField tests it against MAX_GENTITIES
  // before calling.
  GameEntity* ent = &G_GetEntities()[entnum];
  const int row = static_cast<int>(field & ~FIELD_KIND_MASK);
  switch (field & FIELD_KIND_MASK) {
    case 0:
      if (row < ENTITY_FIELD_COUNT) G_GetRowField(g_entityFields[row], ent, row);
      return;
    case FIELD_KIND_SENTIENT:
      if (ent->sentient) Sentient_GetField(ent->sentient, row);
      return;
    case FIELD_KIND_CLIENT:
      if (ent->client) Client_GetField(ent->client, row);
      return;
    case FIELD_KIND_AGENT:
      SV_AgentGetField(ent, row);
      return;
    case FIELD_KIND_VEHICLE:
      // The row goes to the vehicle code only when the entity has a vehicle record; without one
      // nothing is pushed.
      if (ent->vehicle) VEH_GetField(ent->vehicle, row);
      return;
    default:
      return;
  }
}

// The result tells whether some record took the field. For a table row it is true even if the
// row's setter raised a script error, as the read-only one does.
bool G_SetEntityField(uint32_t entnum, uint32_t field) {
  GameEntity* ent = &G_GetEntities()[entnum];
  const int row = static_cast<int>(field & ~FIELD_KIND_MASK);
  switch (field & FIELD_KIND_MASK) {
    case 0:
      if (row >= ENTITY_FIELD_COUNT) return false;
      G_SetRowField(g_entityFields[row], ent, row);
      return true;
    case FIELD_KIND_SENTIENT:
      return ent->sentient && Sentient_SetField(ent->sentient, row);
    case FIELD_KIND_CLIENT:
      return ent->client && Client_SetField(ent->client, row);
    case FIELD_KIND_AGENT:
      return SV_AgentSetField(ent, row);
    case FIELD_KIND_VEHICLE:
      return ent->vehicle && VEH_SetField(ent->vehicle, row);
    default:
      return false;
  }
}

// A class matches at most one of these tests, and an unknown class or an entity number out of
// range pushes nothing.
void Scr_GetObjectField(uint32_t classNum, uint32_t objectNum, uint32_t field) {
  if (classNum == CLASS_NUM_ENTITY && objectNum < MAX_GENTITIES) G_GetEntityField(objectNum, field);
  if (classNum == CLASS_NUM_HUDELEM) HudElem_GetField(objectNum, static_cast<int>(field));
  if (classNum == CLASS_NUM_PATHNODE) Path_GetNodeField(objectNum, field);
  if (classNum == CLASS_NUM_VEHICLENODE) VEH_GetPathNodeField(objectNum, field);
}

bool Scr_SetObjectField(uint32_t classNum, uint32_t objectNum, uint32_t field) {
  // False can come only from the entity class. Path and vehicle nodes are read-only to scripts, so
  // they raise an error yet still count as handled, as does an unknown class.
  switch (classNum) {
    case CLASS_NUM_ENTITY:
      return objectNum < MAX_GENTITIES && G_SetEntityField(objectNum, field);
    case CLASS_NUM_HUDELEM:
      HudElem_SetField(objectNum, static_cast<int>(field));
      return true;
    case CLASS_NUM_PATHNODE:
    case CLASS_NUM_VEHICLENODE:
      Scr_Error();
      return true;
    default:
      return true;
  }
}

void Scr_GetEntityClassField(uint32_t classNum, uint32_t entnum, int field) {
  Scr_GetObjectField(classNum, entnum, static_cast<uint32_t>(field));
}

int Scr_SetGameObjectField(uint32_t classNum, uint32_t entnum, int field) {
  return Scr_SetObjectField(classNum, entnum, static_cast<uint32_t>(field)) ? 1 : 0;
}

// Copies straight between the records and calls no setter, so read-only rows are copied too. For
// the same reason a copied origin or angles reach neither the trajectory nor the world links, and
// copied health doesn't reach a player state; a caller that needs those must update them itself.
void G_CopyEntityFields(GameEntity* dst, const GameEntity* src) {
  for (const ScriptFieldDef* f = g_entityFields; f->name; f++) {
    void* to = reinterpret_cast<uint8_t*>(dst) + f->offset;
    const void* from = reinterpret_cast<const uint8_t*>(src) + f->offset;
    switch (f->type) {
      case F_STRING:
        // Strings go through Scr_SetString, as in the typed writer, and not through a byte copy
        // like the plain values.
        Scr_SetString(static_cast<uint32_t*>(to), *static_cast<const uint32_t*>(from));
        break;
      case F_VECTOR:
        std::memcpy(to, from, 3 * sizeof(float));
        break;
      case F_MODEL:
        std::memcpy(to, from, sizeof(uint16_t));
        break;
      case F_INT:
      case F_FLOAT:
        std::memcpy(to, from, sizeof(uint32_t));
        break;
      default:  // entity references stay the destination's
        break;
    }
  }
}

void G_CopyEntityScriptVariables(GameEntity* dst, const GameEntity* src) {
  // The argument order flips here: this function takes the destination first, the VM call the
  // source.
  Scr_CopyEntityFields(src->s.number, dst->s.number, CLASS_NUM_ENTITY);
}

void G_ScriptSetOrigin(GameEntity* ent, const float* origin) {
  // Both checks come before any change, so a refused origin leaves the entity as it was. One NaN
  // or infinite component is enough to refuse it.
  if (!G_IsFinite(origin) || ent->s.pos.trType == TR_ANIMATED) {
    Scr_Error();
    return;
  }
  G_SetEntityOrigin(ent, origin);
  // Relinks only an entity that is already linked, so moving an unlinked one doesn't put it into
  // the world.
  if (ent->linked) SV_LinkEntity(ent);
}

void G_ScriptSetAngles(GameEntity* ent, const float* angles) {
  if (ent->s.apos.trType == TR_ANIMATED) {
    Scr_Error();
    return;
  }
  G_SetEntityAngles(ent, angles);
  if (ent->linked) SV_LinkEntity(ent);
}

GameEntity* Scr_GetEntityArg(uint32_t index) {
  const uint32_t ref = Scr_GetEntityRef(index);
  const ScriptEntityRef r = ScriptEntityRef::FromWord(ref);
  if (r.classNum != CLASS_NUM_ENTITY) {
    Scr_Error();
    return nullptr;
  }
  // The remainder keeps the index inside the entity array whatever number the reference holds.
  return &G_GetEntities()[r.entnum % MAX_GENTITIES];
}

// The quiet counterpart of Scr_GetEntityArg: a missing parameter, another type or another class
// gives null and no script error. The tests run from parameter count to type to object type, so
// each one relies on the one before.
GameEntity* Scr_GetEntityArgOrNull(uint32_t index) {
  if (index >= Scr_GetNumParam() || Scr_GetType(index) != VAR_POINTER || Scr_GetObjectType(index) != VAR_ENTITY) {
    return nullptr;
  }
  const ScriptEntityRef r = ScriptEntityRef::FromWord(Scr_GetEntityRef(index));
  return r.classNum == CLASS_NUM_ENTITY ? &G_GetEntities()[r.entnum % MAX_GENTITIES] : nullptr;
}

uint32_t Scr_StartEntityThread(GameEntity* ent, uint32_t handle, uint32_t paramCount) {
  return Scr_ExecEntThreadNum(ent->s.number, CLASS_NUM_ENTITY, handle, paramCount);
}

void G_SetEntityCallbackHandle(uint32_t handle) { s_fields.entityCallback = handle; }

void G_RunEntityCallback(GameEntity* ent) {
  if (!s_fields.entityCallback) return;
  // The thread id is needed no further, so its reference is released at once. The callback gets no
  // parameters, only the entity it runs on.
  Scr_RemoveObjectRef(Scr_StartEntityThread(ent, s_fields.entityCallback, 0));
}

void G_FreeEntityScriptObject(GameEntity* ent) { Scr_FreeEntityNum(ent->s.number, CLASS_NUM_ENTITY); }
