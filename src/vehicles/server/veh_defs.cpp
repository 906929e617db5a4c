// The definition cache by vehicle configstring, the speed and steering graphs, the level hooks
// and the vehicles' share of the host-migration archive.
#include <cstdio>
#include <cstring>

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "game/g_archive_fields.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_weapon_name.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "server/sv_configstring.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "vehicles/veh_archive.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_physics.h"
#include "vehicles/veh_record.h"

namespace {

constexpr const char* VEH_DEFAULT_NAME = "defaultvehicle";
constexpr float VEH_SPEED_GRAPH_SCALE = 80.0f;
constexpr float VEH_STEER_GRAPH_SCALE = 1.0f;
constexpr int VEH_CONFIGSTRING_SIZE = 1024;

// A graph is known by its file's name: one cut short could pass for another's.
void GraphPath(char* out, size_t size, const char* name) {
  // snprintf returns the length it wanted to write, so a result of size or more means the name was
  // cut. The 9 in the message is the 8 characters of the folder prefix plus the terminator.
  if (std::snprintf(out, size, "vehicle/%s", name) >= static_cast<int>(size)) {
    Com_Error(ERR_DROP, "\x1fVehicle graph name [%.32s...] is longer than %d characters\n", name,
              static_cast<int>(size) - 9);
  }
}

// The loader treats a missing file as fatal where a zone carries no default; a vehicle's graph
// is the zone's content, so its absence ends the level instead.
void LoadGraph(GraphFloat* graph, const char* path, float scale) {
  if (!DB_XAssetExists(ASSET_TYPE_RAWFILE, path)) Com_Error(ERR_DROP, "\x1f" "Could not load graph file [%s]\n", path);
  GraphFloat_Load(graph, path, scale);
}

// Speed graphs have one slot per definition, under the same index. Steering graphs are shared by
// file path: two vehicles naming the same file get the same steerGraphIndex and the file is loaded
// once.
void SetupGraphs(VehicleDef* def, int defIndex) {
  if (!def->physics.enabled) return;
  char path[GRAPH_FLOAT_NAME_SIZE];
  GraphPath(path, sizeof(path), def->physics.speedGraphName ? def->physics.speedGraphName : "");
  LoadGraph(&g_vehicleSpeedGraphs[defIndex], path, VEH_SPEED_GRAPH_SCALE);
  if (!def->steerGraphName) return;
  GraphPath(path, sizeof(path), def->steerGraphName);
  for (int i = 0; i < g_vehicleSteerGraphCount; i++) {
    if (std::strcmp(g_vehicleSteerGraphs[i].name, path) == 0) {
      def->steerGraphIndex = i;
      return;
    }
  }
  if (g_vehicleSteerGraphCount >= VEH_MAX_STEERING_GRAPHS) {
    def->steerGraphIndex = -1;
    Com_Error(ERR_LOAD_ERROR, "Exceeded max number of steering graphs.  Max is %d\n", VEH_MAX_STEERING_GRAPHS);
    return;
  }
  LoadGraph(&g_vehicleSteerGraphs[g_vehicleSteerGraphCount], path, VEH_STEER_GRAPH_SCALE);
  // The count goes up after the load, so a slot isn't counted until its graph is there.
  def->steerGraphIndex = g_vehicleSteerGraphCount++;
}

// Index 0 doesn't count as a definition, which is why VEH_RestoreDefCache starts at 1.
bool ValidDefIndex(int index) { return index > 0 && index < VEH_MAX_DEFS; }

}  // namespace

const VehicleDef* VEH_SetupDef(const char* name, int defIndex) {
  // A missing definition takes the default one; without that either the level cannot start.
  if (!DB_XAssetExists(ASSET_TYPE_VEHICLE, name) && !DB_XAssetExists(ASSET_TYPE_VEHICLE, VEH_DEFAULT_NAME)) {
    Com_Error(ERR_DROP, "\x1fVehicle [%s] not found and no [%s] to stand in for it\n", name, VEH_DEFAULT_NAME);
  }
  // Cast to a writable definition because SetupGraphs stores steerGraphIndex in the asset itself.
  auto* def = static_cast<VehicleDef*>(DB_FindXAssetHeader(ASSET_TYPE_VEHICLE, name, 1));
  if (def->turretWeapon && *def->turretWeapon) G_GetWeaponForName(*def->turretWeapon);
  SetupGraphs(def, defIndex);
  return def;
}

// Loads a definition the first time its index is met. The index is returned even when it is out of
// range and nothing was cached, so a caller has to check it, as VEH_ArchiveRead does.
int VEH_CacheDefForName(const char* name) {
  const int index = G_VehicleIndex(name);
  if (index >= 0 && index < VEH_MAX_DEFS && !g_vehicleDefs[index]) g_vehicleDefs[index] = VEH_SetupDef(name, index);
  return index;
}

