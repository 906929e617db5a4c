/*
 * Draws the sun for a local client's view and fades its flare and a full-screen overlay by how
 * visible the sun is and how directly the view faces it. The "Sun" pass, R_DrawSunAndQuery, takes
 * an occlusion query if the client has none, stores visibility and facing in the client's state
 * and draws the sprite. The "SunPost" pass, R_UpdateSunFlare, works from those two stored values,
 * so for the same client it has to come second. The states sit in one static table, which the free
 * and archive functions carry through a restart.
 */
#include "render/resources/r_sun_flare.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_debug_geom.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/frontend/r_colors.h"
#include "render/frontend/r_sun_file.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_tess.h"

namespace {

constexpr float kScreenLines = 480.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Each local client's view measures and fades its own sun: client 0 holds the reserved query
// slot, the others take ordinary ones.
struct SunFlareClient {
  GfxSunFlareState state;
  uint8_t allocated;
};
struct SunFlareGlobals {
  SunFlareClient clients[R_SUN_FLARE_CLIENTS];
  const GfxSunSettings* override;
};
// Zeroed memory would name query slot 0, so the slots start at the explicit "none" value.
SunFlareGlobals s_sunFlare = [] {
  SunFlareGlobals g = {};
  for (SunFlareClient& c : g.clients) c.state.querySlot = R_OCCLUSION_QUERY_NONE;
  return g;
}();

SunFlareClient* R_SunFlareClient(uint32_t localClient) {
  return localClient < R_SUN_FLARE_CLIENTS ? &s_sunFlare.clients[localClient] : nullptr;
}

// Indexes the table unchecked: the caller has to pass a valid client. Repeated calls are harmless,
// and a failed allocation leaves the client as it was, so its next "Sun" pass tries again.
void R_AllocSunQueryFor(uint32_t localClient) {
  SunFlareClient& c = s_sunFlare.clients[localClient];
  if (c.allocated || !R_IsSunFlareEnabled()) return;
  const uint16_t slot = R_AllocOcclusionQuery(localClient, nullptr, 0, 0.0f, localClient == 0);
  if (slot == R_OCCLUSION_QUERY_NONE) return;
  c.state.querySlot = slot;
  c.allocated = 1;
}

const GfxSunSettings* R_Sun() { return s_sunFlare.override ? s_sunFlare.override : R_GetWorldSunSettings(); }

const GfxSunSettings* R_FlareSun() {
  const GfxSunSettings* sun = R_Sun();
  return sun && sun->valid ? sun : nullptr;
}

float R_ViewportHeight() { return R_GetBackEndState()->codeState.viewport.height; }

void R_DrawSunSprite(const Material* material, float size, uint32_t color, const float* direction) {
  R_SelectClipSpaceViewMode();
  R_SetTessMaterial(material, TESS2D_TECHNIQUE_TYPE);
  // Sizes are given for a screen 480 lines high: size 48 in a viewport 1080 high becomes 108
  // pixels.
  const float pixels = size / kScreenLines * R_ViewportHeight();
  R_AddProjectedQuad(direction, 0, pixels, pixels, color, 0.0f);
  R_FlushTess2D();
}

void R_DrawFlare(const GfxSunSettings* sun, float strength, float size) {
  // Strength goes into the grey level, rounded to a byte, while alpha stays full: 0.5 gives 128
  // and the colour 0xFF808080. A strength that rounds to 0 draws nothing.
  const uint32_t level = static_cast<uint32_t>(std::floor(strength * 255.0f + 0.5f)) & 255;
  if (level == 0) return;
  R_DrawSunSprite(sun->flareMaterial, size, 0xFF000000u | level * 0x010101u, sun->direction);
}

// 0 at or below the begin cosine, 1 at or past the end cosine, linear between.
float R_FacingRamp(float facing, float begin, float end) {
  // With equal cosines these two tests leave nothing for the division, so the ramp turns into a
  // step instead of dividing by zero.
  if (facing <= begin) return 0.0f;
  if (facing >= end) return 1.0f;
  return (facing - begin) / (end - begin);
}

float R_UpdateLevel(float* level, const GfxSunFlareEffect& e, const GfxSunFlareState& s, int32_t elapsed) {
  if (e.amount <= 0.0f) {
    *level = 0.0f;
    return 0.0f;
  }
  // Facing 0.95 between cosines 0.9 and 1.0 with visibility 0.5 aims at 0.25. The stored level
  // fades towards that, and the amount scales the returned value alone, so it does not feed back
  // into the next fade.
  const float target = R_FacingRamp(s.facing, e.cosBeginAngle, e.cosFullAngle) * s.visibility;
  *level = R_ApproachVisibility(*level, target, e.fadeInMs, e.fadeOutMs, elapsed);
  return *level * e.amount;
}

void R_DrawBlindOverlay(float glare, float blind) {
  const float color[4] = {glare, glare, glare, blind};
  uint8_t bytes[4];
  R_ConvertColorToBytes(color, bytes);
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  // Quads already batched belong to the view set before, so they are drawn before the switch to
  // the 2D view.
  R_FlushTess2D();
  R_Set2DView(state);
  R_TessQuad(R_GetCodeMaterial("$glare_blind"), 0, 0, state->viewport.width, state->viewport.height, 0, 0, 1, 1,
             R_PackColorBytes(bytes));
  R_FlushTess2D();
}

}  // namespace

