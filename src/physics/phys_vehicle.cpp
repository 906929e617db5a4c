/*
 * Runs the wheeled vehicles of the server world, each a pooled record that ties a chassis body to
 * a library vehicle and a shared definition. Creation makes the body and sets its shape and mass;
 * wheel tags must then be given before the setup call, which turns them into axles and tuning.
 * Input is stored on the library vehicle as throttle, drive force and steering, and the update
 * steps that vehicle and reads back its wheel contacts. Flags in the record select the steering
 * mode, held state and tumbling, and so change what several methods do. Events such as landing,
 * jolts and collisions leave as notes.
 */
#include "physics/phys_vehicle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/memory/fixed_pool.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "database/db_rawfile.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_shape.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_contact.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_hooks.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

// Every body call here goes to the server world, so the chassis must live in that world.
constexpr int W = PHYS_WORLD_SERVER;
constexpr float PHYS_VEHICLE_PI = 3.14159265f;
constexpr float PHYS_VEHICLE_ARCADE_PUSH = 1200.0f;
constexpr float PHYS_VEHICLE_ARCADE_GRIP = 1000.0f;
constexpr float PHYS_VEHICLE_MIN_WHEEL_MOTION = 0.001f;
constexpr float PHYS_VEHICLE_MIN_TRAVEL = 1.0f;
constexpr float PHYS_VEHICLE_MIN_WHEELBASE = 1.0f;
// Sideways tyre friction as a multiple of the axle's lengthwise friction.
constexpr float PHYS_VEHICLE_LATERAL_GRIP = 3.0f;
// The tumble push points 4.4 degrees above the horizontal motion.
constexpr float PHYS_VEHICLE_PUSH_HORIZONTAL = 0.99704176f;
// Together with the horizontal part this forms a unit vector: 0.9941 + 0.0059 = 1 when squared and
// added.
constexpr float PHYS_VEHICLE_PUSH_RISE = 0.0768618f;

struct PhysVehicleGlobals {
  PhysVehicle records[PHYS_VEHICLE_POOL_SIZE];
  FixedPool pool;
  PhysVehicleNoteHandler noteHandler;

  PhysVehicleGlobals() {
    // Gives the library vehicles a valid idle state from the start; creation repeats it because it
    // clears the record first.
    for (PhysVehicle& pv : records) wqVehicle_Construct(&pv.vehicle);
  }
};
PhysVehicleGlobals s_vehicles;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length3(const float* a) { return std::sqrt(Dot3(a, a)); }

wqBodyHandle LibraryChassis(const PhysVehicle* pv) { return Phys_ToLibraryBody(pv->chassis); }

// 1 - lowering, kept a positive finite factor.
float ComHeightFactor(const VehiclePhysicsDef* def) {
  // A lowering of 0.3 gives 0.7. A lowering of 1 or more gives FLT_MIN instead of zero or a
  // negative value, so that the start of a tumble can divide by the factor.
  return std::clamp(1.0f - def->centreOfMassLowering, FLT_MIN, FLT_MAX);
}

const char* ModelName(const PhysVehicle* pv) {
  const char* name = SL_ConvertToString(g_physGame.modelNameForIndex(pv->model));
  // A missing name becomes an empty string, because the result goes straight into error text.
  return name ? name : "";
}

bool ModelHasCollmap(const PhysVehicle* pv) {
  return Phys_GetModelCollmap(Phys_GetModelForIndex(W, pv->model)) != nullptr;
}

// Without a graph the vehicle has no drive acceleration at any speed.
float SpeedGraph(const PhysVehicle* pv, float x) { return pv->graphs ? GraphFloat_Evaluate(pv->graphs, x) : 0.0f; }

void ToWorld(const PhysVehicle* pv, const float* local, float* out) {
  float position[3];
  Mat33 axes;
  Phys_ObjGetPositionAxis(W, pv->chassis, position, axes);
  for (int k = 0; k < 3; k++) {
    // Row i of axes is the chassis's own axis i in world space, so the local coordinates weight
    // the rows.
    out[k] = position[k] + local[0] * axes[0][k] + local[1] * axes[1][k] + local[2] * axes[2][k];
  }
}

void ChassisVelocity(const PhysVehicle* pv, float* v) {
  Phys_ObjGetLinearVelocity(W, pv->chassis, v);
  // Speeds are measured against the moving ground: on ground moving at 50 along x, a vehicle
  // moving with it reads 0. The vertical part is left as it is.
  v[0] -= pv->groundVelocity[0];
  v[1] -= pv->groundVelocity[1];
}

void SendNote(const PhysVehicleNote& note) {
  // An installed handler replaces the game's own note call; a note never goes to both.
  if (s_vehicles.noteHandler) {
    s_vehicles.noteHandler(&note);
    return;
  }
  g_physGame.vehicleNote(&note);
}

PhysVehicleNote Note(const PhysVehicle* pv, const char* name) {
  PhysVehicleNote note = {};
  note.entity = pv->entity;
  note.name = name;
  // -1 stands for no other entity, since 0 is a valid entity number.
  note.otherEntity = -1;
  return note;
}

void AddVector(PhysVehicleNote* note, const float* v, float scale = 1.0f) {
  // Kind and vector share the index argCount, which moves on only after both are written. It is
  // not checked against the array size, so callers must keep within it.
  note->kinds[note->argCount] = PHYS_NOTE_VECTOR;
  for (int k = 0; k < 3; k++) note->vectors[note->argCount][k] = v[k] * scale;
  note->argCount++;
}

void ApplyLocalTorque(const PhysVehicle* pv, float x, float y, float z) {
  const float torque[3] = {x, y, z};
  Phys_ObjApplyLocalTorque(W, pv->chassis, torque);
}

int WheelSurfaceType(const wqVehicleWheel& wheel) {
  // The 64-bit value packs the handle's three fields from the low end: 32, 16 and 16 bits. For
  // example 0x0002000100000005 unpacks to 5, 1 and 2.
  const wqFixtureHandle fixture = {static_cast<uint32_t>(wheel.groundFixture),
                                   static_cast<uint16_t>(wheel.groundFixture >> 32),
                                   static_cast<uint16_t>(wheel.groundFixture >> 48)};
  const wqShape* shape = wqFixture_GetShape(fixture);
  // The fixture the wheel last touched may no longer have a shape; 0 is then the surface type, as
  // for the shape kinds not handled below.
  if (!shape) return 0;
  if (shape->type == WQ_SHAPE_POLYTOPE) {
    return Phys_GetSurfaceTypeOfPolytope(shape, static_cast<uint8_t>(wheel.groundPart), WQ_FEATURE_FACE);
  }
  if (shape->type == WQ_SHAPE_MESH) return Phys_GetSurfaceTypeOfMesh(shape, wheel.groundPart);
  return 0;
}

