#pragma once
// Small front-end services: video-memory figures and the image budget, page buffers, the
// sphere-against-planes test, the light-reaches-point test, bit ranges and the clear colour.

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint64_t R_FIXED_VIDEO_MEMORY_ESTIMATE = 0x28100000;  // 641 MiB
constexpr int R_TEXTURE_QUALITY_LEVELS = 4;
constexpr int R_MAX_CLEAR_CLIENTS = 2;

// Captured at renderer start-up (R_InitVideoMemoryInfo).
extern uint64_t videoSharedMemory;
extern uint64_t videoDedicatedMemory;

// Stores the adapter's shared and dedicated memory; no dedicated memory turns the video-memory
// switch off. The two figures come from the adapter layer.
void R_InitVideoMemoryInfo(uint64_t sharedMemory, uint64_t dedicatedMemory);
uint64_t R_GetFixedVideoMemoryEstimate();
// (7 x world + 2 x model + category-8 level size) x 10 / 100, by the three texture qualities.
uint64_t R_GetImageMemoryBudget();

// Committed pages; running out is the fatal out-of-memory error.
void* R_VirtualAlloc(size_t bytes);
void R_VirtualFree(void* pointer);

// Rings of records linked through their prev and next members, the head most recently used.
// A field of a zone record at any alignment.
template <typename T>
T R_LoadField(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}

template <typename T>
void R_LinkRing(T* records, int count) {
  for (int k = 0; k < count; k++) {
    records[k].next = &records[(k + 1) % count];
    records[k].prev = &records[(k + count - 1) % count];
  }
}
template <typename T>
void R_MoveToRingFront(T** head, T* e) {
  if (*head == e) return;
  e->prev->next = e->next;
  e->next->prev = e->prev;
  e->next = *head;
  e->prev = (*head)->prev;
  (*head)->prev->next = e;
  (*head)->prev = e;
  *head = e;
}

// True when some plane {normal, distance} has normal.centre + distance < -radius.
bool R_SphereOutsidePlanes(const float* centre, float radius, const float* planes, int count);

// The parts of a primary light that the reach test reads.
enum GfxLightType : uint8_t {
  GFX_LIGHT_TYPE_DIRECTIONAL = 1,
  GFX_LIGHT_TYPE_SPOT = 2,
  GFX_LIGHT_TYPE_OMNI = 3,
};
struct GfxLightReach {
  uint8_t type;        // GfxLightType
  float dir[3];        // from the lit area towards the light
  float origin[3];
  float radius;        // reach
  float cosHalfFov;    // cA
  float cosWidenFov;   // cB
};
// Whether a spot or omni light can light the point; directional lights are the caller's.
bool R_LightReachesPoint(const GfxLightReach* light, const float* point);

// Clears count bits from bit first on (bit i: word i / 32, position i % 32).
void R_ClearBitRange(uint32_t* bits, uint32_t first, uint32_t count);

// The fog that a local client's game hands over, as the clear colour reads it. Colours are
// stored blue, green, red, alpha.
struct GfxClearFog {
  uint8_t colorA[4];
  uint8_t colorB[4];
  float intensityA;
  float intensityB;
  uint8_t useB;
  float fogOn;
  float exposure;  // the client game's exposure factor
};
void R_SetClearFog(int localClient, const GfxClearFog* fog);
// The renderer's own far distance, used when the far-plane setting is 0.
void R_SetClearFarDistance(float distance);
// The current view's far distance, and the far distance the far-plane setting (when not 0) replaces.
float R_GetViewFarDist();
float R_GetFarPlaneDist();
// The colour the frame is cleared with; false when it need not be cleared.
bool R_GetClearColor(float* color, int localClient);
