/*
 * Draws names over players, agents and scripted models, with clan tag, rank and carried tags. Each
 * pass first rebuilds the local client's candidate list from the next snapshot and marks everyone
 * else's record hidden, then draws the crosshair target and after it the remaining candidates. The
 * per-client records carry visibility bits and sighting times from frame to frame, and the fade
 * alpha is worked out from them. Both paths, and the scripted models' separate one, end in the
 * same drawing function, which projects an anchor over the entity and lays the texts out around
 * it.
 */
#include "cgame/hud/cg_overhead_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/anim/bg_player_anim.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_shellshock.h"
#include "client/cl_cgame.h"
#include "client/cl_draw2d.h"
#include "client/cl_names.h"
#include "client/cl_scrn.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "playerdata/rank_table.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int CG_ET_PLAYER = 1;
constexpr int CG_ET_SCRIPT_MOVER = 6;
constexpr int CG_ET_AGENT = 18;
constexpr int32_t CG_EFLAG_NO_NAME = 0x20;
constexpr float CG_NAME_SCALE = 0.65f;
constexpr int CG_NAME_FONT = 4;
constexpr int CG_NAME_STYLE_GLOW = 8192;
// Milliseconds, used both in and out for anyone who is not a teammate while the viewer is not
// blinded.
constexpr int32_t CG_NAME_ENEMY_FADE = 250;
constexpr int CG_NAME_RANK_TEXT_COLUMN = 14;
constexpr int CG_NAME_RANK_CHARS = 3;
constexpr int CG_NAME_TAG_CHARS = 5;
constexpr int CG_NAME_TAG_FONT = 2;
// While the division ranks are in force the rank icon stands alone; nothing sets them yet.
constexpr int CG_NAME_DIVISION_RANK = 0;
constexpr uint32_t CG_STATUS_FRIENDLY_NAMES = 1u << 21;
constexpr uint32_t CG_STATUS_SPECTATING = 0x4000 | 0x8000;
constexpr uint32_t CG_CI_NO_FRIENDLY_NAMES = 1u << 24;
constexpr float CG_NAME_HEAD_RISE = 82.0f;  // no head bone posed: the origin raised by 82
constexpr float CG_NAME_OTHER_RISE = 24.0f;
constexpr float CG_NAME_SCRIPTED_HEIGHT = 24.0f;  // the point seen above a scripted model
constexpr int CG_SCRIPTED_MODEL_CLIENTS = 18;
constexpr float kGlow[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Records and candidates are kept for each local client, so split-screen views do not disturb each
// other's fades. The records outlive the frame; the candidate list is valid only until the next
// collection.
struct OverheadNameGlobals {
  CgNameRecord records[CG_MAX_LOCAL_CLIENTS][CG_NAME_CLIENTS];
  CgNameCandidates candidates[CG_MAX_LOCAL_CLIENTS];
  CgOverheadNameDvars dvars;
};
OverheadNameGlobals s_names;

// Before registration the pointers are null, and these three helpers answer with the registered
// defaults: names on, teammates' names off, crosshair target's name on.
bool CG_NamesEnabled() { return !s_names.dvars.enabled || Dvar_GetBool(s_names.dvars.enabled); }
bool CG_NamesOfTeammates() { return s_names.dvars.ofTeammates && Dvar_GetBool(s_names.dvars.ofTeammates); }
bool CG_NameOfCrosshairTarget() {
  return !s_names.dvars.ofCrosshairTarget || Dvar_GetBool(s_names.dvars.ofCrosshairTarget);
}

bool CG_IsNamedType(int type) { return type == CG_ET_PLAYER || type == CG_ET_AGENT; }

// A spectator is treated as one of the allies, so that side's players count as his teammates.
int CG_ViewerTeam(int localClientNum, const PlayerState* ps) {
  const int team = CG_GetClientTeam(localClientNum, ps->clientNum);
  return team == CG_TEAM_SPECTATOR ? CG_TEAM_ALLIES : team;
}

// The unzoomed field of view is the setting's default on a 4:3 screen; the scene's vertical
// tangent gives the current one.
float CG_CurrentFov(const CgActiveFrameState* cg) {
  // Multiplying by the 4:3 aspect turns the vertical half tangent into a horizontal one, and
  // 57.29578 turns radians into degrees. A product of 1 gives 90 degrees.
  return 2.0f * std::atan(cg->scene.tanHalfFovY * SCREEN_ASPECT_4_3) * 57.29578f;
}

// cosine is that of the cone's half angle, so a larger value means a narrower cone: 0.95 is about
// 18 degrees to each side.
bool CG_IsInViewCone(const CgActiveFrameState* cg, const float* point, float cosine) {
  float d[3];
  for (int i = 0; i < 3; i++) d[i] = point[i] - cg->scene.viewOrigin[i];
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A point at the eye has no direction; counting it as inside avoids the division by zero.
  if (len <= 0.0f) return true;
  const float* f = cg->scene.viewAxis[0];
  return (d[0] * f[0] + d[1] * f[1] + d[2] * f[2]) / len >= cosine;
}

float CG_DistanceSquared(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Used for every client that did not make the candidate list. Dropping CG_NAME_DRAWN_BEFORE means
// that a client who comes back must again have a trace bit before his name counts as visible.
void CG_MarkNameHidden(CgNameRecord* r) {
  r->second = static_cast<uint8_t>((r->second | CG_NAME_CANDIDATE_HIDDEN) & ~CG_NAME_DRAWN_BEFORE);
  // Clears bits 3 and 4, then sets bits 5 and 6; bits 0 to 2 and bit 7 are kept.
  r->state = static_cast<uint8_t>((r->state & 0xE7) | 0x60);
}

// Either hidden bit wins over everything else. A name drawn before then passes without a trace
// result; otherwise one of the two trace bits must be set.
bool CG_IsNameVisible(const CgNameRecord* r) {
  if (r->second & CG_NAME_CANDIDATE_HIDDEN) return false;
  if (r->state & CG_NAME_HIDDEN) return false;
  if (r->second & CG_NAME_DRAWN_BEFORE) return true;
  return (r->state & (CG_NAME_TRACE_CLEAR | CG_NAME_TRACE_BLOCKED)) != 0;
}

// The alpha scales the glow as well as the text, or a dark outline would remain after the text had
// faded.
void CG_DrawNameText(const char* text, int maxChars, const FontHandle* font, float x, float y, float scale,
                     const float* color, float alpha) {
  const float c[4] = {color[0], color[1], color[2], color[3] * alpha};
  const float glow[4] = {kGlow[0], kGlow[1], kGlow[2], kGlow[3] * alpha};
  CL_DrawTextWithGlow(text, maxChars, font, x, y, scale, scale, c, CG_NAME_STYLE_GLOW, glow);
}

// The point in the mapping's pixels kept inside the title-safe area, the margins in pixels.
void CG_ClampNameToSafeArea(int localClientNum, const ScreenMapping* m, float left, float right, float top,
                            float bottom, float* point) {
  // The virtual screen is centred vertically in the mapping, so half of the spare height lies
  // above it. The horizontal offset is already part of the mapping.
  const float offsetY = (m->height - SCREEN_VIRTUAL_HEIGHT * m->scaleY) * 0.5f;
  float v[2] = {(point[0] - m->offsetX) * m->inverseScaleX, (point[1] - offsetY) * m->inverseScaleY};
  // The clamp works in virtual units, so the point and the margins are converted going in and the
  // point is converted back after it.
  CG_ClampToSafeArea(localClientNum, left * m->inverseScaleX, right * m->inverseScaleX, top * m->inverseScaleY,
                     bottom * m->inverseScaleY, v);
  point[0] = v[0] * m->scaleX + m->offsetX;
  point[1] = v[1] * m->scaleY + offsetY;
}

// The rank icon left of the name, raised to leave room for the rank's number under it.
void CG_DrawOverheadNameRank(const CgNameScore* row, const FontHandle* font, float left, float y, float h,
                             float rankScale, float alpha) {
  // No icon or an empty table entry means no rank at all, neither icon nor number.
  const char* rank = row->rankIcon ? Rank_GetTableValue(row->rank, row->prestige, CG_NAME_RANK_TEXT_COLUMN) : nullptr;
  if (!rank || !rank[0]) return;
  const bool showNumber = CG_NAME_DIVISION_RANK != 1;
  const float white[4] = {1.0f, 1.0f, 1.0f, alpha};
  const float iconX = left - 2.016f * h;
  // With the number shown and h = 20, the icon's top is 38 above y and its bottom 6 above y, which
  // leaves room for the number at y + 8.
  const float iconY = y - 1.1f * h - (showNumber ? 0.8f : 0.2f) * h;
  CL_DrawStretchedMaterial(iconX, iconY, 1.6f * h, 1.6f * h, 0.0f, 0.0f, 1.0f, 1.0f, white, row->rankIcon);
  if (!showNumber) return;
  const int pixelHeight = static_cast<int>(static_cast<float>(R_GetFontPixelHeight(font)) * rankScale);
  const float w = static_cast<float>(R_TextWidthAtHeight(rank, CG_NAME_RANK_CHARS, font, pixelHeight));
  // Full alpha here, because CG_DrawNameText multiplies by the fade itself; the icon's colour
  // above already contains it.
  const float white1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // iconX + 0.8 h is the middle of the icon, so the number is centred under it and rounded to
  // whole pixels.
  CG_DrawNameText(rank, CG_NAME_RANK_CHARS, font, std::floor(iconX + 0.8f * h - w * 0.5f + 0.5f), std::floor(y + 0.4f * h),
                  rankScale, white1, alpha);
}

// The count of tags a player carries, in a half-clear box over the name; it does not fade.
void CG_DrawOverheadNameTags(const ScreenMapping* m, const CgNameScore* row, float x, float y, float scale) {
  const int count = row->carriedTags;
  if (count <= 0) return;
  const FontHandle* font = UI_GetFontHandle(m, CG_NAME_TAG_FONT);
  if (!font) return;
  // Room for any 32-bit count with its sign and terminator.
  char text[16];
  std::snprintf(text, sizeof(text), "%i", count);
  const float fontScale = R_GetFontScaleFor48(font, scale * 0.75f * m->scaleY * CL_GetScreenScaleY());
  const float t = static_cast<float>(R_GetFontPixelHeight(font)) * fontScale;
  const float box[4] = {1.0f, 1.0f, 1.0f, 0.5f};
  const float side = t * 1.1f * 1.25f;
  // 0.6875 t is half the box's side of 1.375 t, so the box is centred on x and then shifted by two
  // pixels.
  CL_DrawStretchedMaterial(x - 0.6875f * t + 2.0f, y - 2.1875f * t - 2.0f, side, side, 0.0f, 0.0f, 1.0f, 1.0f, box,
                           CG_GetMedia()->whiteMaterial);
  const float w = static_cast<float>(R_TextWidthAtHeight(text, CG_NAME_TAG_CHARS, font, static_cast<int>(t)));
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  CG_DrawNameText(text, CG_NAME_TAG_CHARS, font, x - std::floor(w * 0.5f), y - t, fontScale, white, 1.0f);
}

}  // namespace

// Until this has run the helpers above use their own defaults, which must stay equal to the ones
// given here.
void CG_RegisterOverheadNameDvars() {
  CgOverheadNameDvars& d = s_names.dvars;
  d.enabled = Dvar_RegisterBool(Dvar_HashName("cg_overheadNamesEnabled"), "cg_overheadNamesEnabled", true, 0x1);
  d.ofTeammates =
      Dvar_RegisterBool(Dvar_HashName("cg_overheadNamesOfTeammates"), "cg_overheadNamesOfTeammates", false, 0x1);
  d.ofCrosshairTarget = Dvar_RegisterBool(Dvar_HashName("cg_overheadNameOfCrosshairTarget"),
                                          "cg_overheadNameOfCrosshairTarget", true, 0x1);
}

// Null for an index out of range; callers use that as their bounds check.
CgNameRecord* CG_GetNameRecord(int localClientNum, int clientNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS || clientNum < 0 || clientNum >= CG_NAME_CLIENTS) {
    return nullptr;
  }
  return &s_names.records[localClientNum][clientNum];
}