// A stored record the step can run on: counts and wheel ranges inside the arrays.
bool IsValidRecord(const PhysVehicle* pv) {
  const wqVehicle& v = pv->vehicle;
  if (v.axleCount < 0 || v.axleCount > WQ_VEHICLE_MAX_AXLES || v.wheelCount < 0 ||
      v.wheelCount > WQ_VEHICLE_MAX_WHEELS) {
    return false;
  }
  for (int a = 0; a < v.axleCount; a++) {
    const wqVehicleAxle& axle = v.axles[a];
    // An axle holds one or two wheels and its range must end inside the wheel list: first wheel 3
    // with 2 wheels is refused when there are only 4.
    if (axle.firstWheel < 0 || axle.wheelCount < 1 || axle.wheelCount > 2 ||
        axle.firstWheel + axle.wheelCount > v.wheelCount) {
      return false;
    }
  }
  // The entity number must also fit the range of entity body slots.
  return pv->entity >= 0 && pv->entity < PHYS_ENTITY_BODY_SLOTS;
}

}  // namespace

void PhysVehicle_SetNoteHandler(PhysVehicleNoteHandler handler) { s_vehicles.noteHandler = handler; }

void PhysVehicle_InitPool() {
  // Hands the static records to the pool. Creating and loading vehicles draw from it, so this has
  // to run first.
  FixedPool_AddBlock(&s_vehicles.pool, s_vehicles.records, sizeof(PhysVehicle), PHYS_VEHICLE_POOL_SIZE);
}

PhysVehicle* PhysVehicle_Create(const float* origin, const float* angles, uint16_t modelIndex, int16_t entityNum,
                                const VehiclePhysicsDef* def, const GraphFloat* graphs) {
  if (!def || !def->preset) return nullptr;
  PhysVehicle* pv = static_cast<PhysVehicle*>(FixedPool_Alloc(&s_vehicles.pool));
  if (!pv) return nullptr;
  // Clearing the record also sets the flags, wheel tags and contact count to zero, which the code
  // below and the first update rely on.
  std::memset(pv, 0, sizeof(*pv));
  // A cleared library vehicle would name body 0 of world 0 as its chassis.
  wqVehicle_Construct(&pv->vehicle);
  pv->def = def;
  pv->graphs = graphs;
  pv->entity = entityNum;
  pv->model = modelIndex;
  // Checked before the body exists, so that the error leaves no body or record behind.
  if (!ModelHasCollmap(pv)) {
    // The name is looked up while the record still holds the model index, before the record goes
    // back to the pool.
    const char* name = ModelName(pv);
    FixedPool_Free(pv, &s_vehicles.pool);
    Com_Error(ERR_DROP, "Vehicle xmodel '%s' is lacking a phys collmap", name);
  }
  Mat33 axes;
  Math_AnglesToAxis(angles, axes);
  const float still[3] = {0.0f, 0.0f, 0.0f};
  const wqBodyHandle body = Phys_ObjCreateAxis(W, origin, axes, still, def->preset, 0);
  // Without a body there is nothing to drive, so the record is returned to the pool and the caller
  // gets null.
  if (Phys_IsNullBody(body)) {
    FixedPool_Free(pv, &s_vehicles.pool);
    return nullptr;
  }
  pv->chassis = body;
  // Needs the chassis handle and cleared flags: it then takes the path that sets shape, contents
  // and normal mass.
  PhysVehicle_SetShapeAndMass(pv);
  // Stored as the number plus one, so entity 0 differs from a user value of 0.
  Phys_ObjSetUserValue(W, body, static_cast<uint32_t>(entityNum + 1));
  return pv;
}

void PhysVehicle_Destroy(PhysVehicle* pv) {
  Phys_RemoveEntityBody(W, pv->entity);
  Phys_ObjDestroy(W, pv->chassis);
  // The two handles have different empty forms: all zero for the game's handle, the library's
  // invalid value for the other, where zeros would name a real slot.
  pv->chassis = {0, 0, 0};
  pv->vehicle.chassis = wqHandle_Invalid<wqBodyHandle>();
  FixedPool_Free(pv, &s_vehicles.pool);
}

void PhysVehicle_SetWheelTag(PhysVehicle* pv, int wheel, const float* position) {
  if (wheel < 0 || wheel >= PHYS_VEHICLE_WHEELS) return;
  // Slots pair up by axle: 0 and 1 in front, 2 and 3 behind, 4 and 5 on the third axle. The even
  // slot is the left wheel. A tag has no effect on the library vehicle until the next setup.
  PhysVehicleWheelTag& tag = pv->wheelTags[wheel];
  std::memcpy(tag.position, position, sizeof(tag.position));
  tag.radius = pv->def->wheelRadius;
  tag.valid = 1;
}

void PhysVehicle_SetNarrowSteering(PhysVehicle* pv, float angleA, float angleB) {
  // The setup reads this flag to choose the steering range, so it must be set before the setup
  // call.
  pv->flags |= PHYS_VEHICLE_NARROW_STEERING;
  pv->angles[0] = angleA * (PHYS_VEHICLE_PI / 180.0f);
  pv->angles[1] = angleB * (PHYS_VEHICLE_PI / 180.0f);
}
void PhysVehicle_SetArcadeSteering(PhysVehicle* pv) { pv->flags |= PHYS_VEHICLE_ARCADE_STEERING; }
void PhysVehicle_SetNoLibraryStep12(PhysVehicle* pv) { pv->flags |= PHYS_VEHICLE_NO_LIBRARY_STEP12; }
void PhysVehicle_SetNoLibraryStep14(PhysVehicle* pv) { pv->flags |= PHYS_VEHICLE_NO_LIBRARY_STEP14; }
void PhysVehicle_SetNoLibraryStep15(PhysVehicle* pv) { pv->flags |= PHYS_VEHICLE_NO_LIBRARY_STEP15; }
// Changes the flag alone; the collision mask follows at the next PhysVehicle_SetContents call.
void PhysVehicle_SetHeld(PhysVehicle* pv) { pv->flags |= PHYS_VEHICLE_HELD; }
void PhysVehicle_ClearHeld(PhysVehicle* pv) { pv->flags &= ~PHYS_VEHICLE_HELD; }
bool PhysVehicle_IsHeld(const PhysVehicle* pv) { return (pv->flags & PHYS_VEHICLE_HELD) != 0; }

void PhysVehicle_SetShapeAndMass(PhysVehicle* pv) {
  const VehiclePhysicsDef* def = pv->def;
  float target = def->preset->mass;
  if (pv->flags & PHYS_VEHICLE_TUMBLING) {
    // A tumbling vehicle keeps the shape it has and only its mass changes.
    target = def->preset->mass * def->tumbleMassFactor;
  } else {
    if (!ModelHasCollmap(pv)) Com_Error(ERR_DROP, "Vehicle xmodel '%s' is lacking a phys collmap", ModelName(pv));
    const float f = ComHeightFactor(def);
    Phys_ObjSetShapeFromModelIndex(pv->model, W, pv->chassis, f, false);
    // The shape has just been replaced, so the collision contents are applied again.
    PhysVehicle_SetContents(pv);
    if (def->massProperties) {
      float properties[9];
      // The definition is shared, so its values are copied before the height entry is scaled by
      // the same factor as the shape.
      std::memcpy(properties, def->massProperties, sizeof(properties));
      properties[2] *= f;
      Phys_ObjSetMassProperties(W, pv->chassis, def->preset->mass, properties);
    }
  }
  // The mass is written only when it differs from the target.
  if (Phys_ObjGetMass(W, pv->chassis) != target) Phys_ObjSetMass(W, pv->chassis, target);
  // Any limit set earlier is lost here, and the speed controller starts afresh with no stored
  // error.
  pv->speedLimit = def->topSpeed;
  pv->speedIntegral = 0.0f;
}