// Configstring numbers map straight to cache slots: G_CS_VEHICLES + 3 fills slot 3. A filled slot
// is kept.
void VEH_CacheNetConstDef(int configstringIndex, const char* name) {
  const int index = configstringIndex - G_CS_VEHICLES;
  if (!ValidDefIndex(index) || g_vehicleDefs[index]) return;
  g_vehicleDefs[index] = VEH_SetupDef(name, index);
}

// The steering graph count goes back to zero together with the definitions, since their
// steerGraphIndex values refer to those slots; loading starts again from slot 0.
void VEH_ClearDefCache() {
  std::memset(g_vehicleDefs, 0, sizeof(g_vehicleDefs));
  g_vehicleSteerGraphCount = 0;
}

void VEH_InitLevel() {
  // Zones without vehicles carry no default vehicle: their levels have no vehicles to spawn.
  if (DB_XAssetExists(ASSET_TYPE_VEHICLE, VEH_DEFAULT_NAME)) {
    VEH_CacheDefForName(VEH_DEFAULT_NAME);
    G_ModelIndexForName(VEH_DEFAULT_NAME);
  }
  NetConstStrings_ForEachVehicle([](int configstring, const char* text, void*) { VEH_CacheNetConstDef(configstring, text); },
                                 nullptr);
  // A null ent marks a free slot, which is what the loops over g_vehicles test.
  for (Vehicle& v : g_vehicles) {
    VEH_PathPosInit(&v.pathPos);
    v.ent = nullptr;
  }
  VEH_HeliLevelStart();
  VEH_PhysicsReset();
  VEH_ResetPathNodeCount();
}

// Rebuilds the cache from the configstrings, so an index means the vehicle named there. Existing
// entries are overwritten, and a slot whose configstring is empty is cleared.
void VEH_RestoreDefCache() {
  for (int index = 1; index < VEH_MAX_DEFS; index++) {
    char name[VEH_CONFIGSTRING_SIZE];
    SV_GetConfigstring(G_CS_VEHICLES + index, name, sizeof(name));
    g_vehicleDefs[index] = name[0] ? VEH_SetupDef(name, index) : nullptr;
  }
}

void VEH_LinkCollmaps() {
  VEH_LinkPathNodes();
  for (Vehicle& v : g_vehicles) {
    if (v.ent) VEH_LinkCollmap(v.ent);
  }
}

// Finds the collision entity whose targetname equals the vehicle's model name, ignoring case. The
// first match wins; without a usable one the vehicle keeps the box and contents it has. The map's
// collision entities must be spawned before this runs.
void VEH_LinkCollmap(GameEntity* ent) {
  const char* model = SL_ConvertToString(G_ModelNameForIndex(ent->modelIndex));
  if (!model) return;
  GameEntity* ents = G_GetEntities();
  const int count = G_GetLevel()->num_entities;
  GameEntity* collmap = nullptr;
  for (int i = 0; i < count && !collmap; i++) {
    GameEntity* e = &ents[i];
    if (!e->inUse || e->classname != scr_const.script_vehicle_collmap || !e->targetname) continue;
    if (I_stricmp(SL_ConvertToString(e->targetname), model) == 0) collmap = e;
  }
  if (!collmap || collmap->shapeKind != SV_SHAPE_BRUSH_MODEL || !collmap->modelIndex) return;
  // The entity keeps its own model for its instance and tags; the brush model gives the
  // vehicle its collision box and contents.
  SV_UnlinkEntity(ent);
  // Box and contents are changed between unlink and link, because the world files the entity by
  // them.
  CM_GetInlineModelBounds(collmap->modelIndex, &ent->box);
  ent->contents = (ent->spawnFlags & 1) ? VEH_COLLMAP_CONTENTS_FLAG1 : VEH_COLLMAP_CONTENTS;
  SV_LinkEntity(ent);
}

// Clears the path copies of every slot, occupied or not.
void VEH_ShutdownLevel() {
  for (Vehicle& v : g_vehicles) VEH_PathPosClearCopies(&v.pathPos);
  VEH_ClearPathNodes();
}

// ---- the archive ----