const CgNameCandidates* CG_GetNameCandidates(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_names.candidates[localClientNum] : nullptr;
}

float CG_OverheadNameScale(float d) {
  if (d <= CG_NAME_NEAR) return 1.0f;
  if (d >= CG_NAME_FAR) return CG_NAME_FAR_SCALE;
  const float s = (d - CG_NAME_NEAR) / (CG_NAME_FAR - CG_NAME_NEAR);
  // A straight blend from 1 at the near distance to the far scale at the far one; halfway it is
  // the mean of the two.
  return s * CG_NAME_FAR_SCALE + (1.0f - s);
}

// Zooming in lengthens the reach and widens the cone. At the default field of view t is 0, giving
// 800 units and 0.95; at 10 degrees or less t is 1, giving 2000 and 0.75; midway it is 1400 and
// 0.85.
void CG_OverheadNameReach(float fov, float* maxDistance, float* coneCosine) {
  const float F = CG_NAME_FOV_DEFAULT;
  const float t = (F - std::clamp(fov, 10.0f, F)) / (F - 10.0f);
  *coneCosine = 0.95f - 0.2f * t;
  *maxDistance = 800.0f + 1200.0f * t;
}

// Decides who may be named this frame and writes it to both the list and the records. Each way out
// marks the clients not listed as hidden, so no record keeps last frame's permission.
void CG_CollectOverheadNameCandidates(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  CgNameCandidates& list = s_names.candidates[localClientNum];
  list.count = 0;
  bool listed[CG_NAME_CLIENTS] = {};
  const auto markOthers = [&] {
    for (int c = 0; c < CG_NAME_CLIENTS; c++) {
      if (!listed[c]) CG_MarkNameHidden(&s_names.records[localClientNum][c]);
    }
  };
  // Without these there is nobody to list, but the records must still be hidden.
  if (!cgs || !cg || !ps || !cgs->nextSnapshot) {
    markOthers();
    return;
  }
  const ClientGameSnapshot* snap = cgs->nextSnapshot;
  const int viewerTeam = CG_ViewerTeam(localClientNum, ps);
  float reach, cone;
  CG_OverheadNameReach(CG_CurrentFov(cg), &reach, &cone);
  // A remote view names nobody.
  const bool showFriendly = !cg->specialView && CG_NamesEnabled() && CG_NamesOfTeammates();
  // The player's own body is a teammate's only while he looks through his own eyes or it is drawn.
  const bool ownListed = !(ps->statusFlags & CG_STATUS_SPECTATING) || cg->ownBodyVisible;
  for (int i = 0; i < snap->numEntities && list.count < CG_NAME_CLIENTS; i++) {
    const EntityState& es = snap->entities[i];
    if (!CG_IsNamedType(es.eType) || (es.eFlags & CG_EFLAG_NO_NAME)) continue;
    // Players are indexed by client number and agents by entity number; the two share the one
    // index range of the records.
    const int client = es.eType == CG_ET_PLAYER ? es.clientNum : es.number;
    if (client < 0 || client >= CG_NAME_CLIENTS) continue;
    const ClientEntity* cent = CG_GetClientEntity(localClientNum, es.number);
    // In a free-for-all no player is a teammate, but the viewer's own agent still counts as one.
    const bool teammate = (es.eType == CG_ET_PLAYER && viewerTeam != CG_TEAM_FREE &&
                           CG_GetClientTeam(localClientNum, client) == viewerTeam) ||
                          CG_IsOwnAgent(localClientNum, es.number);
    bool candidate;
    if (cg->allNamesMode) {
      candidate = true;
    } else if (teammate) {
      candidate = showFriendly && (client != ps->clientNum || ownListed);
    } else if (cg->specialView) {
      candidate = false;
    } else {
      // The cheap tests come first, so the sight check runs only for enemies inside the cone and
      // within reach. Distances are compared squared to save the root.
      candidate = client != ps->clientNum && CG_IsInViewCone(cg, cent->lerpOrigin, cone) &&
                  CG_DistanceSquared(cent->lerpOrigin, ps->origin) < reach * reach &&
                  CG_CanSeePlayer(localClientNum, cent, CG_NAME_SIGHT_MASK);
    }
    if (!candidate) continue;
    CgNameRecord& r = s_names.records[localClientNum][client];
    r.second = static_cast<uint8_t>(r.second & ~CG_NAME_CANDIDATE_HIDDEN);
    // The sight test has just been settled, so the record gets the clear-trace bit that
    // CG_IsNameVisible asks for.
    r.state = static_cast<uint8_t>((r.state & ~CG_NAME_HIDDEN) | CG_NAME_TRACE_CLEAR);
    list.clients[list.count++] = client;
    listed[client] = true;
  }
  markOthers();
}

