#pragma once
// The client's side of vehicles: the definitions named by the vehicle configstrings, one record
// per vehicle slot with velocities from the snapshots and the values its bones are posed by, the
// ridden vehicle's vision set and the enemy vehicles of the local player.

#include <cstdint>

constexpr int VEH_CLIENT_SLOTS = 8;
constexpr int VEH_CLIENT_DEFS = 64;
constexpr int VEH_CLIENT_WHEELS = 6;
constexpr int VEH_CLIENT_ROTOR_BONES = 12;
constexpr int VEH_TROPHY_TAGS = 4;
// Snapshot velocity components below this read 0.
constexpr float VEH_CLIENT_MIN_SPEED = 1.76f;
// A bone index byte not looked up yet.
constexpr uint8_t VEH_BONE_UNRESOLVED = 254;
constexpr uint16_t VEH_ROTOR_TILT_LEVEL = 0x8000;
// The vehicle detail distance (float, 2000), and two settings registered beside it.
constexpr uint32_t VEH_DVAR_CLIENT_DETAIL_DISTANCE = 0x3F2F3B90;
constexpr uint32_t VEH_DVAR_CLIENT_UNUSED_DISTANCE = 0xE799E50B;
constexpr uint32_t VEH_DVAR_CLIENT_UNUSED_FLAG = 0x37108A03;
// The predicted player state's in-vehicle flag.
constexpr int32_t VEH_PS_IN_VEHICLE = 1 << 21;

struct ClientEntity;
struct EffectDef;
struct VehicleDef;

// What the client game's weapon effects read of a vehicle besides its definition.
struct ClientVehicleDef {
  const EffectDef* trophyExplosionEffect;
  const EffectDef* trophyTagEffect;         // on the trophy tag nearest the explosion
  uint32_t trophyTags[VEH_TROPHY_TAGS];     // script strings, 0 none
};

// The values the vehicle's bones are posed by this frame.
struct ClientVehicleBones {
  uint16_t bodyPitch;  // 16-bit angles
  uint16_t turretYaw;
  uint16_t bodyRoll;
  uint16_t barrelPitch;
  uint16_t wheelSteer;
  float barrelSpin;
  float wheelTravel;
  uint8_t tagBody;
  uint8_t tagTurret;
  uint8_t tagBarrel;
  uint8_t wheelTags[VEH_CLIENT_WHEELS];
  uint8_t wheelJoints[VEH_CLIENT_WHEELS];
  uint16_t wheelSuspension[VEH_CLIENT_WHEELS];  // fraction x 65535
  uint8_t wheelSurface[VEH_CLIENT_WHEELS];
  uint16_t rotorTilt[2];
  uint16_t rotorTurn;
  uint16_t rotorAngle;
  uint16_t rotorSpin;
  uint8_t rotorBones[VEH_CLIENT_ROTOR_BONES];
  uint8_t rotorValid;
};

struct ClientVehicle {
  uint32_t slot;
  uint32_t defIndex;
  int16_t entityNum;  // -1: the slot is empty
  uint32_t localClient;
  int32_t frameMsec;
  int32_t lastTime;
  uint32_t flags;  // the vehicle's 9 state bits
  float localVel[3];
  float angVel[3];
  float treadScroll;
  int32_t ownerClient;
  // The sounds.
  float soundOrigin[3];
  uint8_t throttleOn;   // state bit 2 set and bit 3 clear
  int32_t startEnd;     // client time the start sound ends
  int32_t fadeStart;    // the fade-in: its start and length (ms)
  int32_t fadeTime;
  float fadeScale;      // 0..1, of fade-scaled aliases
  float engineLevel;    // pitch of the drive loop
  uint32_t engineState; // VEH_ENGINE_*
  int32_t revUpEnd;
  uint8_t revBlendActive;  // the rev-up was handed to the drive loop
  float revBlend;          // the rev-up fraction it was handed over at
  int32_t revDownEnd;
  uint8_t turretMoving;
  int32_t collisionQuietUntil;  // weaker collisions are not played before this
  float lastCollisionStrength;
  uint8_t tyreSurface;
  float materialTime;  // handed to the renderer with the model
  ClientVehicleBones bones;
  // The client game's alternating barrels and trophy effects.
  uint8_t barrelToggle;  // set: the next alternating shot comes from the second barrel
  const ClientVehicleDef* def;  // null: no trophy effects
};

extern const VehicleDef* g_clientVehicleDefs[VEH_CLIENT_DEFS];

void VEH_RegisterClientSettings();
void VEH_ClientInit(int localClient);
void VEH_ClientLoadDefs();
void VEH_ClientSetDef(const char* name, int index);
// The "vehicle" asset of that name, a default one when missing.
const VehicleDef* VEH_FindDef(const char* name);

ClientVehicle* VEH_GetClientVehicle(int localClient, const ClientEntity* cent);
// The slot that holds that entity number, null for none.
ClientVehicle* VEH_GetClientVehicle(int localClient, int entityNum);
ClientVehicle* VEH_GetClientVehicleBySlot(int localClient, int slot);
const VehicleDef* VEH_GetClientVehicleDef(int slot);
// The trophy effects of the vehicle's record, null for none.
const ClientVehicleDef* VEH_GetClientVehicleDef(const ClientVehicle* vehicle);
bool VEH_ClientIsVehicleValid(int localClient, int slot);
void VEH_ClientVehicleNew(int localClient, ClientEntity* cent);
void VEH_ClientResetBones(ClientEntity* cent);
void VEH_ClientVehicleRemoved(int entityNum);
// The bone values of this frame; past the detail distance a ground vehicle's wheel bones stay
// unresolved.
void VEH_ClientUpdateBones(int localClient, ClientEntity* cent);
// A vehicle entity of this frame's snapshot: its bones, its slot, its tread scroll.
void VEH_ClientAddEntity(int localClient, ClientEntity* cent);
uint32_t VEH_ClientDualFire(int localClient, const ClientEntity* cent);
// The barrel mode of the vehicle entity's definition (0 one barrel, 1 both, 2 alternating).
int VEH_GetBarrelMode(int localClientNum, int entityNum);
void VEH_UpdateVisionSet(int localClient);
using VehicleEnemyCallback = void (*)(int localClient, void* modelInstance, const float* origin);
void VEH_ForEachEnemyVehicle(int localClient, VehicleEnemyCallback callback);
// Whether a vehicle is an enemy of the local player: it has no team and does not own it, or the
// teams differ.
bool VEH_IsEnemyVehicle(int localClient, const ClientVehicle* vehicle);
bool VEH_PlayerInVehicle();
// The renderer restart's archive: the first local client's eight slots, as they are in memory.
void VEH_ClientArchive(struct MemFile* archive);

// Whether the rider's view is carried with the vehicle body in pitch and in yaw: every vehicle
// carries both.
bool VEH_ViewFollowsPitch(int localClientNum, int entityNum);
bool VEH_ViewFollowsYaw(int localClientNum, int entityNum);
// Whether the ridden vehicle's own camera takes the view over (VEH_CameraActive).
bool VEH_UsesVehicleCamera(int localClientNum);
