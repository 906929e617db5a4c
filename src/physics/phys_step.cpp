/*
 * Advances a physics world and its clock together, and keeps what drawing needs to blend between
 * steps. A step job saves the old poses in the bodies' user data, steps the library until
 * currentTime reaches the target, then sets interpolationFraction, which the pose getter uses to
 * mix old and new. Within a step, gravity, water and wave forces go in under the world lock before
 * the library runs. Jolts wait in a per-world list that contact reports read, and the list is
 * emptied once the stepping is over.
 */
#include "physics/phys_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_contact_solver.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_shape.h"
#include "physics/phys_hooks.h"
#include "physics/phys_local.h"

namespace {

constexpr float PHYS_TWO_PI = 6.28318530717958647692f;
constexpr float PHYS_WAVE_SPEED = 400.0f;  // units per second, also the wavelength
constexpr float PHYS_JOLT_MIN_NORMAL_Z = 0.7f;

bool Phys_IsClientWorld(int world) { return world < PHYS_WORLD_SERVER; }

// Takes the generation from the record, so the handle names whatever body holds the slot now. The
// index is not checked and must be in range.
wqBodyHandle Phys_BodyHandle(wqWorld* w, int32_t index) {
  return {static_cast<uint32_t>(index), w->bodies.records[index].generation, w->index};
}

// Every body's pose at the start of the interval, for drawing between steps.
void Phys_RecordPreviousPoses(int world) {
  const uint16_t lib = Phys_GetLibraryWorld(world);
  for (wqBodyHandle b = wqWorld_GetFirstBody(lib); b.index != WQ_INVALID_INDEX; b = wqWorld_GetNextBody(b)) {
    PhysBodyUserData* data = reinterpret_cast<PhysBodyUserData*>(wqBody_GetUserData(b));
    // A body without user data has nowhere to keep a pose; the pose getter gives its current pose
    // instead.
    if (!data) continue;
    const wqVector p = wqBody_GetPosition(b);
    const wqQuat q = wqBody_GetRotation(b);
    data->previousPosition[0] = p.x;
    data->previousPosition[1] = p.y;
    data->previousPosition[2] = p.z;
    data->previousRotation[0] = q.x;
    data->previousRotation[1] = q.y;
    data->previousRotation[2] = q.z;
    data->previousRotation[3] = q.w;
  }
}

// The dynamic body a fixture belongs to, or null.
wqBody* Phys_DynamicBodyOfFixture(wqFixtureHandle fh, wqWorld** world, wqFixture** fixture) {
  wqFixture* f = wqWorld_FindRecord(fh, &wqWorld::fixtures, world);
  // A negative body index means that the fixture hangs on no body.
  if (!f || f->body < 0) return nullptr;
  wqBody* body = &(*world)->bodies.records[f->body];
  // The body kind sits in the low three bits of type, so the other bits are masked off before
  // comparing.
  if ((body->type & 7) != WQ_BODY_DYNAMIC) return nullptr;
  *fixture = f;
  return body;
}

float Phys_FixtureMass(const wqFixture* f) {
  if (!f->shape) return 0.0f;
  wqVector volume;
  f->shape->GetVolume(&volume);
  // GetVolume leaves the volume in x: density 2 and x = 50 give a mass of 100.
  return f->density * volume.x;
}

void Phys_WakeBodiesInBox(int world, const float* position, float radius) {
  const uint16_t lib = Phys_GetLibraryWorld(world);
  if (lib >= WQ_MAX_WORLDS) return;
  wqAABBQueryResult result;
  const wqFilter all = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
  // The query covers a cube of half-width radius, not a sphere, so bodies near its corners are
  // woken too.
  wqWorld_QueryAABB(lib, &result,
                    wqVec(position[0] - radius, position[1] - radius, position[2] - radius),
                    wqVec(position[0] + radius, position[1] + radius, position[2] + radius), all);
  for (int32_t i = 0; i < result.count; i++) {
    wqWorld* w = nullptr;
    wqFixture* f = nullptr;
    wqBody* body = Phys_DynamicBodyOfFixture(result.data[i], &w, &f);
    if (body) wqBody_SetAsleep(Phys_BodyHandle(w, f->body), 0);
  }
}

uint32_t Phys_NextRandom(PhysWorld* w) {
  // A linear congruential step whose unsigned overflow wraps modulo 2^32. Low bits of such a
  // sequence repeat quickly, so the caller uses the top ones. The seed belongs to the world, so
  // worlds do not disturb each other's sequence.
  w->randomSeed = w->randomSeed * 214013u + 2531011u;
  return w->randomSeed;
}

}  // namespace