// Takes the result of a sight trace only while one is pending, so a late or repeated result
// changes nothing. CG_NAME_TRACE_WANTS_CLEAR chooses which of the two trace bits the result sets
// or clears.
void CG_ResolveNameVisibilityTrace(int localClientNum, int clientNum, const TraceResult* trace) {
  CgNameRecord* r = CG_GetNameRecord(localClientNum, clientNum);
  if (!r || !(r->state & CG_NAME_TRACE_PENDING)) return;
  const uint16_t hit = Trace_GetEntityHitId(trace);
  // Hitting the client himself counts as clear, since the trace then reached him.
  const bool clear = trace->fraction >= 1.0f || hit == clientNum;
  if (r->state & CG_NAME_TRACE_WANTS_CLEAR) {
    r->state = static_cast<uint8_t>(clear ? (r->state | CG_NAME_TRACE_CLEAR) : (r->state & ~CG_NAME_TRACE_CLEAR));
  } else {
    r->state = static_cast<uint8_t>(!clear ? (r->state | CG_NAME_TRACE_BLOCKED) : (r->state & ~CG_NAME_TRACE_BLOCKED));
  }
  // Cleared last: this is what makes a second result for the same trace be ignored.
  r->state = static_cast<uint8_t>(r->state & ~CG_NAME_TRACE_PENDING);
}

