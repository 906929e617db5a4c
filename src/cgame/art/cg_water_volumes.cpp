/*
 * Gives each physics world bodies for the map's water volumes and pushes the dynamic bodies
 * touching them with buoyancy, drag and flow, playing splashes as they fall in.
 * CG_CreatePhysicsVolumes fills a world's entries, which the other functions share, and
 * CG_DestroyPhysicsVolumes empties them. CG_ApplyPhysicsVolumes finds each water shape's surface,
 * walks its contacts and adds force and torque to the body on the other side. CG_LinkPhysicsVolume
 * ties volumes to an entity by name, after which CG_UpdatePhysicsVolumes keeps their bodies at the
 * entity's height.
 */
#include "cgame/art/cg_water_volumes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "client/cl_gamemsg.h"
#include "client/con_channels.h"
#include "core/math/math_noise.h"
#include "core/math/math_vector.h"
#include "fx/fx_spawn.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_contact.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "physics/phys_worldmap.h"

namespace {

struct WaterWorld {
  int count;
  PhysWaterVolumeEntry entries[CG_MAX_WATER_VOLUMES];
};

struct WaterGlobals {
  WaterWorld worlds[CG_WATER_WORLDS];
};

WaterGlobals s_water;

bool ValidWorld(int world) { return world >= 0 && world < CG_WATER_WORLDS; }

bool IsValidHandle(wqBodyHandle h) { return h.index != WQ_INVALID_INDEX; }

// Step 2: the water shape's highest point along up, in world space, and that vertex in the
// shape's own coordinates.
float SurfaceHeight(const wqPolytope* shape, const wqTransform& xf, const wqVector& up, wqVector* topLocal) {
  // Lower than any vertex, so the first one is always taken.
  float best = -INFINITY;
  *topLocal = wqVec_Zero();
  for (int32_t i = 0; i < shape->vertexCount; i++) {
    const float h = wqVec_Dot3(wqTransform_Apply(xf, shape->vertices[i]), up);
    if (h > best) {
      best = h;
      *topLocal = shape->vertices[i];
    }
  }
  return best;
}

void PlayWaterEffect(const EffectDef* def, const wqVector& at, const wqVector& forward) {
  if (!def) return;
  Mat33 axis;
  axis[0][0] = forward.x;
  axis[0][1] = forward.y;
  axis[0][2] = forward.z;
  Math_NormalizeVec3(axis[0]);
  Vec3_Perpendicular(axis[0], axis[1], axis[2]);
  const float origin[3] = {at.x, at.y, at.z};
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(0);
  FX_PlayEffect(0, def, cg ? cg->time : 0, origin, axis);
}

// Adds the spin about the centre: turning at 2 about z, a point 3 along x gains 6 along y.
wqVector PointVelocity(const wqBody* body, const wqVector& p) {
  return body->linearVelocity + wqVec_Cross(body->angularVelocity, p - body->center);
}

// Values common to the bodies touching one volume in one step; surface and topLocal are set again
// for each water fixture.
struct WaterStep {
  const PhysWaterPreset* preset;
  wqVector up;
  float g;
  float timeMs;
  int32_t splashTime;
  const wqTransform* waterXf;
  wqVector topLocal;
  float surface;
};

// Step 3 for one touching body.
void ApplyToBody(const WaterStep& s, wqWorld* lib, wqBody* body, const wqFixture* fixture, const wqContact* contact) {
  const PhysWaterPreset* p = s.preset;
  const wqShape* shape = fixture->shape;
  const wqTransform xf = wqBody_GetTransformInternal(body);
  const wqVector flow = wqVec(p->flowVelocity[0], p->flowVelocity[1], p->flowVelocity[2]);
  // The scale is divided by below, so 0 counts as 1.
  const float scale = p->waveScale != 0.0f ? p->waveScale : 1.0f;
  const wqVector at = (body->position + flow * s.timeMs) * (1.0f / scale);
  vec3_t noiseAt = {at.x, at.y, at.z}, noise;
  Noise_Vector3D(noiseAt, noise);
  const wqVector n = wqVec(noise[0], noise[1], noise[2]);
  // Waves move the surface for this body alone: surface 100, n.z 0.5 and wave height 4 give 102.
  const float localSurface = s.surface + n.z * p->waveHeight;

  wqVector size, volume, measure, submerged, centroid;
  shape->GetSurfaceArea(&size);
  shape->GetVolume(&volume);
  shape->GetProjectedArea(&measure, s.up);
  shape->ComputeSubmerged(&submerged, &centroid, xf, s.up, wqVec_Splat(localSurface));
  const float vs = submerged.x;
  // A body wholly above the surface gets no force and no splash. The volume test also guards the
  // division.
  if (vs <= 0.0f || volume.x <= 0.0f) return;
  const float f = vs / volume.x;
  // With mass 40 and 2 of 8 units of volume submerged, f is 0.25 and m is 10, so drag grows as the
  // body sinks.
  const float m = body->mass * f;
  const float flowSpeed = std::sqrt(wqVec_Dot3(flow, flow));
  // Turbulence is scaled by the flow's speed, so still water has none.
  const wqVector u = flow + n * (flowSpeed * p->turbulenceFactor);
  const wqVector arm = centroid - body->center;
  const wqVector bodyAtS = PointVelocity(body, centroid);
  // The first term pulls the submerged part towards the water's velocity. The second lifts by
  // submerged volume times gravity, with buoyancyFactor in the role of density.
  const wqVector force = (u - bodyAtS) * (m * p->linearDragFactor) + s.up * (vs * s.g * p->buoyancyFactor);
  // The force acts at the centroid of the submerged part, so a body under water on one side only
  // is turned as well as lifted.
  const wqVector torque = wqVec_Cross(arm, force);
  const wqVector drag = wqVec_Mul(size, body->angularVelocity) * (-(f * m * p->angularDragFactor));
  wqBody_Wake(body);
  // Added rather than assigned, so forces from elsewhere and from other water volumes are kept.
  body->force = wqVec_Xyz(body->force + force);
  body->torque = wqVec_Xyz(body->torque + torque + drag);

  PhysBodyUserData* data = reinterpret_cast<PhysBodyUserData*>(body->userData);
  // A body without user data still floats, but has nowhere to keep its cooldown and makes no
  // splash.
  if (!data) return;
  if (s.splashTime - data->lastSplashTime < p->splashCooldown) {
    // Pulls back a time that lies ahead of the clock. With last 5000, now 200 and cooldown 300,
    // the next splash may come at 500 instead of 5300.
    data->lastSplashTime = std::min(data->lastSplashTime, s.splashTime);
    return;
  }
  const wqVector forward = s.topLocal;
  // The first contact point with an effect for its speed and size makes the step's only splash.
  for (int32_t k = 0; contact->manifolds && k < contact->manifoldCount; k++) {
    const wqManifold& manifold = contact->manifolds[k];
    for (int32_t i = 0; i < manifold.pointCount; i++) {
      const wqVector& point = manifold.points[i].position;
      const float down = -wqVec_Dot3(PointVelocity(body, point), s.up);
      const int effect = CG_WaterSplashEffect(p, down, measure.x);
      if (effect < 0 || !p->effects[effect]) continue;
      PlayWaterEffect(p->effects[effect], point, forward);
      data->lastSplashTime = s.splashTime;
      return;
    }
  }
  if (p->effects[PHYS_WATER_SURFACE] && f <= p->surfaceEffectFraction &&
      -wqVec_Dot3(body->linearVelocity, s.up) > p->surfaceEffectSpeed) {
    // Moves the centre along up onto the surface: centre height 90 and surface 102 add 12.
    const wqVector c = body->center + s.up * (localSurface - wqVec_Dot3(body->center, s.up));
    PlayWaterEffect(p->effects[PHYS_WATER_SURFACE], c, forward);
    data->lastSplashTime = s.splashTime;
  }
  (void)lib;
}

}  // namespace