void PhysVehicle_SetContents(PhysVehicle* pv) {
  // A held vehicle and one that follows its entity share the narrower case; this must run again
  // whenever one of these flags is to take effect.
  const uint32_t mask =
      pv->flags & (PHYS_VEHICLE_HELD | PHYS_VEHICLE_FOLLOW_ENTITY) ? PHYS_VEHICLE_HELD_MASK : PHYS_VEHICLE_MASK;
  Phys_ObjSetContents(W, pv->chassis, mask, PHYS_VEHICLE_CATEGORY, false);
  // The wheel rays get the same category and mask as the chassis, so that both react to the same
  // things.
  pv->vehicle.rayFilter[0] = PHYS_VEHICLE_CATEGORY;
  pv->vehicle.rayFilter[1] = mask;
  pv->vehicle.rayFilter[2] = 0;
}

void PhysVehicle_SetFollowEntity(PhysVehicle* pv, bool on) {
  if (on) {
    pv->flags |= PHYS_VEHICLE_FOLLOW_ENTITY;
  } else {
    pv->flags &= ~PHYS_VEHICLE_FOLLOW_ENTITY;
  }
  // The mask depends on the flag just changed.
  PhysVehicle_SetContents(pv);
}

// Turns the wheel tags and the definition into a library vehicle. The result tells only whether
// front and back axles lie the right way round and far enough apart; the library vehicle is
// initialised either way.
bool PhysVehicle_SetupFromDef(PhysVehicle* pv) {
  const VehiclePhysicsDef* def = pv->def;
  struct AxleRule {
    bool steers, inverted, driven;
    float travel, stiffness, damping, friction;
  };
  const uint32_t steer = def->steeringAxles, drive = def->driveAxles;
  // Steering and drive both use 0 for the front axle, 1 for the back and 2 for both. The back axle
  // steers the opposite way. The third axle never steers, is driven only with drive 2, and borrows
  // the back axle's suspension and friction.
  const AxleRule rules[3] = {
      {steer == 0 || steer == 2, false, drive == 0 || drive == 2, def->frontSuspensionTravel,
       def->frontSpringStiffness, def->frontDamping, def->frontTyreFriction},
      {steer == 1 || steer == 2, true, drive == 1 || drive == 2, def->backSuspensionTravel, def->backSpringStiffness,
       def->backDamping, def->backTyreFriction},
      {false, false, drive == 2, def->backSuspensionTravel, def->backSpringStiffness, def->backDamping,
       def->backTyreFriction},
  };
  wqVehicleAxleDesc axles[3] = {};
  uint32_t axleCount = 0;
  int wheelCount = 0;
  for (int a = 0; a < 3; a++) {
    const AxleRule& rule = rules[a];
    uint32_t count = 0;
    for (int side = 0; side < 2; side++) {
      const PhysVehicleWheelTag& tag = pv->wheelTags[a * 2 + side];
      // A missing tag leaves its wheel description zeroed and out of the count.
      if (!tag.valid) continue;
      wqVehicleWheelDesc& d = axles[a].wheels[side];
      d.attachment = wqVec(tag.position[0], tag.position[1], tag.position[2], 0.0f);
      d.radius = tag.radius;
      d.driveWeight = rule.driven ? 1.0f : 0.0f;
      d.driveSide = side;
      d.springStiffness = rule.stiffness;
      d.springDamping = rule.damping;
      d.longFriction = rule.friction;
      // A tyre friction of 1.2 gives 3.6 sideways.
      d.latFriction = PHYS_VEHICLE_LATERAL_GRIP * rule.friction;
      d.invertedSteering = rule.inverted ? 1 : 0;
      d.steers = rule.steers ? 1 : 0;
      // Travel under one unit is treated as no suspension: the wheel cannot droop. Otherwise
      // radius 15 and travel 4 give a bump travel of 34 and a droop of 4.
      if (rule.travel < PHYS_VEHICLE_MIN_TRAVEL) {
        d.bumpTravel = 2.0f * tag.radius;
        d.droopTravel = 0.0f;
      } else {
        d.bumpTravel = 2.0f * tag.radius + rule.travel;
        d.droopTravel = rule.travel;
      }
      count++;
    }
    if (count) axleCount++;
    wheelCount += static_cast<int>(count);
    // The wheels sit in slots by side: a lone right wheel would be read from the empty left
    // slot, so such an axle is described as empty and the library refuses the vehicle.
    axles[a].wheelCount = count == 1 && !pv->wheelTags[a * 2].valid ? 0 : count;
  }

  const PhysVehicleWheelTag* t = pv->wheelTags;
  for (int k = 0; k < 3; k++) {
    // Only the first two axles count for the centres, the half track and the wheelbase; a third
    // axle does not shift them.
    pv->frontAxleCentre[k] = (t[0].position[k] + t[1].position[k]) * 0.5f;
    pv->rearAxleCentre[k] = (t[2].position[k] + t[3].position[k]) * 0.5f;
  }
  // The mean left y less the mean right y, halved: wheels at 30 and -30 give 30.
  pv->halfTrack = ((t[0].position[1] + t[2].position[1]) * 0.5f - (t[1].position[1] + t[3].position[1]) * 0.5f) * 0.5f;
  bool layoutOk = true;
  switch (steer) {
    case 0:
      std::memcpy(pv->pivot, pv->frontAxleCentre, sizeof(pv->pivot));
      // Measured from the pivot axle to the other, so it has a sign: front at 60 and rear at -50
      // give -110. A value above -1 means that the axles are swapped or nearly coincide.
      pv->wheelbase = pv->rearAxleCentre[0] - pv->frontAxleCentre[0];
      layoutOk = !(pv->wheelbase > -PHYS_VEHICLE_MIN_WHEELBASE);
      break;
    case 1:
      std::memcpy(pv->pivot, pv->rearAxleCentre, sizeof(pv->pivot));
      // With back steering the pivot is the rear axle, so a proper layout gives a positive
      // wheelbase.
      pv->wheelbase = pv->frontAxleCentre[0] - pv->rearAxleCentre[0];
      layoutOk = !(pv->wheelbase < PHYS_VEHICLE_MIN_WHEELBASE);
      break;
    case 2:
      std::memcpy(pv->pivot, pv->frontAxleCentre, sizeof(pv->pivot));
      // With both axles steering the turning centre lies level with the middle, so half the
      // distance is used: front at 60 and rear at -50 give -55.
      pv->wheelbase = (pv->rearAxleCentre[0] - pv->frontAxleCentre[0]) * 0.5f;
      layoutOk = !(pv->wheelbase > -PHYS_VEHICLE_MIN_WHEELBASE);
      break;
    default: break;
  }

  wqVehicleDesc desc = {};
  desc.upAxis = wqVec(0.0f, 0.0f, 1.0f);
  desc.forwardAxis = wqVec(1.0f, 0.0f, 0.0f);
  desc.chassis = LibraryChassis(pv);
  desc.rayFilter[0] = 0xFFFFFFFFu;
  desc.rayFilter[1] = 0xFFFFFFFFu;
  desc.rayFilter[2] = 0;
  desc.axles = axles;
  desc.axleCount = axleCount;

  wqVehicleTuning tuning = wqVehicleTuning_Defaults();
  // The graph at zero speed gives the acceleration from standstill, which also feeds the reverse
  // brake below.
  tuning.spare1 = SpeedGraph(pv, 0.0f) * PHYS_VEHICLE_GRAPH_SCALE;
  tuning.coastBrake = def->coastBrake;
  tuning.handbrakeLongGripSteering = def->handbrakeLongGripSteering;
  tuning.handbrakeLatGripSteering = def->handbrakeLatGripSteering;
  tuning.handbrakeLongGripOther = def->handbrakeLongGripOther;
  tuning.handbrakeLatGripOther = def->handbrakeLatGripOther;
  tuning.handbrakeBrake = def->handbrakeBrake;
  // The world's gravity is put into the library world at each step; before the first one the
  // library world has none, and the springs' static sag would come out 0.
  float gravity[3];
  Phys_GetGravity(W, gravity);
  wqWorld_SetGravity(Phys_GetLibraryWorld(W), wqVec(gravity[0], gravity[1], gravity[2], 0.0f));
  const float g = wqVec_Length3(wqWorld_GetGravity(Phys_GetLibraryWorld(W)));
  // Without gravity or a top speed there is no weight to scale the brake by.
  const float brakeScale = g * def->topSpeed;
  // For 4 wheels, a standstill acceleration of 400, a reverse brake speed of 200, gravity 800 and
  // top speed 1000 this is 320000 / 800000 = 0.4.
  tuning.reverseInputBrake =
      brakeScale > 0.0f ? static_cast<float>(wheelCount) * tuning.spare1 * def->reverseBrakeSpeed / brakeScale : 0.0f;
  // Input steering is later divided by this angle in the default mode. Using the same angle at
  // rest and at top speed keeps the range from narrowing as the vehicle speeds up.
  const float steerAngle = pv->flags & PHYS_VEHICLE_NARROW_STEERING ? PHYS_VEHICLE_PI / 4.0f : PHYS_VEHICLE_PI;
  tuning.steerAngleAtRest = steerAngle;
  tuning.steerAngleAtTopSpeed = steerAngle;
  // This is a copy, so the speed limit must be set before the setup if the library is to use it.
  tuning.topSpeed = pv->speedLimit;
  tuning.boostTopSpeed = def->boostTopSpeed;
  tuning.driveKnee = def->driveKnee;
  Mat33 inertia;
  Phys_ObjGetInertia(W, pv->chassis, inertia);
  // The root of stiffness over roll inertia is an angular frequency: 400 over 100 gives 2. A zero
  // inertia or a negative stiffness ends as 0 instead of an invalid number.
  const float ratio = inertia[0][0] > 0.0f ? def->antiRollStiffness / inertia[0][0] : 0.0f;
  tuning.antiRollFrequency = ratio > 0.0f ? std::sqrt(ratio) : 0.0f;
  tuning.constantFrictionLoad = 0;
  tuning.downforce = 1.0f;
  wqVehicle_Init(&pv->vehicle, desc, tuning);
  // Set after the initialisation, so that the chassis has full world gravity whatever scale it had
  // before.
  if (pv->flags & PHYS_VEHICLE_NO_LIBRARY_STEP) wqBody_SetGravityScale(LibraryChassis(pv), 1.0f);
  return layoutOk;
}