// Updates the client's sighting times and returns his alpha, so it changes state and should run
// once a frame for each name. Alpha rises with the length of the sighting and falls with the time
// since it ended.
float CG_OverheadNameFadeAlpha(int localClientNum, int clientNum, int team, bool visible) {
  CgNameRecord* r = CG_GetNameRecord(localClientNum, clientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!r || !cg) return 0.0f;
  const int32_t now = cg->time;
  const int32_t blind = CG_GetFlashbangedRemainingTime(localClientNum);
  const int32_t blindFadeIn = Dvar_GetInt(g_cgDvars.overheadNameBlindFadeIn);
  // A spectator team makes everyone count as a teammate here, which selects the teammates' fade
  // times.
  const bool teammate = team == CG_TEAM_SPECTATOR || (team != CG_TEAM_FREE && CG_GetClientTeam(localClientNum, clientNum) == team);
  int32_t fadeIn = CG_NAME_ENEMY_FADE, fadeOut = CG_NAME_ENEMY_FADE;
  // Blindness overrides both other sets of times, for friend and enemy alike.
  if (blind >= 1) {
    fadeIn = blindFadeIn;
    fadeOut = Dvar_GetInt(g_cgDvars.overheadNameBlindFadeOut);
  } else if (teammate) {
    fadeIn = Dvar_GetInt(g_cgDvars.overheadNameFadeIn);
    fadeOut = Dvar_GetInt(g_cgDvars.overheadNameFadeOut);
  }
  // While more blindness remains than its fade-in time, even a name in plain view counts as
  // unseen, so it fades out and comes back only towards the end.
  if (visible && blind < blindFadeIn) {
    // Only the start of a sighting sets firstSeen. Rewriting it each frame would keep the shown
    // time at 0 and the name would never fade in.
    if (!(r->state & CG_NAME_SEEN)) r->firstSeen = now;
    r->state |= CG_NAME_SEEN;
    r->lastSeen = now;
  } else {
    r->state = static_cast<uint8_t>(r->state & ~CG_NAME_SEEN);
  }
  // A fade time of 0 never divides: 0 in shows the name at once, 0 out never shows it.
  const int64_t sinceSeen = static_cast<int64_t>(now) - r->lastSeen;
  float alpha = 0.0f;
  if (sinceSeen < fadeOut) {
    const int64_t shown = static_cast<int64_t>(r->lastSeen) - r->firstSeen;
    // With 250 ms both ways and a first sighting at 1000: at 1100 the alpha is 100 / 250 = 0.4,
    // from 1250 it is 1, and if sight is lost at 1400 it is 0.6 at 1500 and 0 from 1650.
    alpha = shown >= fadeIn ? static_cast<float>(fadeOut - sinceSeen) / static_cast<float>(fadeOut)
                            : static_cast<float>(shown) / static_cast<float>(fadeIn);
  }
  return alpha;
}