// Effects lie in light and heavy pairs for small, middle and large sizes, so a middle size gives 2
// or 3; -1 means too slow. A size equal to a limit counts as middle.
int CG_WaterSplashEffect(const PhysWaterPreset* preset, float downSpeed, float size) {
  int tier = 1;
  if (size < preset->smallSizeLimit) {
    tier = 0;
  } else if (size > preset->largeSizeLimit) {
    tier = 2;
  }
  // Tested first, since a speed above both limits would otherwise come out as light.
  if (downSpeed > preset->heavySplashSpeed) return 2 * tier + 1;
  if (downSpeed > preset->lightSplashSpeed) return 2 * tier;
  return -1;
}

const PhysWaterVolumeEntry* CG_GetPhysicsVolumes(int world, int* count) {
  *count = ValidWorld(world) ? s_water.worlds[world].count : 0;
  return *count ? s_water.worlds[world].entries : nullptr;
}

void CG_CreatePhysicsVolumes(int world) {
  if (!ValidWorld(world)) return;
  WaterWorld& w = s_water.worlds[world];
  // Forgets earlier entries without releasing their bodies, so CG_DestroyPhysicsVolumes has to run
  // before a world is filled again.
  w.count = 0;
  uint32_t total = 0;
  const PhysWaterVolume* volumes = static_cast<const PhysWaterVolume*>(Phys_GetWorldmapWaterVolumes(&total));
  if (total > static_cast<uint32_t>(CG_MAX_WATER_VOLUMES)) {
    // The world keeps room for a fixed number: the rest of the map's volumes are refused.
    if (world == 0) {
      char text[192];
      snprintf(text, sizeof(text), "WARNING: map '%s' has %u water volumes; volumes past the limit of %d are refused\n",
               Phys_GetWorldmapName(), total, CG_MAX_WATER_VOLUMES);
      CL_ConsolePrint(0, CON_CHANNEL_ERROR, text, 0, 0, 0);
    }
    total = CG_MAX_WATER_VOLUMES;
  }
  for (uint32_t i = 0; i < total; i++) {
    const PhysWaterVolume& v = volumes[i];
    PhysBodyState state = {};
    state.type = 1;
    memcpy(state.position, v.origin, sizeof(state.position));
    state.rotation[3] = 1.0f;
    state.contentsMask = CG_WATER_BODY_CONTENTS;
    state.impactSoundClass = PHYS_NO_IMPACT_SOUND;
    state.sleepAllowed = 1;
    state.asleep = 1;
    state.active = 1;
    const wqBodyHandle body = Phys_CreateBodyFromState(world, &state, false);
    if (IsValidHandle(body)) Phys_AddBrushShape(world, Phys_FromLibraryBody(body), v.shapeIndex);
    // The entry is kept even if no body could be made; its invalid handle makes the other
    // functions pass it over. It also points at the map's volume, which must outlive it.
    w.entries[w.count++] = {v.preset, &v, body, CG_WATER_NO_ENTITY};
  }
}