void PhysVehicle_Save(const PhysVehicle* pv, MemFile* file) {
  // The record is written as raw bytes, pointers and handles included; loading replaces those,
  // which is why the body's archive index follows separately.
  MemFile_WriteData(file, sizeof(*pv), pv);
  const int32_t index = Phys_GetBodyArchiveIndex(W, pv->chassis);
  MemFile_WriteData(file, sizeof(index), &index);
}

PhysVehicle* PhysVehicle_Load(MemFile* file, const VehiclePhysicsDef* def, const GraphFloat* graphs) {
  // This return comes before any read, so the file still stands at the start of the record.
  if (!def || !def->preset) return nullptr;
  // Staged first: a short file raises its error before a record is taken from the pool.
  static PhysVehicle staged;
  MemFile_ReadData(file, sizeof(staged), &staged);
  int32_t index = -1;
  MemFile_ReadData(file, sizeof(index), &index);
  // Both parts have been read by now, so a refused record leaves the file at the data after it.
  if (!IsValidRecord(&staged)) return nullptr;
  PhysVehicle* pv = static_cast<PhysVehicle*>(FixedPool_Alloc(&s_vehicles.pool));
  if (!pv) return nullptr;
  std::memcpy(pv, &staged, sizeof(*pv));
  // The stored pointers belong to the session that saved them, so the caller's take their place.
  pv->def = def;
  pv->graphs = graphs;
  // The world's bodies must have been restored before this lookup can find the chassis.
  pv->chassis = Phys_GetBodyFromArchiveIndex(W, index);
  // The stored library vehicle names the body it had before the restore.
  const bool wasSetUp = wqBodyHandle_NotEqual(pv->vehicle.chassis, wqHandle_Invalid<wqBodyHandle>());
  // A vehicle saved before its setup keeps an invalid chassis and world, so it does not pass for a
  // finished one.
  pv->vehicle.chassis = wasSetUp ? LibraryChassis(pv) : wqHandle_Invalid<wqBodyHandle>();
  pv->vehicle.world = wasSetUp ? Phys_GetLibraryWorld(W) : WQ_INVALID_WORLD;
  // The height factor must match the saved state: tumbling has already undone the lowering of the
  // centre of mass, so its factor is 1.
  const float f = pv->flags & PHYS_VEHICLE_TUMBLING ? 1.0f : ComHeightFactor(def);
  Phys_ObjSetShapeFromModelIndex(pv->model, W, pv->chassis, f, true);
  Phys_ObjSetUserValue(W, pv->chassis, static_cast<uint32_t>(pv->entity + 1));
  return pv;
}

bool PhysVehicle_IsAwake(const PhysVehicle* pv) { return !Phys_ObjIsAsleep(W, pv->chassis); }