// The client number serves as the entity number as well. An index out of range is dropped before
// the entity lookup.
void CG_DrawOverheadNameFaded(int localClientNum, int clientNum, int team, bool visible) {
  if (!CG_GetNameRecord(localClientNum, clientNum)) return;
  const float alpha = CG_OverheadNameFadeAlpha(localClientNum, clientNum, team, visible);
  CG_DrawOverheadNames(localClientNum, CG_GetClientEntity(localClientNum, clientNum), alpha, clientNum, false);
}

// The collection must come first, because both the list and the records' visibility bits below are
// its result for this frame.
void CG_DrawOverheadNamePass(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps) return;
  CG_CollectOverheadNameCandidates(localClientNum);
  const CgNameCandidates& list = s_names.candidates[localClientNum];
  const int viewerTeam = CG_ViewerTeam(localClientNum, ps);
  // 1. The player under the crosshair is named whatever the lists say.
  const CgCrosshairState* crosshair = CG_GetCrosshairState(localClientNum);
  const int target = CG_NameOfCrosshairTarget() && crosshair ? crosshair->targetEntity : CG_CROSSHAIR_NO_TARGET;
  // Passed as visible without asking the record, so the target's name shows even if the collection
  // left him out.
  if (target < CG_NAME_CLIENTS) CG_DrawOverheadNameFaded(localClientNum, target, viewerTeam, true);
  // 2. Friends are named only while the game allows it, outside the killcam.
  // They are not while the player's own body is drawn, nor while his client record hides them.
  const CgClientGameState* state = CG_ClientGameState(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const ClientInfo* own = BG_GetClientInfo(ps->clientNum);
  const bool friendsAllowed = (ps->statusFlags & CG_STATUS_FRIENDLY_NAMES) && !(state && state->killCam) &&
                              !(cg && cg->ownBodyVisible) && !(own && (CG_ClientFlags(own) & CG_CI_NO_FRIENDLY_NAMES));
  const bool allNames = cg && cg->allNamesMode;
  // 3. The candidates; the all-names mode names everyone as an enemy, seen.
  for (int i = 0; i < list.count; i++) {
    const int client = list.clients[i];
    // Already handled above. A second call could draw the name twice and, if his record says
    // hidden, end the sighting the first call had just noted.
    if (client == target) continue;
    const CgNameRecord& r = s_names.records[localClientNum][client];
    // In the all-names mode nobody counts as a teammate, so the ban on friends' names does not
    // apply.
    const bool teammate = !allNames && viewerTeam != CG_TEAM_FREE && CG_GetClientTeam(localClientNum, client) == viewerTeam;
    if (teammate && !friendsAllowed) continue;
    // Passing CG_TEAM_FREE makes the fade treat everyone as an enemy and use those times.
    CG_DrawOverheadNameFaded(localClientNum, client, allNames ? CG_TEAM_FREE : viewerTeam,
                             allNames || CG_IsNameVisible(&r));
  }
}