void Phys_StepWorld(int world, float dt) {
  const uint16_t lib = Phys_GetLibraryWorld(world);
  Phys_LockWorld(world);
  for (int option = 3; option >= 1; option--) wqWorld_SetStepOption(lib, option, 1);
  float gravity[3];
  Phys_GetGravity(world, gravity);
  // Gravity is copied in at each step, so a changed setting takes effect from the next step on.
  wqWorld_SetGravity(lib, wqVec(gravity[0], gravity[1], gravity[2], 0.0f));
  // A client step of 0.2 s simulates only 0.05 s; the server world keeps the length it is given.
  if (Phys_IsClientWorld(world)) dt = std::min(dt, PHYS_CLIENT_MAX_STEP);
  g_physClientGame.applyWaterVolumes(world);
  // Wave forces must be in place before the library step that is to act on them.
  Phys_ApplyExplosionWaves(world, dt);
  wqWorld_Step(lib, dt, PHYS_VELOCITY_ITERATIONS, PHYS_POSITION_ITERATIONS, 1);
  Phys_UnlockWorld(world);
}

void Phys_RunWorld(int world, float dt) {
  // Poses are saved before the step moves the bodies. The world's times and interpolationFraction
  // are left untouched on this path.
  Phys_RecordPreviousPoses(world);
  Phys_StepWorld(world, dt);
  Phys_GetWorld(world)->joltCount = 0;
}

void Phys_WorldStepJob(const PhysStepJob* job) {
  const int world = job->world;
  const int32_t t = job->targetTime;
  PhysWorld* w = Phys_GetWorld(world);
  // A target before the interval means that time went back. The interval then collapses onto t, no
  // step runs below and the fraction ends as 1.
  if (t < w->previousTime) Phys_SetWorldTime(world, t);
  // A target inside the time already simulated needs no step, only a new fraction: with an
  // interval from 100 to 150 and t = 125 it becomes 0.5.
  if (w->currentTime < t) {
    w->previousTime = w->currentTime;
    Phys_RecordPreviousPoses(world);
    int chunks = world >= PHYS_WORLD_FIRST_MODEL && world <= PHYS_WORLD_LAST_MODEL ? 1 : 2;
    const int minimum = Phys_GetNominalStepMsec(world);
    do {
      // The gap is split over the chunks but no step is shorter than the minimum. With a gap of 20
      // and a minimum of 16, two steps of 16 run and the clock ends 12 past the target. The last
      // chunk takes the whole remainder, so chunks never reaches 0 as a divisor.
      const int32_t step = std::max(minimum, (t - w->currentTime) / chunks);
      chunks--;
      Phys_StepWorld(world, static_cast<float>(step) * 0.001f);
      w->currentTime += step;
    } while (w->currentTime < t);
    // Jolts stay listed through all steps of the interval, so contacts from any of them can pick
    // the jolts up.
    w->joltCount = 0;
  }
  if (w->currentTime > w->previousTime) {
    // The clock may have passed t, so the fraction puts the drawn pose back at t: 20 ms into a 32
    // ms interval gives 0.625.
    w->interpolationFraction = static_cast<float>(t - w->previousTime) /
                               static_cast<float>(w->currentTime - w->previousTime);
  } else {
    // An empty interval would divide by zero; 1 selects the current pose.
    w->interpolationFraction = 1.0f;
  }
}

void Phys_StepWorldNow(int world, int targetTime) {
  const PhysStepJob job = {1, world, targetTime};
  Phys_WorldStepJob(&job);
}

void Phys_QueueWorldStep(int world, int targetTime) {
  // The queue moves 16-byte records: the job padded out to the record size.
  alignas(8) uint8_t record[16] = {};
  const PhysStepJob job = {1, world, targetTime};
  // The job fills 12 of the 16 bytes and the rest stay zero.
  memcpy(record, &job, sizeof(job));
  g_physWorkers.queueJob(record);
}

void Phys_FlushWorkerJobs() {
  if (Sys_IsMainThread()) {
    g_physWorkers.finishJobs();
  } else {
    g_physWorkers.waitJobs();
  }
}

void Phys_SetWorldTime(int world, int time) {
  PhysWorld* w = Phys_GetWorld(world);
  if (w->currentTime > w->previousTime) {
    const float f = static_cast<float>(time - w->previousTime) /
                    static_cast<float>(w->currentTime - w->previousTime);
    // Only a move back from the drawn moment matters here; a time at or after it leaves the world
    // as it is.
    if (f >= w->interpolationFraction) return;
    // Still inside the interval, so only the fraction drops: from 0.8 to 0.4 for time 120 in an
    // interval from 100 to 150.
    if (f >= 0.0f && f <= 1.0f) {
      w->interpolationFraction = f;
      return;
    }
  }
  // With an empty interval, or a time before its start, both ends move to the given time and the
  // current pose is drawn.
  w->previousTime = time;
  w->currentTime = time;
  w->interpolationFraction = 1.0f;
}