void PhysVehicle_Update(PhysVehicle* pv, float dt, uint32_t* surfaceTypes, float* fractions) {
  // A one-shot switch: the first vehicle updated while it is on is raised and woken, and the
  // switch is then cleared, so the others stay put.
  if (Dvar_GetBoolByHash(PHYS_DVAR_VEHICLE_LIFT)) {
    float position[3];
    Phys_ObjGetPosition(W, pv->chassis, position);
    position[2] += PHYS_VEHICLE_LIFT_HEIGHT;
    Phys_ObjSetPosition(W, pv->chassis, position);
    Phys_ObjSetAsleep(W, pv->chassis, false);
    Dvar_SetBoolByHash(PHYS_DVAR_VEHICLE_LIFT, "", false);
  }
  // Stepped first, so the contacts read below are those of this step.
  wqVehicle_Step(&pv->vehicle, dt);

  uint32_t count = 0;
  for (int i = 0; i < PHYS_VEHICLE_WHEELS; i++) {
    // Both output arrays must hold PHYS_VEHICLE_WHEELS entries. Wheels that are absent or off the
    // ground report 0 in each.
    surfaceTypes[i] = 0;
    fractions[i] = 0.0f;
    if (i >= pv->vehicle.wheelCount) continue;
    const wqVehicleWheel& wheel = pv->vehicle.wheels[i];
    if (!wheel.inContact) continue;
    count++;
    surfaceTypes[i] = static_cast<uint32_t>(WheelSurfaceType(wheel));
    const float range = wheel.droopTravel + wheel.bumpTravel;
    // Suspension compression from 0 to 1. With sag 2, droop 4 and bump 34, an extension of 6 gives
    // 0 and one of -32 gives 1. A wheel without travel gives 0.
    fractions[i] = range != 0.0f ? (wheel.staticSag + wheel.droopTravel - wheel.extension) / range : 0.0f;
  }
  // The old count is kept to spot the change between air and ground. A new vehicle starts at 0, so
  // its first contact sends veh_landed.
  const uint32_t previous = pv->wheelsInContact;
  pv->wheelsInContact = count;

  const VehiclePhysicsDef* def = pv->def;
  if (count == 0) {
    Phys_ObjSetFriction(W, pv->chassis, def->airborneFriction);
    // In the air the wheels have no hold, so the inputs turn the chassis directly: pitch about its
    // y axis, steering about its z axis.
    ApplyLocalTorque(pv, 0.0f, def->airPitchTorque * pv->pitchInput, def->airYawTorque * pv->steerInput);
    if (previous != 0) SendNote(Note(pv, "veh_leftground"));
  } else {
    Phys_ObjSetFriction(W, pv->chassis, def->preset->friction);
    const float k = def->handbrakeYawTorque;
    if (pv->vehicle.handbrake && k > 0.0f) {
      float factor = k;
      if (def->handbrakeYawSpeed > 0.0f) {
        Mat33 axes;
        float position[3], v[3];
        Phys_ObjGetPositionAxis(W, pv->chassis, position, axes);
        Phys_ObjGetLinearVelocity(W, pv->chassis, v);
        // The handbrake's turning torque grows with forward speed: at 100 with a handbrakeYawSpeed
        // of 200 it is half, and rolling backwards gives none. When handbrakeYawSpeed is 0 the
        // full torque applies at any speed.
        factor = k * std::clamp(Dot3(axes[0], v) / def->handbrakeYawSpeed, 0.0f, 1.0f);
      }
      ApplyLocalTorque(pv, 0.0f, 0.0f, factor * pv->steerInput);
    }
    if (previous == 0) SendNote(Note(pv, "veh_landed"));
  }

  // Held and following vehicles are mirrored by a separate entity body that gets the chassis's
  // pose and velocities on each update; in any other state that body is removed.
  if (pv->flags & (PHYS_VEHICLE_HELD | PHYS_VEHICLE_FOLLOW_ENTITY)) {
    float position[3], rotation[4], v[3], w[3];
    Phys_ObjGetPositionQuat(W, pv->chassis, position, rotation);
    Phys_ObjGetLinearVelocity(W, pv->chassis, v);
    Phys_ObjGetAngularVelocity(W, pv->chassis, w);
    Phys_SetEntityBodyModelIndex(W, pv->entity, position, rotation, v, w, pv->model, PHYS_VEHICLE_ENTITY_CONTENTS,
                                 PHYS_VEHICLE_CATEGORY, 0);
  } else {
    Phys_RemoveEntityBody(W, pv->entity);
  }
}