// Names script movers that stand for a client. They have no record and no fade: a name is drawn at
// full alpha while its point is visible and not at all otherwise.
void CG_DrawScriptedModelNames(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cgs || !cg || !cgs->nextSnapshot) return;
  const ClientGameSnapshot* snap = cgs->nextSnapshot;
  for (int i = 0; i < snap->numEntities; i++) {
    const EntityState& es = snap->entities[i];
    const int client = static_cast<uint8_t>(es.clientNum);
    if (es.eType != CG_ET_SCRIPT_MOVER || (es.eFlags & CG_EFLAG_NO_NAME)) continue;
    // The byte holds the client number plus one, so 0 means no name and 1 to 18 stand for clients
    // 0 to 17; hence the client - 1 below.
    if (client < 1 || client > CG_SCRIPTED_MODEL_CLIENTS) continue;
    const ClientEntity* cent = CG_GetClientEntity(localClientNum, es.number);
    if (!CG_IsOverheadTargetVisible(localClientNum, cent, CG_NAME_SCRIPTED_HEIGHT)) continue;
    CG_DrawOverheadNames(localClientNum, cent, 1.0f, client - 1, true);
  }
}

// Gives name and clan tag as text; both outputs are always terminated strings, and the tag may be
// empty. Only numbers below CG_MAX_CLIENTS can have a clan tag.
void CG_OverheadNameText(int localClientNum, int clientNum, bool scriptedModel, char* name, int nameSize, char* clan,
                         int clanSize) {
  char display[CG_NAME_TEXT_SIZE + 1] = "";
  char tag[CG_NAME_CLAN_SIZE + 8] = "";
  if (clientNum < CG_MAX_CLIENTS) {
    if (!CL_GetPlayerNameAndClanTagDefault(localClientNum, clientNum, display, sizeof(display), tag, sizeof(tag))) {
      // After a failed lookup both texts are emptied, so that a half-filled name or tag is not
      // drawn.
      display[0] = tag[0] = '\0';
    }
  } else if (!CL_GetClientName(localClientNum, clientNum, CL_RELATED_CLIENT_NONE, display, sizeof(display))) {
    display[0] = '\0';
  }
  // A name that is missing or empty still shows as a mark over the head.
  if (!display[0]) I_strncpy(display, "?", sizeof(display));
  if (scriptedModel) {
    // The brackets set a scripted model apart from the player himself. They add two characters,
    // which is why the caller's buffer and the drawing limits are larger than the plain name.
    std::snprintf(name, static_cast<size_t>(nameSize), "<%s>", display);
    clan[0] = '\0';
    return;
  }
  I_strncpy(name, display, nameSize);
  I_strncpy(clan, tag, clanSize);
}