void Phys_ObjGetInterpolatedPose(int world, wqBodyHandle body, float* position, float* rotation) {
  const float f = Phys_GetWorld(world)->interpolationFraction;
  const PhysBodyUserData* data = reinterpret_cast<const PhysBodyUserData*>(wqBody_GetUserData(body));
  const wqVector p = wqBody_GetPosition(body);
  const wqQuat q = wqBody_GetRotation(body);
  const float current[4] = {q.x, q.y, q.z, q.w};
  const float now[3] = {p.x, p.y, p.z};
  if (!data) {
    for (int i = 0; i < 3; i++) position[i] = now[i];
    for (int i = 0; i < 4; i++) rotation[i] = current[i];
    return;
  }
  for (int i = 0; i < 3; i++) {
    position[i] = data->previousPosition[i] + (now[i] - data->previousPosition[i]) * f;
  }
  Quat_Lerp(data->previousRotation, current, f, rotation);
  // Blending two unit quaternions linearly shortens the result, so it is brought back to unit
  // length.
  Quat_Normalize(rotation);
}

void Phys_AddJolt(int world, const float* position, float spare, float radius, float lowHeight,
                  float highHeight) {
  PhysWorld* w = Phys_GetWorld(world);
  // When the list is full, the newest jolt replaces the one in the last slot.
  PhysJolt* jolt = &w->jolts[PHYS_MAX_JOLTS - 1];
  if (w->joltCount < PHYS_MAX_JOLTS) jolt = &w->jolts[w->joltCount++];
  for (int i = 0; i < 3; i++) jolt->position[i] = position[i];
  jolt->spare = spare;
  jolt->radius = radius;
  jolt->lowHeight = lowHeight;
  jolt->highHeight = highHeight;
  // Sleeping bodies in reach are woken so that they take part in the next step and can report
  // contacts.
  Phys_WakeBodiesInBox(world, position, radius);
}

void Phys_ApplyJolts(int world, const wqContactReport* report) {
  PhysWorld* w = Phys_GetWorld(world);
  // Only contacts facing upwards count: 0.7 allows a normal about 45 degrees off +z.
  if (w->joltCount == 0 || report->normal.z < PHYS_JOLT_MIN_NORMAL_Z) return;
  wqWorld* lw = nullptr;
  const wqFixture* fa = wqWorld_FindRecord(report->fixtureA, &wqWorld::fixtures, &lw);
  const wqFixture* fb = wqWorld_FindRecord(report->fixtureB, &wqWorld::fixtures, &lw);
  if (!fa || !fb || fa->body < 0 || fb->body < 0) return;
  const int32_t staticIndex = static_cast<int32_t>(w->staticBody.index);
  int32_t target;
  // One side must be the world's static body, so contacts between two other bodies get no jolt.
  if (fa->body == staticIndex) {
    target = fb->body;
  } else if (fb->body == staticIndex) {
    target = fa->body;
  } else {
    return;
  }
  const wqBodyHandle body = Phys_BodyHandle(lw, target);
  const float massCap = Dvar_GetFloatByHash(PHYS_DVAR_JOLT_MASS_CAP);
  const float s = std::min(wqBody_GetMass(body), massCap) / massCap;
  // The kick fades with the cube of the mass share: half the cap leaves 0.875 of it, and a body at
  // or above the cap gets none.
  const float k = 1.0f - s * s * s;
  const float g = std::fabs(Dvar_GetFloatByHash(PHYS_DVAR_GRAVITY));
  const wqBody* rec = &lw->bodies.records[target];
  const float minimumStep = static_cast<float>(Phys_GetNominalStepMsec(world));
  for (int j = 0; j < w->joltCount; j++) {
    const PhysJolt& jolt = w->jolts[j];
    for (uint32_t i = 0; i < report->count && i < WQ_MANIFOLD_POINTS; i++) {
      const wqVector point = report->points[i].position;
      const float dx = point.x - jolt.position[0];
      const float dy = point.y - jolt.position[1];
      const float dz = point.z - jolt.position[2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d >= jolt.radius) continue;
      // The top 15 bits divided by 32768 give a value from 0 up to, but not including, 1, which
      // picks a height between the jolt's low and high ones.
      const float r = static_cast<float>(Phys_NextRandom(w) >> 17) / 32768.0f;
      const float h = jolt.lowHeight + (jolt.highHeight - jolt.lowHeight) * r;
      const float edge = std::max(jolt.radius - d, PHYS_JOLT_MIN_EDGE_DISTANCE);
      // With gravity 800, height 1 and an edge of 4 this is sqrt(400) = 20. A negative height is
      // held at 0 before the root.
      const float dv = std::sqrt(std::max(0.0f, 2.0f * g * h / edge));
      // The inverse effective mass along +z at the point.
      const wqVector arm = wqVec(point.x - rec->center.x, point.y - rec->center.y, point.z - rec->center.z);
      const wqVector worldAxis = wqVec(arm.y, -arm.x, 0.0f);  // arm x (0, 0, 1)
      // The axis is turned into body space, where inverseInertia is used; the dot product below
      // then adds the rotational share to the inverse mass.
      const wqVector a = wqQuat_InvRotate(rec->rotation, worldAxis);
      const wqVector ja = wqMat33_Mul(rec->inverseInertia, a);
      const float invMass = rec->inverseMass + a.x * ja.x + a.y * ja.y + a.z * ja.z;
      // A body that cannot be moved at this point would make the division below fail.
      if (!(invMass > 0.0f)) continue;
      const float m = 1.0f / invMass;
      // The impulse is spread as a force over one nominal step: with 50 ms the factor is 20, so a
      // step of that length yields the speed k * dv.
      wqBody_ApplyForce(body, wqVec(0.0f, 0.0f, m * k * dv * 1000.0f / minimumStep), point, 0);
    }
  }
}