namespace {

#define VEH_AF(field, kind) {static_cast<int32_t>(offsetof(Vehicle, field)), kind}
#define VEH_NODE_AF(copy)                                                                     \
  VEH_AF(pathPos.copy.targetname, AF_SCRIPT_STRING), VEH_AF(pathPos.copy.target, AF_SCRIPT_STRING), \
      VEH_AF(pathPos.copy.script_linkname, AF_SCRIPT_STRING),                                  \
      VEH_AF(pathPos.copy.script_noteworthy, AF_SCRIPT_STRING),                                \
      VEH_AF(pathPos.copy.script_vehicle_anim, AF_SCRIPT_STRING)

// The fifth name of each node copy is a counted string as well: left raw it would name a
// string of the old host after the restore.
const ArchiveFieldDef s_vehicleArchiveFields[] = {
    VEH_AF(ent, AF_ENTITY),
    VEH_NODE_AF(overrideNode),
    VEH_NODE_AF(savedNode),
    VEH_AF(scriptStrings[0], AF_SCRIPT_STRING),
    VEH_AF(scriptStrings[1], AF_SCRIPT_STRING),
    VEH_AF(turretTargetHandle, AF_ENTHANDLE),
    VEH_AF(ownerHandle, AF_ENTHANDLE),
    {0, AF_END},
};

}  // namespace

// For each slot: a 32-bit presence flag, then, if occupied, the record, the definition's name, a
// physics byte and the physics state. VEH_ArchiveRead must take them in the same order. Empty
// slots are written too, so a vehicle returns to the same slot.
void VEH_ArchiveWrite(MemFile* file) {
  for (const Vehicle& v : g_vehicles) {
    const uint32_t present = v.ent ? 1 : 0;
    MemFile_WriteData(file, sizeof(present), &present);
    if (!present) continue;
    // The live vehicle is const here; the scratch copy gives the archive code a record it can
    // change.
    static Vehicle scratch;
    G_WriteArchiveRecord(s_vehicleArchiveFields, &v, &scratch, sizeof(v), file);
    const VehicleDef* def = VEH_GetDef(&v);
    const char* name = def && def->name ? def->name : "";
    if (std::strlen(name) >= VEH_ARCHIVE_NAME_SIZE) {
      Com_Error(ERR_DROP, "\x1fVehicle name [%.32s...] is too long to archive (limit %d)\n", name,
                VEH_ARCHIVE_NAME_SIZE - 1);
    }
    G_WriteArchiveString(name, VEH_ARCHIVE_NAME_SIZE, file);
    const uint8_t hasPhysics = v.physVehicle ? 1 : 0;
    MemFile_WriteData(file, 1, &hasPhysics);
    if (hasPhysics) PhysVehicle_Save(v.physVehicle, file);
  }
}

void VEH_ArchiveRead(GameStateArchive* archive) {
  for (int slot = 0; slot < VEH_MAX_VEHICLES; slot++) {
    Vehicle* v = &g_vehicles[slot];
    uint32_t present = 0;
    G_ArchiveRead(&present, sizeof(present), archive);
    // A flag other than 0 or 1 shows that the reading has lost step with the writing.
    if (present > 1) G_ArchiveError(ERR_DROP, "GAME_ERR_SAVEGAME_BAD");
    if (!present) continue;
    ReadField(s_vehicleArchiveFields, v, sizeof(*v), archive);
    char name[VEH_ARCHIVE_NAME_SIZE];
    G_ReadArchiveString(name, VEH_ARCHIVE_NAME_SIZE, archive);
    name[VEH_ARCHIVE_NAME_SIZE - 1] = '\0';
    // The index in the raw record is replaced by one looked up from the name, as the two hosts may
    // number their vehicles differently.
    v->defIndex = VEH_CacheDefForName(name);
    if (!ValidDefIndex(v->defIndex) || !g_vehicleDefs[v->defIndex]) {
      G_ArchiveError(ERR_DROP, "GAME_ERR_SAVEGAME_BAD");
    }
    // These pointers came over raw from the other host's memory and mean nothing here. physVehicle
    // stays null unless the archive carries physics state.
    v->heli.ownerEnt = nullptr;
    v->physVehicle = nullptr;
    uint8_t hasPhysics = 0;
    G_ArchiveRead(&hasPhysics, 1, archive);
    if (hasPhysics > 1) G_ArchiveError(ERR_DROP, "GAME_ERR_SAVEGAME_BAD");
    if (hasPhysics) {
      const VehicleDef* def = VEH_GetDef(v);
      // Needs the definition and its speed graph, hence after VEH_CacheDefForName.
      v->physVehicle = PhysVehicle_Load(archive->file, &def->physics, &g_vehicleSpeedGraphs[v->defIndex]);
      if (!v->physVehicle) G_ArchiveError(ERR_DROP, "GAME_ERR_SAVEGAME_BAD");
      VEH_PhysicsAdopt(v->physVehicle);
    }
  }
}