void PhysVehicle_ApplyInput(PhysVehicle* pv, const PhysVehicleInput* input) {
  wqVehicle& lib = pv->vehicle;
  const VehiclePhysicsDef* def = pv->def;
  Mat33 axes;
  float position[3], v[3];
  Phys_ObjGetPositionAxis(W, pv->chassis, position, axes);
  ChassisVelocity(pv, v);
  lib.handbrake = input->handbrake;
  // Forward speed relative to the ground; negative when rolling backwards.
  const float u = Dot3(axes[0], v);
  // A speed limit of 0 (a stopped vehicle) must not turn the controller's gain infinite.
  const float limit = std::max(pv->speedLimit, PHYS_VEHICLE_MIN_SPEED_LIMIT);
  // The first matching case wins: direct throttle, then a forward target speed, then a reverse
  // one, then coasting with both pedals at 0.
  if (input->throttle > 0.0f) {
    lib.throttle = input->throttle;
    lib.reverse = input->brake;
    pv->targetSpeed = input->targetSpeed;
  } else if (input->targetSpeed > 0.0f) {
    // A proportional and integral controller. With a target of 300, a speed of 200, gain 2 and
    // limit 400 the proportional part is 0.5. The integral assumes one call per frame and lives on
    // through the other cases until the shape and mass are set again.
    pv->speedIntegral += (input->targetSpeed - u) * PHYS_VEHICLE_FRAME_TIME;
    lib.throttle = (input->targetSpeed - u) * def->speedGainP / limit + pv->speedIntegral * def->speedGainI;
    lib.reverse = input->brake;
    pv->targetSpeed = input->targetSpeed;
  } else if (input->reverseTargetSpeed > 0.0f) {
    lib.throttle = 0.0f;
    // The value falls to 0 as the vehicle reaches the wanted reverse speed, and is largest while
    // it still rolls forward, where it has to slow down first.
    lib.reverse = (u + input->reverseTargetSpeed) * def->speedGainP / limit;
    pv->targetSpeed = -input->reverseTargetSpeed;
  } else {
    lib.throttle = lib.reverse = 0.0f;
    pv->targetSpeed = 0.0f;
  }

  const float m = Phys_ObjGetMass(W, pv->chassis);
  if (input->boost > 0.0f) {
    lib.boost = 1;
    // The boost input is an acceleration, so the mass turns it into a force. The drive force keeps
    // its last value during a boost.
    lib.boostForce = m * input->boost;
  } else {
    lib.boost = 0;
    float a = 0.0f;
    // Above the speed limit the drive force is 0, so the engine cannot push past it.
    if (!(u > pv->speedLimit)) {
      // The graph takes the share of the speed limit in use, by absolute speed, so reversing reads
      // the same curve. A limit near 0 would make the division fail and uses the standstill value.
      const float x = pv->speedLimit < PHYS_VEHICLE_MIN_SPEED_LIMIT ? 0.0f
                                                                    : std::clamp(std::fabs(u) / pv->speedLimit, 0.0f, 1.0f);
      a = SpeedGraph(pv, x) * PHYS_VEHICLE_GRAPH_SCALE;
    }
    lib.driveForce = m * a;
  }
  // Kept for the update, which uses it for the airborne and handbrake torques.
  pv->steerInput = input->steer;

  if (pv->flags & PHYS_VEHICLE_ARCADE_STEERING) {
    // In this mode the body is pushed directly, so the library must not drive the wheels as well.
    lib.throttle = 0.0f;
    const float theta = input->steer * (PHYS_VEHICLE_PI / 180.0f);
    // The distance wanted in one frame, split along the chassis's forward and side axes.
    const float d[2] = {std::cos(theta) * pv->targetSpeed * PHYS_VEHICLE_FRAME_TIME,
                        std::sin(theta) * pv->targetSpeed * PHYS_VEHICLE_FRAME_TIME};
    float centre[3], force[3];
    Phys_ObjGetCentreOfMass(W, pv->chassis, centre);
    for (int k = 0; k < 3; k++) force[k] = m * PHYS_VEHICLE_ARCADE_PUSH * (d[0] * axes[0][k] + d[1] * axes[1][k]);
    Phys_ObjApplyForce(W, pv->chassis, centre, force);
    Mat33 inertia;
    Phys_ObjGetInertia(W, pv->chassis, inertia);
    // The input yawRate acts here as degrees turned in one frame. Dividing by the frame time once
    // gives an angular velocity, a second time the acceleration, and the inertia about z makes it
    // a torque.
    ApplyLocalTorque(pv, 0.0f, 0.0f,
                     input->yawRate * (PHYS_VEHICLE_PI / 180.0f) * inertia[2][2] /
                         (PHYS_VEHICLE_FRAME_TIME * PHYS_VEHICLE_FRAME_TIME));
    bool grounded = false;
    for (int i = 0; i < lib.wheelCount; i++) grounded = grounded || lib.wheels[i].inContact;
    if (grounded) {
      float raw[3];
      Phys_ObjGetLinearVelocity(W, pv->chassis, raw);
      // With any wheel on the ground, a drag against the whole world velocity stops the vehicle
      // from gliding on after each push. It is not scaled by mass.
      for (int k = 0; k < 3; k++) force[k] = -PHYS_VEHICLE_ARCADE_GRIP * raw[k];
      Phys_ObjApplyForce(W, pv->chassis, centre, force);
    }
    const vec3_t zAxis = {0.0f, 0.0f, 1.0f};
    for (int i = 0; i < lib.wheelCount; i++) {
      wqVehicleWheel& wheel = lib.wheels[i];
      if (!wheel.inContact) continue;
      // The wheel is taken out of the library's steering and drive, and its angle is set by hand
      // below.
      wheel.steers = 0;
      wheel.driveShare = 0.0f;
      const vec3_t p = {wheel.attachment.x, wheel.attachment.y, wheel.attachment.z};
      vec3_t rotated;
      Math_RotatePointAroundVector(rotated, zAxis, p, input->yawRate);
      // Where the contact point goes in one frame: turned about the chassis origin, then shifted.
      // Without yaw and with a shift of (5, 5) the wheel points at 45 degrees.
      const float e[2] = {rotated[0] + d[0] - p[0], rotated[1] + d[1] - p[1]};
      // A wheel that hardly moves has no clear direction, so it keeps its last angle.
      if (std::sqrt(e[0] * e[0] + e[1] * e[1]) > PHYS_VEHICLE_MIN_WHEEL_MOTION) {
        wheel.steeringAngle = std::atan2(e[1], e[0]);
      }
    }
  } else if (pv->flags & PHYS_VEHICLE_NARROW_STEERING) {
    lib.tuning.torqueVectoring = std::fabs(input->steer);
    // Here the input already is the library's steering fraction, whereas the default mode below
    // takes degrees.
    lib.steer = input->steer;
  } else {
    // Tiny inputs count as straight ahead. Otherwise degrees become a share of the steering range:
    // 90 degrees of a half turn gives 0.5.
    lib.steer = std::fabs(input->steer) <= PHYS_VEHICLE_MIN_STEER
                    ? 0.0f
                    : input->steer * (PHYS_VEHICLE_PI / 180.0f) / lib.tuning.steerAngleAtRest;
  }
  pv->pitchInput = input->pitch;
}

void PhysVehicle_GetPose(PhysVehicle* pv, float* position, float* angles, float* velocity, bool cap) {
  Mat33 axes;
  Phys_ObjGetPositionAxis(W, pv->chassis, position, axes);
  Math_AxisToAngles(axes, angles);
  Phys_ObjGetLinearVelocity(W, pv->chassis, velocity);
  const float speed = Length3(velocity);
  const float top = pv->def->maxSpeed;
  // With cap set this also writes to the body. A speed of 500 under a maximum of 400 is cut to
  // 399, one unit below the maximum, so rounding does not set it off again.
  if (cap && speed > top) {
    const float scale = (top - 1.0f) / speed;
    for (int k = 0; k < 3; k++) velocity[k] *= scale;
    Phys_ObjSetLinearVelocity(W, pv->chassis, velocity);
  }
}

// Derives accelerations from the change in velocity since the last call. Rate is the inverse of
// the time between calls, so calls should come at that pace.
void PhysVehicle_TrackMotion(PhysVehicle* pv, float rate) {
  // The last acceleration has to be saved before the loop below overwrites it.
  std::memcpy(pv->previousAcceleration, pv->acceleration, sizeof(pv->acceleration));
  Mat33 axes;
  float position[3], v[3], local[3];
  Phys_ObjGetPositionAxis(W, pv->chassis, position, axes);
  ChassisVelocity(pv, v);
  for (int k = 0; k < 3; k++) local[k] = Dot3(axes[k], v);
  for (int k = 0; k < 3; k++) {
    // The stored velocity is replaced only after the difference has been taken.
    pv->acceleration[k] = (v[k] - pv->previousVelocity[k]) * rate;
    pv->previousVelocity[k] = v[k];
    pv->localAcceleration[k] = (local[k] - pv->localVelocity[k]) * rate;
    pv->localVelocity[k] = local[k];
  }
  const float* a = pv->acceleration;
  const float* p = pv->previousAcceleration;
  auto jolt = [rate](float now, float before) {
    // Only a growing acceleration counts: from 100 to 300 at rate 20 gives 4000, while one that
    // fades gives 0.
    return std::fabs(now) > std::fabs(before) ? (now - before) * rate : 0.0f;
  };
  // Old and new acceleration are both measured along the present axes, so that the two can be
  // compared. The vertical part uses world z instead of the chassis axis.
  const float jf = jolt(Dot3(a, axes[0]), Dot3(p, axes[0]));
  const float jl = jolt(Dot3(a, axes[1]), Dot3(p, axes[1]));
  const float jz = jolt(a[2], p[2]);
  const float t = pv->def->joltThreshold;
  // Forward and sideways jolts are judged together, the vertical one alone. With a threshold of
  // 500, horizontal parts of 300 and 400 just reach it.
  if (jf * jf + jl * jl >= t * t || std::fabs(jz) >= t) {
    PhysVehicleNote note = Note(pv, "veh_jolt");
    const float j[3] = {jf, jl, jz};
    AddVector(&note, j, PHYS_VEHICLE_INV_GRAPH_SCALE);
    SendNote(note);
  }
}