void Phys_AddExplosionWave(int world, const float* position, float radius, float strength, int duration) {
  PhysWorld* w = Phys_GetWorld(world);
  const int now = Phys_WorldClock(world);
  for (PhysExplosionWave& wave : w->explosionWaves) {
    // A slot is free when inactive or past its duration. If every slot is busy, the new wave is
    // dropped without notice.
    if (wave.active && now - wave.startTime <= wave.duration) continue;
    for (int i = 0; i < 3; i++) wave.position[i] = position[i];
    wave.radius = radius;
    wave.invRadius = 1.0f / radius;
    wave.strength = strength;
    wave.startTime = now;
    wave.duration = duration;
    wave.active = 1;
    return;
  }
}

void Phys_ApplyExplosionWaves(int world, float) {
  PhysWorld* w = Phys_GetWorld(world);
  const uint16_t lib = w->libraryWorld;
  const int now = Phys_WorldClock(world);
  for (PhysExplosionWave& wave : w->explosionWaves) {
    if (!wave.active) continue;
    const int elapsed = now - wave.startTime;
    if (elapsed > wave.duration) {
      wave.active = 0;
      continue;
    }
    wqAABBQueryResult result;
    const wqFilter all = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    const float r = wave.radius;
    wqWorld_QueryAABB(lib, &result, wqVec(wave.position[0] - r, wave.position[1] - r, wave.position[2] - r),
                      wqVec(wave.position[0] + r, wave.position[1] + r, wave.position[2] + r), all);
    for (int32_t i = 0; i < result.count; i++) {
      wqWorld* lw = nullptr;
      wqFixture* f = nullptr;
      wqBody* body = Phys_DynamicBodyOfFixture(result.data[i], &lw, &f);
      if (!body || !(body->mass > 0.0f)) continue;
      // The force acts at the centre of the fixture's box rather than the body's centre, so it can
      // also spin the body.
      const wqVector c = wqVec((f->box.min.x + f->box.max.x) * 0.5f, (f->box.min.y + f->box.max.y) * 0.5f,
                               (f->box.min.z + f->box.max.z) * 0.5f);
      const float d[3] = {c.x - wave.position[0], c.y - wave.position[1], c.z - wave.position[2]};
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A fixture centred exactly on the wave has no direction to be pushed in.
      if (!(len > 0.0f)) continue;
      // At 200 units and 500 ms the phase is 0 and the push is fully outward; at 200 units and 0
      // ms it is half a turn and pulls inward.
      const float x = PHYS_TWO_PI * (len / PHYS_WAVE_SPEED - static_cast<float>(elapsed) / 1000.0f);
      // Each fixture adds force by its share of the body's mass. Dividing by len only makes the
      // direction a unit vector, so the strength does not fade with distance inside the box.
      const float scale = std::cos(x) * wave.strength * 1000.0f * (Phys_FixtureMass(f) / body->mass) / len;
      wqBody_ApplyForce(Phys_BodyHandle(lw, f->body), wqVec(d[0] * scale, d[1] * scale, d[2] * scale), c, 0);
    }
  }
}