void CG_DestroyPhysicsVolumes(int world) {
  if (!ValidWorld(world)) return;
  WaterWorld& w = s_water.worlds[world];
  for (int i = 0; i < w.count; i++) {
    if (IsValidHandle(w.entries[i].body)) Phys_ObjDestroy(world, Phys_FromLibraryBody(w.entries[i].body));
    w.entries[i].body = wqHandle_Invalid<wqBodyHandle>();
    w.entries[i].preset = nullptr;
  }
  w.count = 0;
}

void CG_ApplyPhysicsVolume(int world, const PhysWaterVolumeEntry* entry) {
  if (!entry->preset || !IsValidHandle(entry->body)) return;
  wqWorld* lib = nullptr;
  wqBody* water = wqBody_FromHandle(entry->body, &lib);
  if (!water || !lib) return;
  const wqVector gravity = lib->gravity;
  const float glen = std::sqrt(wqVec_Dot3(gravity, gravity));
  // Without gravity there is no up to measure a surface along, so the water does nothing, flow
  // included.
  if (glen <= 0.0f) return;
  float setting[3];
  Phys_GetGravity(world, setting);
  WaterStep s = {};
  s.preset = entry->preset;
  s.up = wqVec_Xyz(gravity * (-1.0f / glen));
  // The direction came from the library's gravity, but the strength used for buoyancy is the
  // length of the Phys_GetGravity setting.
  s.g = std::sqrt(setting[0] * setting[0] + setting[1] * setting[1] + setting[2] * setting[2]);
  const PhysWorld* pw = Phys_GetWorld(world);
  s.timeMs = static_cast<float>(pw->currentTime);
  s.splashTime = pw->currentTime;
  const wqTransform waterXf = wqBody_GetTransformInternal(water);
  s.waterXf = &waterXf;
  for (int32_t f = water->fixtureList; f != -1; f = lib->fixtures.records[f].next) {
    const wqFixture& fixture = lib->fixtures.records[f];
    // SurfaceHeight reads a polytope's vertices, so the cast below depends on this test.
    if (!fixture.shape || fixture.shape->type != WQ_SHAPE_POLYTOPE) continue;
    s.surface = SurfaceHeight(static_cast<const wqPolytope*>(fixture.shape), waterXf, s.up, &s.topLocal);
    for (int32_t key = fixture.contactList; key != -1;) {
      wqContact* contact = &lib->contacts.records[wqContactEdge_Contact(key)];
      const bool sideB = wqContactEdge_Side(key) != 0;
      // Advances before the tests below, so each continue still moves on. The key tells which side
      // of the contact is the water, and the other side is the body.
      key = (sideB ? contact->edgeB : contact->edgeA).next;
      if (!(contact->flags & WQ_CONTACT_TOUCHING)) continue;
      const wqContactEdge& other = sideB ? contact->edgeA : contact->edgeB;
      const wqFixture& otherFixture = lib->fixtures.records[other.fixture];
      if (!otherFixture.shape || otherFixture.shape->type == WQ_SHAPE_TRIANGLE ||
          otherFixture.shape->type == WQ_SHAPE_MESH) {
        continue;
      }
      wqBody* body = &lib->bodies.records[other.owner];
      // Forces move only dynamic bodies.
      if (wqBody_TypeOf(body) != WQ_BODY_DYNAMIC) continue;
      ApplyToBody(s, lib, body, &otherFixture, contact);
    }
  }
}