void PhysVehicle_ApplyImpulse(PhysVehicle* pv, const float* impulse, const float* point) {
  float scaled[3];
  // A tumbling vehicle's mass is multiplied by this factor, so the impulse is as well and the
  // change in speed stays the same.
  const float factor = pv->flags & PHYS_VEHICLE_TUMBLING ? pv->def->tumbleMassFactor : 1.0f;
  for (int k = 0; k < 3; k++) scaled[k] = impulse[k] * factor;
  float at[3];
  if (point) {
    std::memcpy(at, point, sizeof(at));
  } else {
    Phys_ObjGetCentreOfMass(W, pv->chassis, at);
    // Without a given point the impulse hits near the centre of mass, offset at random within the
    // scatter setting, so that it also spins the vehicle a little.
    const float r = Dvar_GetFloatByHash(PHYS_DVAR_VEHICLE_SCATTER_RADIUS);
    const float x = g_physGame.randomFloatSigned();
    const float y = g_physGame.randomFloatSigned();
    const float z = g_physGame.randomFloat();
    at[0] += r * x;
    at[1] += r * y;
    at[2] += r * z;
  }
  Phys_ObjApplyImpulse(W, pv->chassis, at, scaled);
}

void PhysVehicle_ApplyForce(PhysVehicle* pv, const float* force, const float* point) {
  // The force is passed on unscaled, even while tumbling, unlike an impulse.
  Phys_ObjApplyForce(W, pv->chassis, point, force);
}

void PhysVehicle_EnterTumble(PhysVehicle* pv) {
  // A second entry would raise the centre of mass again.
  if (pv->flags & PHYS_VEHICLE_TUMBLING) return;
  const VehiclePhysicsDef* def = pv->def;
  // Undoes the lowering made with the shape: a factor of 0.7 is answered by about 1.43.
  Phys_ObjScaleCentreOfMassHeight(W, pv->chassis, 1.0f / ComHeightFactor(def));
  const float target = def->preset->mass * def->tumbleMassFactor;
  if (Phys_ObjGetMass(W, pv->chassis) != target) Phys_ObjSetMass(W, pv->chassis, target);
  // Tumbling ends the held state, so the two flags are not set together here.
  pv->flags = (pv->flags & ~PHYS_VEHICLE_HELD) | PHYS_VEHICLE_TUMBLING;
}

void PhysVehicle_TumblePush(PhysVehicle* pv) {
  PhysVehicle_EnterTumble(pv);
  float c[3], p[3], v[3];
  Phys_ObjGetCentreOfMass(W, pv->chassis, c);
  Phys_ObjGetPosition(W, pv->chassis, p);
  Phys_ObjGetLinearVelocity(W, pv->chassis, v);
  // Half the height between the body's origin and its centre of mass.
  const float h = std::fabs((p[2] - c[2]) * 0.5f);
  float top = 0.0f;
  if (const XModel* model = Phys_GetModelForIndex(W, pv->model)) {
    XModelBounds bounds = {};
    XModel_GetBounds(model, &bounds);
    top = bounds.centre[2] + bounds.halfSize[2];
  }
  // The push acts high on the vehicle so that it tips over: with the origin at 0, the centre of
  // mass at 20 and a model top of 60, the point lies at 20 + 60 - 10 = 70.
  const float point[3] = {c[0], c[1], c[2] + top - h};
  const float horizontal = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  float dir[3] = {PHYS_VEHICLE_PUSH_HORIZONTAL, 0.0f, PHYS_VEHICLE_PUSH_RISE};
  // A vehicle that stands still has no direction to divide out and is pushed along world x.
  if (!(horizontal < PHYS_VEHICLE_MIN_WHEEL_MOTION)) {
    dir[0] = v[0] / horizontal * PHYS_VEHICLE_PUSH_HORIZONTAL;
    dir[1] = v[1] / horizontal * PHYS_VEHICLE_PUSH_HORIZONTAL;
  }
  const float m = Phys_ObjGetMass(W, pv->chassis);
  // Speed counts only up to the speed limit: 600 under a limit of 400 is taken as 400.
  const float target = std::min(pv->speedLimit, Length3(v)) * m * pv->def->tumblePushFactor;
  Phys_ObjPushToward(W, pv->chassis, point, dir, target, pv->def->preset->pushStrength);
}

void PhysVehicle_Launch(PhysVehicle* pv, const float* velocity, float scatterRadius) {
  PhysVehicle_EnterTumble(pv);
  float point[3];
  Phys_ObjGetCentreOfMass(W, pv->chassis, point);
  if (scatterRadius != 0.0f) {
    float r[3];
    for (float& x : r) x = g_physGame.randomFloat();
    const float length = Length3(r);
    if (length > 0.0f) {
      // The random vector is scaled to unit length, so the point always lies exactly scatterRadius
      // from the centre of mass.
      for (int k = 0; k < 3; k++) point[k] += scatterRadius * r[k] / length;
    }
  }
  const float speed = Length3(velocity);
  float dir[3];
  // A zero velocity stays a zero direction instead of being divided by 0.
  for (int k = 0; k < 3; k++) dir[k] = speed > 0.0f ? velocity[k] / speed : velocity[k];
  Phys_ObjPushToward(W, pv->chassis, point, dir, speed, pv->def->preset->pushStrength);
}

void PhysVehicle_OnCollision(PhysVehicle* pv, const float* normal) {
  // The first hit of a driving vehicle starts the tumble; one that is held or already tumbling
  // only sends the note.
  if (!(pv->flags & (PHYS_VEHICLE_TUMBLING | PHYS_VEHICLE_HELD))) PhysVehicle_TumblePush(pv);
  PhysVehicleNote note = Note(pv, "veh_collision");
  AddVector(&note, normal);
  float v[3];
  // Read after the push, so the note carries whatever velocity the body has by then.
  Phys_ObjGetLinearVelocity(W, pv->chassis, v);
  AddVector(&note, v, PHYS_VEHICLE_INV_GRAPH_SCALE);
  SendNote(note);
}

