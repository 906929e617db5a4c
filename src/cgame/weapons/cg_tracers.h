#pragma once
// Bullet tracers: which shots get one, the local entity that flies from muzzle to impact, and
// its streak drawn each frame as an effects beam.

#include <cstdint>

struct CgTracerParams;
struct EffectDef;
struct Material;

// The "tracer" asset as the zone loader reads it.
struct TracerDef {
  const char* name;
  const Material* material;
  const EffectDef* effect;
  uint8_t interval;  // a tracer every interval-th shot; 0 never
  float speed;       // units per second
  float beamLength;
  float beamWidth;
  float beamNoise;
  float segmentLength;
  float colors[5][4];
};
static_assert(sizeof(TracerDef) == 128);

constexpr float CG_TRACER_MIN_DISTANCE = 5.0f;
// Client record bits that style tracers.
constexpr uint32_t CG_TRACER_OPTION_TEAM_STYLES = 0x20;
constexpr uint32_t CG_TRACER_OPTION_TEAM_COLOURS = 0x4000;

const TracerDef* CG_FindTracerDef(const char* name);
// 1 when this shot of the shooter gets a tracer; counts the shooter's shots.
int CG_ShouldSpawnTracer(int localClientNum, int shooter, uint32_t weapon, bool alternate);
void CG_SpawnTracer(int localClientNum, const float* start, const float* end, int shooter, uint32_t weapon,
                    bool alternate);
// One streak from head to tail as an effects beam.
void CG_DrawTracerSegment(const float* head, const float* tail, const CgTracerParams* tracer, bool thermal);