void CG_ApplyPhysicsVolumes(int world) {
  if (!ValidWorld(world)) return;
  const WaterWorld& w = s_water.worlds[world];
  for (int i = 0; i < w.count; i++) CG_ApplyPhysicsVolume(world, &w.entries[i]);
}

// Does not stop at a match, since each world has its own entry and several volumes may share the
// name.
void CG_LinkPhysicsVolume(uint32_t volumeName, int entityNum) {
  for (int world = 0; world < 3; world++) {
    WaterWorld& w = s_water.worlds[world];
    for (int i = 0; i < w.count; i++) {
      if (w.entries[i].volume && w.entries[i].volume->name == volumeName) {
        w.entries[i].entityNum = static_cast<int16_t>(entityNum);
      }
    }
  }
}

void CG_UpdatePhysicsVolumes() {
  for (int world = 0; world < 3; world++) {
    WaterWorld& w = s_water.worlds[world];
    if (!w.count) continue;
    Phys_LockWorld(world);
    for (int i = 0; i < w.count; i++) {
      PhysWaterVolumeEntry& e = w.entries[i];
      if (e.entityNum == CG_WATER_NO_ENTITY) continue;
      const ClientEntity* cent = CG_GetClientEntity(0, e.entityNum);
      if (!cent || !(cent->flags & CG_CENT_VALID)) {
        // The link is dropped for good: the volume stays where it is until CG_LinkPhysicsVolume is
        // called again.
        e.entityNum = CG_WATER_NO_ENTITY;
        continue;
      }
      if (!IsValidHandle(e.body)) continue;
      wqVector position = wqBody_GetPosition(e.body);
      const float d = cent->lerpOrigin[2] - position.z;
      // Only the height follows. With the body at 60 and the entity at 64, d is 4 and the body
      // goes to 64, unless that is within the tolerance.
      if (std::fabs(d) > CG_WATER_FOLLOW_TOLERANCE) {
        position.z += d;
        wqBody_SetPosition(e.body, position);
      }
    }
    Phys_UnlockWorld(world);
  }
}