void PhysVehicle_OnContact(PhysVehicle* pv, int otherEntity, const float* position, const float* normal,
                           float normalImpulse, float tangentImpulse, int surfaceType) {
  // Written as a negated comparison so that an impulse that is not a number is dropped too.
  if (!(normalImpulse >= Dvar_GetFloatByHash(PHYS_DVAR_VEHICLE_CONTACT_THRESHOLD))) return;
  PhysVehicleNote note = Note(pv, "veh_contact");
  note.kinds[note.argCount++] = PHYS_NOTE_STRING;
  note.text = surfaceType == 0 ? "none" : Com_GetSurfaceTypeName(surfaceType);
  if (!note.text) note.text = "none";
  // Both vectors point along the normal; the tangent impulse sets only the length of the first.
  AddVector(&note, normal, tangentImpulse);
  AddVector(&note, normal, normalImpulse);
  AddVector(&note, position);
  if (otherEntity >= 0) {
    note.kinds[note.argCount++] = PHYS_NOTE_ENTITY;
    note.otherEntity = otherEntity;
  } else {
    // An undefined value fills the place of the entity, so the note has five arguments in either
    // case.
    note.kinds[note.argCount++] = PHYS_NOTE_UNDEFINED;
  }
  SendNote(note);
}

void PhysVehicle_SetForwardSpeed(PhysVehicle* pv, float speed) {
  Mat33 axes;
  float position[3], v[3];
  Phys_ObjGetPositionAxis(W, pv->chassis, position, axes);
  Phys_ObjGetLinearVelocity(W, pv->chassis, v);
  // Only the forward part changes: asking for 300 at a forward speed of 100 adds 200 along the
  // forward axis and leaves sideways and vertical motion alone.
  const float along = speed - Dot3(axes[0], v);
  for (int k = 0; k < 3; k++) v[k] += axes[0][k] * along;
  Phys_ObjSetLinearVelocity(W, pv->chassis, v);
}

void PhysVehicle_Teleport(PhysVehicle* pv, const float* position, const float* angles, const float* velocity,
                          const float* angularRates) {
  Mat33 axes;
  Math_AnglesToAxis(angles, axes);
  Phys_ObjSetTransformAxis(W, pv->chassis, position, axes);
  Phys_ObjSetLinearVelocity(W, pv->chassis, velocity);
  float w[3];
  // The angle rates become an angular velocity with the help of the new angles, so these must be
  // the ones just set.
  Math_AngleRatesToAngularVelocity(angularRates, angles, w);
  Phys_ObjSetAngularVelocity(W, pv->chassis, w);
  wqBody_SetActive(LibraryChassis(pv), 1);
  for (int k = 0; k < 3; k++) {
    // The motion history is reset to the new velocity, so the next tracking call does not take the
    // jump for a jolt.
    pv->previousVelocity[k] = velocity[k];
    pv->localVelocity[k] = Dot3(axes[k], velocity);
    pv->acceleration[k] = pv->previousAcceleration[k] = pv->localAcceleration[k] = 0.0f;
  }
}

void PhysVehicle_SetGroundVelocity(PhysVehicle* pv, float x, float y) {
  pv->groundVelocity[0] = x;
  pv->groundVelocity[1] = y;
  // A sleeping chassis would not react to ground that starts to move.
  wqBody_SetAsleep(LibraryChassis(pv), 0);
}

// Capped at the definition's maxSpeed but with no lower bound; 0 stands for a stopped vehicle. The
// library's tuning keeps the limit copied at setup.
void PhysVehicle_SetSpeedLimit(PhysVehicle* pv, float value) { pv->speedLimit = std::min(pv->def->maxSpeed, value); }

void PhysVehicle_SetVelocity(PhysVehicle* pv, const float* velocity) {
  Phys_ObjSetLinearVelocity(W, pv->chassis, velocity);
}

void PhysVehicle_GetForward(const PhysVehicle* pv, float* out) {
  Mat33 axes;
  Phys_ObjGetAxis(W, pv->chassis, axes);
  std::memcpy(out, axes[0], sizeof(axes[0]));
}
void PhysVehicle_GetFrontAxleWorld(const PhysVehicle* pv, float* out) { ToWorld(pv, pv->frontAxleCentre, out); }
void PhysVehicle_GetRearAxleWorld(const PhysVehicle* pv, float* out) { ToWorld(pv, pv->rearAxleCentre, out); }
void PhysVehicle_GetPivotWorld(const PhysVehicle* pv, float* out) { ToWorld(pv, pv->pivot, out); }
void PhysVehicle_GetLocalVelocity(const PhysVehicle* pv, float* out) {
  // This is the value from the last tracking call, relative to the moving ground, not a fresh
  // reading of the body.
  std::memcpy(out, pv->localVelocity, sizeof(pv->localVelocity));
}
void PhysVehicle_GetLocalAcceleration(const PhysVehicle* pv, float* out) {
  std::memcpy(out, pv->localAcceleration, sizeof(pv->localAcceleration));
}
float PhysVehicle_GetReverseBrakeSpeed(const PhysVehicle* pv) { return pv->def->reverseBrakeSpeed; }
// Negative when the front axle steers, alone or with the back one, because it is measured
// backwards from the pivot.
float PhysVehicle_GetWheelbase(const PhysVehicle* pv) { return pv->wheelbase; }
float PhysVehicle_GetHalfTrack(const PhysVehicle* pv) { return pv->halfTrack; }
float PhysVehicle_GetSpeedLimit(const PhysVehicle* pv) { return pv->speedLimit; }
uint32_t PhysVehicle_GetWheelsInContact(const PhysVehicle* pv) { return pv->wheelsInContact; }
void PhysVehicle_GetVelocity(const PhysVehicle* pv, float* out) { Phys_ObjGetLinearVelocity(W, pv->chassis, out); }
bool PhysVehicle_IsWheelSliding(const PhysVehicle* pv, int wheel) {
  // A grip ratio below 1 counts as sliding; a wheel number out of range is answered with false.
  return wheel >= 0 && wheel < pv->vehicle.wheelCount && pv->vehicle.wheels[wheel].gripRatio < 1.0f;
}
bool PhysVehicle_IsTumbling(const PhysVehicle* pv) { return (pv->flags & PHYS_VEHICLE_TUMBLING) != 0; }
bool PhysVehicle_FrontWheelsAirborne(const PhysVehicle* pv) {
  return !pv->vehicle.wheels[0].inContact && !pv->vehicle.wheels[1].inContact;
}
// True when no wheel touches the ground, which includes a vehicle without wheels. It reads the
// live wheel state, not the count stored by the update.
bool PhysVehicle_ContactFlagsClear(const PhysVehicle* pv) {
  for (int i = 0; i < pv->vehicle.wheelCount; i++) {
    if (pv->vehicle.wheels[i].inContact) return false;
  }
  return true;
}
