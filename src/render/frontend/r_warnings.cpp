/*
 * Prints numbered renderer warnings without flooding the output: a report is counted, then
 * formatted and passed to the sink only if its id's silence has run out. Silence is kept in
 * frames, so a report first refreshes a frame-rate estimate, which turns the interval in seconds
 * into a frame number. The shared values are separate relaxed atomics, so threads report without a
 * lock. The clock, frame counter and sink are plain function pointers: replace them while no other
 * thread reports.
 */
#include "render/frontend/r_warnings.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "platform/terminal.h"
#include "render/backend/r_backend_data.h"

// The index is the warning's id, so an entry's place must agree with the R_WARN_ constants: id 12
// is the portal plane line. An entry inserted in the middle shifts the ids after it. The
// placeholders bind the callers too: entry 70 holds one %s, so its report must pass one string.
static const char* const s_warningFormats[R_WARNING_COUNT] = {
    "entity buffer exceeded - not drawing model\n",
    "too many existing models (more than %i)\n",
    "too many existing dobj (more than %i)\n",
    "too many existing brushes (more than %i)\n",
    "too many per client existing models (more than %i)\n",
    "too many existing special models (more than %i)\n",
    "model light cache alloc failed - not drawing model\n",
    "too many scene entities (more than %i)\n",
    "R_MAX_SKINNED_CACHE_VERTICES((1024 * 812)) exceeded - not drawing surface\n",
    "R_MAX_TESS_FACTORS((3072 * 1024)) exceeded - not drawing surface\n",
    "MAX_SCENE_SURFS_SIZE(( 1 << ( 16 + 2 ) )) exceeded - not drawing surface\n",
    "max surface buffer exceeded\n",
    "Portal plane buffer full - flushing\n",
    "GFX_PARTICLE_CLOUD_LIMIT(256) exceeded - not drawing particle cloud\n",
    "MAX_ADDED_DLIGHTS(32) exceeded.\n",
    "MAX_ADDED_SPOTLIGHTS(2) exceeded.\n",
    "Max dynamic light static models (%i) potentially exceeded\n",
    "Too much model lighting used - not drawing static model\n",
    "Too many visible static models (more than %i) - not drawing static model for scene view type %s\n",
    "Too many visible static model materials - not drawing static model\n",
    "Too many visible static model delayed materials - not drawing static model\n",
    "GFX_MAX_SMODEL_PER_CACHE_CELL(4096) exceeded - static model will not cast a shadow\n",
    "Max mark static models collided (%i) potentially exceeded\n",
    "Max mark world brush (%i) exceeded\n",
    "Surf list is full - not drawing geometry\n",
    "Surf list (%i) is full - not drawing geometry - omni light (%g,%g,%g)\n",
    "Surf list (%i) is full - not drawing geometry - spot light (%g,%g,%g)\n",
    "Out of BSP combined indices - not drawing geometry.\n",
    "MAX_DRAWSURFS(16384) exceeded - not drawing geometry\n",
    "GFX_CODE_EMISSIVE_SURF_LIMIT((( 2048 * 8 ) / 2)) exceeded - not drawing code mesh\n",
    "GFX_CODE_TRANS_SURF_LIMIT((640 + (( 2048 * 8 ) / 2))) exceeded - not drawing code mesh\n",
    "GFX_GLASS_SURF_LIMIT(768) exceeded - not drawing glass mesh\n",
    "GFX_MARK_SURF_LIMIT((1536 * 4)) exceeded - not drawing mark mesh\n",
    "GFX_SPARK_SURF_LIMIT(64) exceeded - not drawing spark mesh\n",
    "Max scene drawsurfs exceeded from %s (region %d) - not drawing surface\n",
    "Max fx drawsurfs %i exceeded for region %i - not drawing surface\n",
    "non effect material '%s' used for effect (or code geom) '%s'\n",
    "non impact mark material '%s' used for impact mark\n",
    "command buffer overflow - not drawing surface\n",
    "Missing decl '%s' techset '%s' tech '%s' shader '%s' (ignore for debug settings).\n",
    "Max dyn ent refs exceeded\n",
    "Max scene dobj refs (%i) exceeded\n",
    "Max scene model refs (%i) exceeded\n",
    "Max scene brush refs (%i) exceeded\n",
    "GFX_CODE_EMISSIVE_SURF_INDEX_LIMIT(((( 2048 * 8 ) / 2) * 6 * 2)) exceeded\n",
    "GFX_CODE_EMISSIVE_SURF_VERT_LIMIT(((( 2048 * 8 ) / 2) * 4 * 2)) exceeded\n",
    "GFX_CODE_EMISSIVE_SURF_ARGS_LIMIT(256) exceeded\n",
    "GFX_CODE_DECAL_SURF_INDEX_LIMIT(GFX_CODE_DECAL_SURF_INDEX_LIMIT) exceeded\n",
    "GFX_CODE_DECAL_SURF_VERT_LIMIT(GFX_CODE_DECAL_SURF_VERT_LIMIT) exceeded\n",
    "GFX_CODE_DECAL_SURF_ARGS_LIMIT(GFX_CODE_DECAL_SURF_ARGS_LIMIT) exceeded\n",
    "GFX_CODE_EMISSIVE_SURF_LIMIT_SUNSHADOW_PER_CASCADE(2048) exceeded - not drawing code shadow\n",
    "GFX_CODE_EMISSIVE_SHADOW_SURF_INDEX_LIMIT_PER_CASCADE((2048 * 6 * 2)) exceeded\n",
    "GFX_CODE_EMISSIVE_SHADOW_SURF_VERT_LIMIT_PER_CASCADE((2048 * 4 * 2)) exceeded\n",
    "GFX_CODE_EMISSIVE_SHADOW_SURF_ARGS_LIMIT_PER_CASCADE(2048) exceeded\n",
    "GFX_CODE_TRANS_SURF_INDEX_LIMIT(((640 + (( 2048 * 8 ) / 2)) * 6 * 2)) exceeded\n",
    "GFX_CODE_TRANS_SURF_VERT_LIMIT(((640 + (( 2048 * 8 ) / 2)) * 4 * 2)) exceeded\n",
    "GFX_CODE_TRANS_SURF_ARGS_LIMIT(256) exceeded\n",
    "GFX_GLASS_SURF_INDEX_LIMIT((768 * 24)) exceeded\n",
    "GFX_GLASS_SURF_VERT_LIMIT((768 * 11)) exceeded\n",
    "GFX_MARK_SURF_INDEX_LIMIT(((1536 * 4) * 6)) exceeded\n",
    "GFX_MARK_SURF_VERT_LIMIT(((1536 * 4) * 4)) exceeded\n",
    "GFX_SPARK_MESH_VERT_LIMIT(((64 * 96) * 6)) exceeded\n",
    "FX_TRAIL_ELEMS_MAX_PER_TRAIL(( 128 * 2 )) exceeded (%d trail elements)\n",
    "Trail with delay specified - not fully supported\n",
    "Out of debug memory for (%s)\n",
    "FX_SPOT_LIGHT_LIMIT(2) exceeded - not spawning spot light effect\n",
    "FX_EFFECT_LIMIT(2048) exceeded - not spawning fx. (run 'fxDumpActive' to see all active fx).\n",
    "FX_ELEM_LIMIT(( 2048 * 8 )) exceeded - not spawning fx elem\n",
    "FX_BOLT_LIMIT(512) exceeded - not spawning bolted effect\n",
    "FX_BEAM_LIMIT(48) exceeded - not spawning beam effect\n",
    "worker command size exceeded for %s\n",
    "Invalid or unassigned pre-compiled material index for staticmodel (material '%s' technique '%s' shader '%s')\n",
    "Unknown xmodel shader\n",
    "DYNAMIC_INDEX_BUFFER_SIZE exceeded - speed warning\n",
    "Too many light grid points\n",
    "Fogable material '%s' used for 2D text '%s'\n",
    "Fogable material '%s' used for 2D glyph\n",
    "drawnSampleCount (%d) > occlusionQuerySamples (%d)\n",
    "Max occlusion queries (%i) exceeded\n",
    "Estimated bounds too small for animated dobj '%s' by <%.1f, %.1f, %.1f>\n",
    "Estimated bounds too small for animated dobj '%s' by <%.1f, %.1f, %.1f>\n",
    "Estimated bounds too small for animated dobj '%s' by <%.1f, %.1f, %.1f>\n",
    "GPU Timers may be inaccurate - %s stage\n",
    "Maximum number of physics joints exceeded in world %i. jointCount %d/%d. useCount %d/%d\n",
    "Maximum number of effects reach for the frame.  All other requests will be ignored.\n",
    "Doing a rotated-capsule trace against a brushmodel with terrain.  This doesn't work exactly right.\n",
    "CG_CompassDrawTurrets - CG_PLAYER_COMPASS_SENTRIES - Minimap assets not precached\n",
    "Exceeded dynamic index buffer\n",
    "Exceeded pre tess index buffer\n",
    "Waiting on %s ring buffer\n",
    "Exceeded max pretrigger per frame\n",
    "Exceeded max lightgrid sampling count for FX per frame\n",
    "Ignoring sun light override because not in thermal\n",
    "Light index out of range for heat map mode\n",
    "Maximum number of dynamic vertices per frame\n",
    "GPU is still using CS skinning buffer\n",
    "Maximum visible reactive motion models for the frame.\n",
    "Camera outside Umbra view volume\n",
    "Umbra query out of memory. Tighten occlusion or r_umbraAccurateQueryDistance\n",
    "Internal Umbra failure. Most likely far outside Umbra view volume.\n",
    "Instanced technique %d for material '%s' has %d per-prim args.\n",
    "MAX_SCENE_MOTIONBLUR_SURFS_SIZE((64 * (1024))) exceeded - skipping motionblur surface\n",
    "motionblur work buffer exceeded\n",
    "Too many flare elements.\n",
    "MAX_FLARE_VERTS exceeded.\n",
    "MAX_FLARE_INDICES exceeded.\n",
    "Lightgrid patch list overflow, model lighting will be incorrect.\n",
    "SMALL_SCENE_SURFS_SIZE(SMALL_SCENE_SURFS_SIZE) exceeded - ensure due to next-gen FX only scene\n",
    "Compute command list overflow\n",
    "MDAO Occluder limit exceeded - not adding ellipsoid.\n",
    "Drawsurface prepass is not MTL_PREPASS_NONE. This is probably a badly-imported effect from another game and might crash due to bad data that's now been passed to the renderer. Save out, *reload the editor* then correct this.\n",
    "dfog disabled in fast file.  Remove 'ignore_tech,dfog' from the level csv if you want to use sunDirFog.\n",
    "normal fog disabled in fast file.  Remove 'ignore_tech,normal_fog' from the level csv if you don't want to consistently use sunDirFog.\n",
    "Material override limit of %d exceeded.\n",
    "DOPL limits of %d exceeded, May lose lighting or flickering.\n",
    "After applying DOPL, the OPL count is %d, which can be slower because of the OPL cliff.\n",
    "DOPL is causing the OPL count over %d, we can't handle it, losing lighting, please fix!\n",
    "Tonemap worker is not fast enough - speed warning\n",
    "Flushing TrueType fontcache because there is no room left for glyphs - Performance warning!",
    "FontGlowStyle glowUVOffset too big for current font cache settings.  Possible font corruption may appear.\n",
};

