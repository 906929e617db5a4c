// What scripts reach of vehicles besides the methods: the vehicle fields of an entity, the
// builtins that spawn, count and list vehicles, and vehicle spawners. Every refusal is a script
// error without text, raised before anything changes. Server thread only.
#include "vehicles/veh_script_fields.h"

#include <cstddef>
#include <cstdint>

#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_spawn.h"

namespace {

// Script access to vehicle fields runs through one table: the row number picks a setter and
// getter, and those change the drive state where a field needs more than a plain store. The
// spawner code keeps a small record per entity number; VEH_InitSpawner fills it, and
// VEH_SpawnFromSpawner reads it to build a vehicle from a copy of the spawner entity. The builtins
// check their arguments, call these functions and push the result for the script. A spawner must
// be set up before it is used, as its record is otherwise zero or left from an earlier use of that
// number.
constexpr uint32_t VEH_SPAWNER_FLAG = 2;
constexpr uint8_t SVF_NOCLIENT = 1;

struct VehicleSpawner {
  int32_t lastTime;  // level time of the last spawn, -1 none yet
  int32_t defIndex;
};

struct VehicleScriptGlobals {
  VehicleSpawner spawners[MAX_GENTITIES];  // by entity number; read only for spawner entities
};
VehicleScriptGlobals s_vehScript;

void ReadOnly(Vehicle*, int) { Scr_Error(); }

// "forward" 0, "reverse" 1; anything else refused (-1).
int DirectionArg() {
  // The test for a non-zero id keeps an empty argument from matching a constant that is itself
  // zero.
  const uint32_t id = Scr_GetConstString(0);
  if (id && id == scr_const.forward) return 0;
  if (id && id == scr_const.reverse) return 1;
  Scr_Error();
  return -1;
}

void PushDirection(uint32_t value) { Scr_AddConstString(value ? scr_const.reverse : scr_const.forward); }

// Declared ahead because the table names GetMph and GetMph reads the table.
void GetMph(Vehicle* v, int row);

void GetTransmission(Vehicle* v, int) { PushDirection(v->transmission); }
void SetTransmission(Vehicle* v, int) {
  const int d = DirectionArg();
  if (d < 0) return;
  // Only a real change is stamped. VEH_PathMoveThink compares this time with the current level
  // time to turn the path position round, so setting the same gear again must not stamp it.
  if (v->transmission != static_cast<uint32_t>(d)) v->transmissionTime = G_GetLevel()->time;
  v->transmission = static_cast<uint32_t>(d);
}

void GetPathDir(Vehicle* v, int) { PushDirection(v->pathReverse); }
void SetPathDir(Vehicle* v, int) {
  const int d = DirectionArg();
  if (d >= 0) v->pathReverse = static_cast<uint32_t>(d);
}

void GetPathType(Vehicle* v, int) {
  if (v->pathConstrained == 0) Scr_AddConstString(scr_const.follow);
  if (v->pathConstrained == 1) Scr_AddConstString(scr_const.constrained);
}
void SetPathType(Vehicle* v, int) {
  const uint32_t id = Scr_GetConstString(0);
  if (id && id == scr_const.constrained) {
    v->pathConstrained = 1;
    // Type and drive state change together: a vehicle already on a path switches between the two
    // path states at once, while in another state only the type is stored.
    if (v->driveState == VEH_DRIVE_PATH_FOLLOW) v->driveState = VEH_DRIVE_PATH;
    return;
  }
  // Following a path by driving needs a physics vehicle; constrained movement does not.
  if (!id || id != scr_const.follow || !v->physVehicle) {
    Scr_Error();
    return;
  }
  v->pathConstrained = 0;
  if (v->driveState == VEH_DRIVE_PATH) {
    v->driveState = VEH_DRIVE_PATH_FOLLOW;
    // The vehicle starts following at full throttle with the brake off, whatever values were left
    // from before.
    v->throttle = 1.0f;
    v->brake = 0.0f;
  }
}

void GetTopSpeed(Vehicle* v, int) {
  Scr_AddFloat(v->physVehicle ? PhysVehicle_GetSpeedLimit(v->physVehicle) / VEH_MPH_TO_IPS : 0.0f);
}
void SetTopSpeed(Vehicle* v, int) {
  const float mph = Scr_GetFloat(0);
  // Written as a negated comparison so that NaN is refused too.
  if (!v->physVehicle || !(mph >= 0.0f)) {
    Scr_Error();
    return;
  }
  PhysVehicle_SetSpeedLimit(v->physVehicle, mph * VEH_MPH_TO_IPS);
}

void SetBrake(Vehicle* v, int) {
  const float value = Scr_GetFloat(0);
  if (!v->physVehicle || !(value >= 0.0f && value <= 1.0f)) {
    Scr_Error();
    return;
  }
  v->brake = value;
}

void SetThrottle(Vehicle* v, int) {
  const float value = Scr_GetFloat(0);
  // Throttle has no upper limit here, unlike the brake, and is accepted only while the vehicle
  // follows a path by driving.
  if (!v->physVehicle || v->driveState != VEH_DRIVE_PATH_FOLLOW || !(value >= 0.0f)) {
    Scr_Error();
    return;
  }
  v->throttle = value;
}

#define VEH_FIELD_ROW(field, id, member, type, setter, getter) \
  {&scr_const.field, id, offsetof(Vehicle, member), type, setter, getter}

// A row's position is the number VEH_GetField and VEH_SetField take, and the value passed on to
// its setter and getter. The extra empty row closes the table. VEH_FIELD_COUNT must match the rows
// above it.
const ScriptFieldRow<Vehicle> kFields[VEH_FIELD_COUNT + 1] = {
    VEH_FIELD_ROW(veh_speed, 1273, speed, F_FLOAT, ReadOnly, GetMph),
    VEH_FIELD_ROW(veh_pathspeed, 1270, pathSpeed, F_FLOAT, ReadOnly, GetMph),
    VEH_FIELD_ROW(veh_transmission, 1276, transmission, F_STRING, SetTransmission, GetTransmission),
    VEH_FIELD_ROW(veh_pathdir, 1269, pathReverse, F_STRING, SetPathDir, GetPathDir),
    VEH_FIELD_ROW(veh_pathtype, 1271, pathConstrained, F_STRING, SetPathType, GetPathType),
    VEH_FIELD_ROW(veh_topspeed, 1275, physVehicle, F_FLOAT, SetTopSpeed, GetTopSpeed),
    VEH_FIELD_ROW(veh_brake, 1263, brake, F_FLOAT, SetBrake, nullptr),
    VEH_FIELD_ROW(veh_throttle, 1274, throttle, F_FLOAT, SetThrottle, nullptr),
    {},
};

// Finds the member through the row's offset, so one getter serves both speed rows. A row that uses
// it must name a float member.
void GetMph(Vehicle* v, int row) {
  Scr_AddFloat(*reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(v) + kFields[row].offset) /
               VEH_MPH_TO_IPS);
}