GfxSunFlareState* R_GetSunFlareState() { return &s_sunFlare.clients[0].state; }
GfxSunFlareState* R_GetSunFlareClientState(uint32_t localClient) {
  SunFlareClient* c = R_SunFlareClient(localClient);
  return c ? &c->state : nullptr;
}
uint16_t R_GetSunOcclusionQuery() { return R_GetSunOcclusionQueryFor(0); }
uint16_t R_GetSunOcclusionQueryFor(uint32_t localClient) {
  const SunFlareClient* c = R_SunFlareClient(localClient);
  return c && c->allocated ? c->state.querySlot : R_OCCLUSION_QUERY_NONE;
}

bool R_WorldHasSun() {
  const GfxSunSettings* sun = R_Sun();
  return sun && sun->valid;
}
// Keeps the pointer and copies nothing: the settings must outlive their use here, until another
// call replaces them.
void R_OverrideSunFlareSettings(const GfxSunSettings* sun) { s_sunFlare.override = sun; }

bool R_IsSunFlareEnabled() { return Dvar_GetBoolByHash(R_DVAR_HASH_SUN_FLARE) && R_FlareSun(); }

void R_AllocSunOcclusionQuery() { R_AllocSunQueryFor(0); }

// The other clients' slot numbers stay: a restart's restore of the query slots hands them back.
void R_FreeSunOcclusionQuery() {
  for (uint32_t i = 0; i < R_SUN_FLARE_CLIENTS; i++) {
    SunFlareClient& c = s_sunFlare.clients[i];
    if (!c.allocated) continue;
    R_FreeOcclusionQuery(c.state.querySlot);
    // Clearing this is enough for R_GetSunOcclusionQueryFor to report no query, even where the
    // slot number stays behind.
    c.allocated = 0;
    if (i == 0) c.state.querySlot = R_OCCLUSION_QUERY_NONE;
  }
}

void R_DrawSunAndQuery(uint32_t localClient) {
  SunFlareClient* c = R_SunFlareClient(localClient);
  if (!c) return;
  R_AllocSunQueryFor(localClient);
  const GfxSunSettings* sun = R_Sun();
  if (!c->allocated || !sun) return;
  GfxSunFlareState& s = c->state;
  R_SelectClipSpaceViewMode();
  R_SetOcclusionQueryPosition(s.querySlot, sun->direction);
  s.visibility = R_GetOcclusionQueryVisibility(s.querySlot);
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  // In clip-space mode the state's own block is the identity, so the scene view's axes come from
  // the source when there is one.
  const GfxViewParms* parms = state->viewParmsSource ? state->viewParmsSource : &state->viewParms;
  s.facing = sun->direction[0] * parms->axis[0][0] + sun->direction[1] * parms->axis[0][1] +
             sun->direction[2] * parms->axis[0][2];
  // The facing test keeps out a sun behind the view, which a perspective divide would mirror onto
  // the screen.
  if (s.facing > 0.0f && sun->sunMaterial && sun->sunSize > 0.0f) {
    R_DrawSunSprite(sun->sunMaterial, sun->sunSize, kWhite, sun->direction);
  }
  if (R_GetTess2D()->indexCount) R_FlushTess2D();
}