// The last frame on which an id stays silent; a report passes only when the frame count is
// greater. With the initial 0, the first report passes from frame 1 on.
static std::atomic<uint32_t> warningNextFrame[R_WARNING_COUNT];
// Reports since the start, shown or not; R_ClearWarningTimes leaves them alone.
static std::atomic<int> s_warningReports[R_WARNING_COUNT];

// The estimate's stored values: shared words without a lock; a race only measures twice.
static std::atomic<uint32_t> s_estimateFrame;
// Frames per second; 0 means unknown, as before two successive frames were measured.
static std::atomic<float> s_estimate;
// Clock reading of the last measurement, from which the next one takes its difference.
static std::atomic<uint32_t> s_estimateTimeMs;

// Null until R_RegisterWarningDvars runs; reports before that use 5 seconds.
static Dvar* r_warningInterval;

// The default sink. It drops the id and adds no line break, so the format supplies its own.
static void R_PrintWarningLine(int, const char* text) {
  Plat_TerminalWriteError(text, static_cast<int>(strlen(text)));
}

static uint32_t (*s_warningTimeMs)() = Sys_GetTimeMs;
static uint32_t (*s_warningFrameCount)() = R_GetFrontEndFrameCounter;
static RWarningSink s_warningSink = R_PrintWarningLine;