// Draws one entity's name block. clientNum tells whose texts and colour are used, and cent only
// where they go; for a scripted model the two belong to different things.
void CG_DrawOverheadNames(int localClientNum, const ClientEntity* cent, float alpha, int clientNum, bool scriptedModel) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  // A name this faint is skipped before any text is measured or projected.
  if (alpha <= 0.001f || !cent || !cg || !m || !ps) return;
  // 2. Anchor.
  const int type = cent->currentState.eType;
  float anchor[3] = {cent->lerpOrigin[0], cent->lerpOrigin[1], cent->lerpOrigin[2]};
  anchor[2] += CG_IsNamedType(type) ? CG_NAME_HEAD_RISE : CG_NAME_OTHER_RISE;
  if (!scriptedModel && !CG_IsNamedType(type)) return;
  // The entity's own client number wins for a player. Agents and scripted models keep the number
  // passed in.
  if (type == CG_ET_PLAYER && !scriptedModel) clientNum = cent->currentState.clientNum;
  // 3. A teammate's name is kept on screen while the teammates' names are on.
  const int viewerTeam = CG_GetClientTeam(localClientNum, ps->clientNum);
  const bool highlight =
      CG_NamesOfTeammates() && viewerTeam != CG_TEAM_FREE && CG_GetClientTeam(localClientNum, clientNum) == viewerTeam;
  // 4-5. Texts and colours.
  char name[CG_NAME_TEXT_SIZE + 3], clan[CG_NAME_CLAN_SIZE + 8];
  CG_OverheadNameText(localClientNum, clientNum, scriptedModel, name, sizeof(name), clan, sizeof(clan));
  float color[4];
  CG_UpdateNameBackgrounds(localClientNum, clientNum);
  CG_GetSideColor(localClientNum, clientNum, "cg_TeamColor", "cg_ColorBlind", color);
  if (scriptedModel) {
    // Halves the colour but not color[3], so a scripted model's name is darker and no more
    // transparent.
    for (int i = 0; i < 3; i++) color[i] *= 0.5f;
  }
  // 6. Screen position.
  float sx, sy;
  // An anchor that does not project ends the drawing here, even for a teammate: the clamping below
  // works only on names that got this far.
  if (!CG_WorldToScreen(localClientNum, anchor, &sx, &sy)) return;
  // 7-9. Scale and layout.
  const float scale = CG_OverheadNameScale(std::sqrt(CG_DistanceSquared(anchor, cg->scene.viewOrigin)));
  const FontHandle* font = UI_GetFontHandle(m, CG_NAME_FONT);
  if (!font) return;
  // Turns the virtual text sizes into pixels for this view, so split-screen and resolution are
  // covered by one factor.
  const float mapped = m->scaleY * CL_GetScreenScaleY();
  const float nameScale = R_GetFontScaleFor48(font, scale * CG_NAME_SCALE * mapped);
  const float clanScale = R_GetFontScaleFor48(font, scale * 0.5f * mapped);
  const float h = static_cast<float>(R_GetFontPixelHeight(font)) * nameScale;
  const int pixelHeight = static_cast<int>(h);
  // Two more characters than the plain name, for a scripted model's brackets.
  const float wN = static_cast<float>(R_TextWidthAtHeight(name, CG_NAME_TEXT_SIZE + 2, font, pixelHeight));
  const float wC = clan[0] ? static_cast<float>(R_TextWidthAtHeight(clan, CG_NAME_CLAN_SIZE, font,
                                                                    static_cast<int>(R_GetFontPixelHeight(font) * clanScale)))
                           : 0.0f;
  // The block's full width: clan tag, gap and name. The gap is counted even without a tag,
  // matching the offset at which the name is drawn.
  const float W = wC + wN + 4.0f * scale;
  if (highlight) {
    float point[2];
    CG_WorldPosToScreen(localClientNum, m, anchor, &point[0], &point[1]);
    // The left margin is 2.4 h wider than half the block because the rank icon begins about 2 h
    // left of the text; without it the icon could leave the safe area.
    CG_ClampNameToSafeArea(localClientNum, m, W * 0.5f + 2.4f * h, W * 0.5f, 1.1f * h, 0.9f * h, point);
    sx = point[0];
    sy = point[1];
  }
  // Whole pixels keep the text from shimmering as the anchor moves.
  const float x = std::floor(sx + 0.5f), y = std::floor(sy + 0.5f);
  const float left = x - std::floor(W * 0.5f);
  // 10. The texts.
  if (clan[0]) CG_DrawNameText(clan, CG_NAME_CLAN_SIZE, font, left, y, clanScale, color, alpha);
  CG_DrawNameText(name, CG_NAME_TEXT_SIZE + 2, font, left + std::floor(wC + 4.0f * scale), y, nameScale, color, alpha);
  // 11-12. The rank and the carried tags of a player.
  if (type != CG_ET_PLAYER || scriptedModel) return;
  CgNameScore score;
  // No score row means neither rank nor tags; the name itself is already drawn.
  if (!CG_GetOverheadNameScore(localClientNum, clientNum, &score)) return;
  const CgNameScore* row = &score;
  // A spectating viewer gets names without ranks. This uses his real team, not the allies that
  // CG_ViewerTeam puts in its place.
  if (viewerTeam != CG_TEAM_SPECTATOR) {
    CG_DrawOverheadNameRank(row, font, left, y, h, R_GetFontScaleFor48(font, scale * 0.45f * mapped), alpha);
  }
  const CgServerInfo* info = CG_GetServerInfo(localClientNum);
  // Only these two game types show the count of carried tags.
  if (info && (!std::strcmp(info->gameType, "mugger") || !std::strcmp(info->gameType, "grind"))) {
    CG_DrawOverheadNameTags(m, row, x, y, scale);
  }
}