void PushEntity(const GameEntity* e) { Scr_AddEntityNum(e->s.number, CLASS_NUM_ENTITY); }

}  // namespace

void VEH_RegisterFields() { G_RegisterFieldTable(kFields, FIELD_KIND_VEHICLE); }

void VEH_GetField(Vehicle* vehicle, int row) {
  if (row >= 0 && row < VEH_FIELD_COUNT) G_GetRowField(kFields[row], vehicle, row);
}

// False tells the caller that the row is not a vehicle field. True means only that the setter ran;
// it may still have raised a script error.
bool VEH_SetField(Vehicle* vehicle, int row) {
  if (row < 0 || row >= VEH_FIELD_COUNT) return false;
  G_SetRowField(kFields[row], vehicle, row);
  return true;
}

void VEH_InitSpawner(GameEntity* ent, const char* vehicleTypeName) {
  ent->s.eType = ET_VEHICLE_SPAWNER;
  ent->svFlags |= SVF_NOCLIENT;
  ent->contents = 0;
  ent->s.typeData[VEH_ES_MODEL] = 0;
  ent->s.typeData[VEH_ES_VEHICLE] = 0;
  // Both members are rewritten, so a reused entity number does not inherit the record of an
  // earlier spawner.
  VehicleSpawner& s = s_vehScript.spawners[ent->s.number];
  s.lastTime = -1;
  s.defIndex = VEH_CacheDefForName(vehicleTypeName);
}