void R_RegisterWarningDvars() {
  r_warningInterval = Dvar_RegisterFloat(R_DVAR_HASH_WARNING_INTERVAL, "", 5.0f, 0.0f, 30.0f, 0);
}

// Lets each id show again at its next report from frame 1 on. The report counts and the rate
// estimate stay.
void R_ClearWarningTimes() {
  for (auto& next : warningNextFrame) next.store(0, std::memory_order_relaxed);
}

// Measures at most once per frame, from the time between calls on two successive frames. It
// depends on being called often: after a gap in the frames it returns 0.
float R_GetFrameRateEstimate() {
  uint32_t frame = s_warningFrameCount();
  uint32_t stored = s_estimateFrame.load(std::memory_order_relaxed);
  // Later calls in the same frame reuse the value and do not read the clock.
  if (stored == frame) return s_estimate.load(std::memory_order_relaxed);
  uint32_t now = s_warningTimeMs();
  // Frame 0 stands for "nothing measured yet": this call only sets the starting point, and the
  // next frame's call gives the first rate.
  if (stored == 0) {
    s_estimateTimeMs.store(now, std::memory_order_relaxed);
    s_estimateFrame.store(frame, std::memory_order_relaxed);
    return s_estimate.load(std::memory_order_relaxed);
  }
  float estimate = 0.0f;
  // Only the directly following frame gives a rate. Calls on frames 10 and 11 that lie 16 ms apart
  // give 1000 / 16 = 62.5.
  if (stored + 1 == frame) {
    // Subtracting unsigned and then reading the result as signed keeps the difference right when
    // the millisecond clock wraps past 2^32.
    int32_t d = static_cast<int32_t>(now - s_estimateTimeMs.load(std::memory_order_relaxed));
    s_estimateTimeMs.store(now, std::memory_order_relaxed);
    // Two frames within one millisecond would divide by zero; counting them as 1 ms caps the
    // estimate at 1000.
    if (d == 0) d = 1;
    // A time earlier than the stored one gives no usable rate, so it counts as unknown.
    estimate = d < 0 ? 0.0f : 1000.0f / static_cast<float>(d);
  }
  // Frames went by without a call: the next measurement spans back to the last measured one.
  s_estimate.store(estimate, std::memory_order_relaxed);
  // Marks this frame as measured, also when the result was 0, so that the next frame can be the
  // successive one.
  s_estimateFrame.store(frame, std::memory_order_relaxed);
  return estimate;
}