void R_UpdateSunFlare(uint32_t localClient) {
  SunFlareClient* c = R_SunFlareClient(localClient);
  if (!c) return;
  GfxSunFlareState& s = c->state;
  const uint32_t now = Sys_GetTimeMs();
  // A first update, or a clock that went backwards, has no usable interval and counts as a short
  // fixed step.
  const int32_t elapsed = s.lastUpdateMs == 0 || s.lastUpdateMs > now ? R_SUN_FLARE_FIRST_ELAPSED_MS
                                                                      : static_cast<int32_t>(now - s.lastUpdateMs);
  // Stored before the early return, so time spent with the flare switched off does not arrive as
  // one large fade step later.
  s.lastUpdateMs = now;
  const GfxSunSettings* sun = R_FlareSun();
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_SUN_FLARE_DRAW) || !Dvar_GetBoolByHash(R_DVAR_HASH_SUN_FLARE) || !sun) return;
  if (sun->flareMaterial && s.facing > sun->cosFlareAngle1) {
    // Past the first test, the division is reached only when the second cosine is above the facing
    // and so above the first: the divisor is positive.
    const float t = s.facing >= sun->cosFlareAngle2 ? 1.0f
                                                    : (s.facing - sun->cosFlareAngle1) /
                                                          (sun->cosFlareAngle2 - sun->cosFlareAngle1);
    // Despite the names, the second size is added on top of the first: with 20 and 30, t = 0.5
    // gives 35 and t = 1 gives 50.
    const float size = t * sun->flareHalfSize2 + sun->flareHalfSize1;
    s.flareIntensity = R_ApproachVisibility(s.flareIntensity, s.visibility, sun->flareFadeInMs, sun->flareFadeOutMs,
                                            elapsed);
    R_DrawFlare(sun, s.flareIntensity * t * sun->flareIntensity, size);
  }
  const float blind = R_UpdateLevel(&s.blindLevel, sun->effects[0], s, elapsed);
  const float glare = R_UpdateLevel(&s.glareLevel, sun->effects[1], s, elapsed);
  // Blind alone decides whether the overlay is drawn; at 0.01 or below, the glare is not shown
  // either.
  if (blind > R_SUN_BLIND_MIN_OUTPUT) R_DrawBlindOverlay(glare, blind);
}

// The saved form is client 0's; the other clients' states stay in memory through the restart.
void R_ArchiveSunFlare(MemFile* file) {
  SunFlareClient& first = s_sunFlare.clients[0];
  MemFile_Transfer(file, 1, &first.allocated);
  // When reading, the flag tested here has just come from the file, so reading and writing step
  // through the same bytes.
  if (first.allocated) MemFile_Transfer(file, R_SUN_FLARE_ARCHIVE_BYTES, &first.state);
  if (MemFile_IsWriting(file)) return;
  // A saved state names the reserved slot or none; anything else is not the sun's.
  if (first.allocated > 1 || (first.allocated && first.state.querySlot != R_OCCLUSION_RESERVED_SLOT)) {
    first.allocated = 0;
    first.state.querySlot = R_OCCLUSION_QUERY_NONE;
  }
  // The other clients take back the slots the restored queries still hold for them.
  for (uint32_t i = 1; i < R_SUN_FLARE_CLIENTS; i++) {
    SunFlareClient& c = s_sunFlare.clients[i];
    const GfxOcclusionQuery* q = R_GetOcclusionQuery(c.state.querySlot);
    // The occlusion queries have to be restored before this runs. The owner test turns down a slot
    // that now serves another client.
    c.allocated = q && q->inUse && q->owner == i ? 1 : 0;
    if (!c.allocated) c.state.querySlot = R_OCCLUSION_QUERY_NONE;
  }
}
