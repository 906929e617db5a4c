#pragma once
// The renderer's configuration variables, registered by name hash with empty descriptions.

#include <cstdint>

struct Dvar;

constexpr int R_WORKER_DVAR_COUNT = 8;
// How many distinct variables the back end's own table registers.
constexpr int R_BACKEND_DVAR_COUNT = 116;

// Hashes that other renderer code reads by name.
constexpr uint32_t R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD = 0x9D559CCC;  // registered by the core
constexpr uint32_t R_DVAR_HASH_EARLY_HAND_OFF = 0x4E163A23;

extern Dvar* r_fullscreen;
extern Dvar* r_borderless;
extern Dvar* r_windowX;
extern Dvar* r_windowY;
extern Dvar* r_windowWidth;
extern Dvar* r_windowHeight;
extern Dvar* r_aspectRatio;
extern Dvar* r_nativeResolution;
extern Dvar* r_renderMegapixels;
extern Dvar* r_supersample;
extern Dvar* r_shadowQuality;
extern Dvar* r_isNvidia;
extern Dvar* r_isAmd;
extern Dvar* r_multiGpu;
extern Dvar* r_gpuCount;
extern Dvar* r_earlyHandOff;
// The model lighting atlas's moving entries: re-sampled every this many frames while they move,
// or at once after a move this far; the stats switch keeps the fewest free entries seen.
extern Dvar* r_modelLightRefreshFrames;
extern Dvar* r_modelLightMoveDist;
extern Dvar* r_modelLightStats;
extern Dvar* r_smpWorkerThreads[R_WORKER_DVAR_COUNT];

// Registers every renderer variable in its fixed order; again keeps the current values.
void R_RegisterDvars();
// The worker switch of that name: on (flags 0) when index + 2 is below the hardware thread
// count and the core allows worker threads, else off and settable only by the program.
Dvar* R_RegisterWorkerDvar(const char* name, int index);