// The arguments must match the id's format in number and type, since nothing here checks them.
void R_WarnRateLimited(int id, ...) {
  if (id < 0 || id >= R_WARNING_COUNT) return;
  // Counted ahead of the silence test, so that R_GetWarningCount includes the reports that are not
  // shown.
  s_warningReports[id].fetch_add(1, std::memory_order_relaxed);
  // Has to come before the early return: silenced reports keep the frame-by-frame measurement
  // going. Asked only when a line is shown, the estimate would see a gap of frames each time and
  // return 0.
  float rate = R_GetFrameRateEstimate();
  uint32_t frame = s_warningFrameCount();
  // Equal counts as silent, so a second report after the store below, in the same frame, is
  // dropped even when the rate is unknown.
  if (warningNextFrame[id].load(std::memory_order_relaxed) >= frame) return;
  char text[1024];
  va_list args;
  va_start(args, id);
  I_vsnprintf(text, sizeof(text), s_warningFormats[id], args);
  va_end(args);
  // The text lives on this stack frame: a sink that keeps it must copy it.
  s_warningSink(id, text);
  float interval = r_warningInterval ? Dvar_GetFloat(r_warningInterval) : 5.0f;
  // At 60 frames per second and 5 seconds, a line shown on frame 1000 stores 1300 and can show
  // again on frame 1301. A rate or interval of 0 stores the current frame, so the id is silent
  // only for the rest of it.
  warningNextFrame[id].store(frame + static_cast<uint32_t>(static_cast<int32_t>(rate * interval)),
                             std::memory_order_relaxed);
}

// An id out of range reads as 0 reports.
int R_GetWarningCount(int id) {
  return id >= 0 && id < R_WARNING_COUNT ? s_warningReports[id].load() : 0;
}

// Returns the raw format with its placeholders, or null for an id out of range.
const char* R_GetWarningFormat(int id) {
  return id >= 0 && id < R_WARNING_COUNT ? s_warningFormats[id] : nullptr;
}

void R_SetWarningSink(RWarningSink sink) { s_warningSink = sink ? sink : R_PrintWarningLine; }

// The frame thresholds are not reset: if the new counter starts lower than the old one, ids stay
// silent until it passes them, unless R_ClearWarningTimes is called too.
void R_SetWarningClock(uint32_t (*timeMs)(), uint32_t (*frameCount)()) {
  s_warningTimeMs = timeMs ? timeMs : Sys_GetTimeMs;
  s_warningFrameCount = frameCount ? frameCount : R_GetFrontEndFrameCounter;
  // Times from two clocks cannot be compared, so the next call starts a new measurement. The
  // stored time needs no reset, because that call overwrites it.
  s_estimateFrame.store(0);
  s_estimate.store(0.0f);
}