GameEntity* VEH_SpawnFromSpawner(GameEntity* spawner, uint32_t targetname, GameEntity* owner) {
  VehicleSpawner& s = s_vehScript.spawners[spawner->s.number];
  const int now = G_GetLevel()->time;
  // One attempt per level time. At 5000 a first call stores 5000 and a second returns null; at
  // 5050 it may spawn again. The time is taken before the checks below, so a failed attempt uses
  // it up as well.
  if (s.lastTime >= now) return nullptr;
  s.lastTime = now;
  // Index 0 counts as no definition, like one out of range.
  const VehicleDef* def = s.defIndex > 0 && s.defIndex < VEH_MAX_DEFS ? g_vehicleDefs[s.defIndex] : nullptr;
  if (!def || !VEH_HasFreeSlot()) return nullptr;
  GameEntity* ent = G_Spawn();
  G_CopyEntityFields(ent, spawner);
  G_CopyEntityScriptVariables(ent, spawner);
  // The flags were copied from the spawner; without this the new vehicle would carry the spawner
  // bit.
  ent->spawnFlags &= ~VEH_SPAWNER_FLAG;
  Scr_SetString(&ent->targetname, targetname);
  const float origin[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
  const float angles[3] = {ent->currentAngles[0], ent->currentAngles[1], ent->currentAngles[2]};
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  VEH_SpawnVehicle(ent, def->name, owner, 0);
  // Marked before the notify, since a script woken by it may delete the new vehicle. The caller
  // then gets null rather than a pointer to a dead or reused entity.
  const GEntityMark mark = G_MarkEntity(ent);
  PushEntity(ent);
  Scr_NotifyEntity(spawner, scr_const.spawned, 1);
  return G_MarkedEntityAlive(mark) ? ent : nullptr;
}

void GScr_VehSpawnFromSpawner(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  if (!self) return;
  if (self->s.eType != ET_VEHICLE_SPAWNER || self->classname != scr_const.script_vehicle) {
    Scr_Error();
    return;
  }
  const uint32_t n = Scr_GetNumParam();
  const uint32_t targetname = n > 0 ? Scr_GetConstString(0) : 0;
  GameEntity* owner = nullptr;
  if (n > 1) {
    owner = Scr_GetEntityArg(1);
    // An owner that is passed must be an entity with a client; leaving the argument out gives no
    // owner.
    if (!owner || !owner->client) {
      Scr_Error();
      return;
    }
  }
  if (GameEntity* ent = VEH_SpawnFromSpawner(self, targetname, owner)) PushEntity(ent);
}

void GScr_VehicleCount() {
  int n = 0;
  // Slots with an entity are in use.
  for (const Vehicle& v : g_vehicles) n += v.ent ? 1 : 0;
  Scr_AddInt(n);
}

void GScr_PrecacheVehicle() {
  const char* name = Scr_GetString(0);
  // Definitions can be precached by script only while the level is initializing.
  if (!G_GetLevel()->initializing) {
    Scr_Error();
    return;
  }
  VEH_CacheDefForName(name);
}

void GScr_SpawnVehicle() {
  GameEntity* owner = nullptr;
  // The owner is checked before G_Spawn, so a refused call leaves no half-built entity behind.
  if (Scr_GetNumParam() > 5) {
    owner = Scr_GetEntityArg(5);
    if (!owner || !owner->client) {
      Scr_Error();
      return;
    }
  }
  const char* model = Scr_GetString(0);
  const uint32_t targetname = Scr_GetConstString(1);
  const char* typeName = Scr_GetString(2);
  float origin[3], angles[3];
  Scr_GetVector(3, origin);
  Scr_GetVector(4, angles);
  GameEntity* ent = G_Spawn();
  Scr_SetString(&ent->classname, scr_const.script_vehicle);
  Scr_SetString(&ent->targetname, targetname);
  G_SetModel(ent, model);
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  VEH_SpawnVehicle(ent, typeName, owner, 0);
  PushEntity(ent);
}

void GScr_GetVehicleArray() {
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return;
  }
  Scr_MakeArray();
  for (const Vehicle& v : g_vehicles) {
    if (!v.ent || v.ent->s.eType == ET_VEHICLE_SPAWNER) continue;
    PushEntity(v.ent);
    Scr_AppendToArray();
  }
}

void GScr_GetVehicleSpawnerArray() {
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return;
  }
  Scr_MakeArray();
  const GameEntity* ents = G_GetEntities();
  // Spawners are found among the entities by type, because they need not hold a slot in
  // g_vehicles.
  for (int i = 0; i < G_GetLevel()->num_entities; i++) {
    if (!ents[i].inUse || ents[i].s.eType != ET_VEHICLE_SPAWNER) continue;
    PushEntity(&ents[i]);
    Scr_AppendToArray();
  }
}
