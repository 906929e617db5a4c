// Configstring changes by index range. Texts come from the client's game state; every index
// this file derives from one (a model, effect, shock or vision slot) lies inside its range by
// the table's bounds, and every text that becomes a fixed-size field is cut to that field.

#include "cgame/cg_configstrings.h"

#include "cgame/hud/cg_compass.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_shellshock.h"
#include "cgame/cg_client_services.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_session_members.h"
#include "cgame/weapons/cg_world_weapons.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "client/cl_parse.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "fx/fx_effect_def.h"
#include "net/net_adr.h"
#include "online/community/leaderboard.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "render/backend/r_model.h"
#include "render/frontend/r_fog.h"
#include "render/resources/r_material.h"
#include "ui/lui/lui_notify.h"
#include "vehicles/veh_client.h"

namespace {

constexpr int CG_CS_MUSIC_LAST = 1194;
constexpr int CG_CS_NORTH_YAW = 1227, CG_CS_MINIMAP_INFO = 1228, CG_CS_MINIMAP_MATERIAL = 1229;
constexpr int CG_FOG_SLOT = 1;
constexpr int CG_FOG_VALUES = 32;  // more numbers than either form has
// Room for the 64 characters that the %64s in CG_ParseVisionSlotConfigstring may write, plus the
// terminator. The two have to change together.
constexpr int CG_VISION_NAME_SIZE = 65;
constexpr int CG_MATERIAL_FLAGS = 7;
constexpr float CG_LN2 = 0.69314718f;

// What one local client's configstrings were last read as. The hosting flag comes from
// CG_SetHostingClient instead and keeps server settings from being written over the local dvars.
// The two vision5 fields remember the last request for slot 5, so that a repeat is not passed on.
struct CgConfigstringGlobals {
  CgServerInfo serverInfo;
  CgFogState fog;
  int32_t gameState;
  bool hosting;
  const EffectDef* effects[CG_EFFECT_COUNT];
  float renderVector[3];
  bool renderVectorSet;
  float vision5Target;
  int32_t vision5Ms;
};
CgConfigstringGlobals s_cs[CG_MAX_LOCAL_CLIENTS];

// Null for a client number out of range. The public functions test this, and helpers such as
// SetServerDvar rely on their callers having done so.
CgConfigstringGlobals* State(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_cs[localClient] : nullptr;
}

int32_t ClientTime(int localClient) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  return cg ? cg->time : 0;
}

const char* Text(int localClient, int index) { return CL_GetConfigstring(localClient, index); }

// The client keeps the names it received; a setting the server names that this client never
// registered stays unknown (the table has room for only so many).
void SetServerDvar(int localClient, const char* name, const char* value, bool notify) {
  if (!name[0]) return;
  Dvar* dvar = Dvar_FindByName(name);
  if (!dvar) return;
  const CgConfigstringGlobals* st = State(localClient);
  if (!st->hosting) Dvar_SetFromStringWithSource(dvar, value, DVAR_SOURCE_SERVERCMD);
  // The menus are told even when a hosting client's value was left untouched above, but only about
  // dvars flagged as watched.
  if (notify && (dvar->flags & DVAR_UI_WATCHED)) LUI_SendDvarUpdateEvent(CL_GetLocalClientControllerIndex(localClient), dvar);
}

// Reads up to max numbers from the text after skip tokens; the count read.
int ReadNumbers(const char* text, float* out, int max) {
  int n = 0;
  const char* p = text;
  while (n < max) {
    char* end = nullptr;
    const float v = strtof(p, &end);
    // strtof leaves end at p when no number starts there, so both the end of the text and a word
    // stop the loop: "1 2 x 3" gives two numbers.
    if (end == p) break;
    // A NaN or infinity is stored as 0 but still counted, so that the values after it keep their
    // positions.
    out[n++] = std::isfinite(v) ? v : 0.0f;
    p = end;
  }
  return n;
}

// Packs as alpha, red, green, blue from the top byte down, with alpha always 255. The colour 1,
// 0.5, 0 rounds to 255, 128, 0 and becomes 0xFFFF8000. Clamping comes before the cast because
// converting an out-of-range float to an unsigned integer is undefined.
uint32_t PackColour(const float* rgb) {
  uint32_t packed = 0xFFu << 24;
  for (int i = 0; i < 3; i++) {
    float v = std::floor(rgb[i] * 255.0f + 0.5f);
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    packed |= static_cast<uint32_t>(v) << (8 * (2 - i));
  }
  return packed;
}

void Normalise(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is left as it is, since dividing by its length would fill it with NaN.
  if (length > 0.0f) {
    for (int i = 0; i < 3; i++) v[i] /= length;
  }
}

// The classic record: start, halfway, colour, intensity, opacity, transition, sun flag, the sun
// block when the flag is 1, then five further values. The transition in ms, or -1 when the text
// names only the fade-out.
int32_t ReadClassicFog(const float* v, int n, GfxFog* fog) {
  // Too few values leave the record untouched; CG_ParseFogConfigstring turns the -1 into a
  // transition of 0.
  if (n < 9) return -1;
  fog->startdist = v[0];
  // Exponential fog falls to half where density times distance equals ln 2, so a halfway distance
  // of 1000 gives about 0.000693. A distance of 0 or less gives no density instead of a division
  // by zero.
  fog->density = v[1] > 0.0f ? CG_LN2 / v[1] : 0.0f;
  fog->color = PackColour(&v[2]);
  fog->HDRColorIntensity = v[5];
  fog->maxopacity = v[6];
  const int32_t transition = static_cast<int32_t>(v[7]);
  fog->sunfogenabled = v[8] == 1.0f;
  // k is where the five further values begin: 9 without the sun block, 19 with it. A full text
  // therefore has 14 or 24 numbers, both within CG_FOG_VALUES.
  int k = 9;
  if (fog->sunfogenabled) {
    if (n < k + 10) return transition;
    fog->sunFogColor = PackColour(&v[k]);
    fog->HDRSunColorIntensity = v[k + 3];
    memcpy(fog->sunDir, &v[k + 4], sizeof(fog->sunDir));
    fog->sunbeginfadeangle = v[k + 7];
    fog->sunendfadeangle = v[k + 8];
    fog->normalfogscale = v[k + 9];
    k += 10;
  } else {
    // Without a sun block the sun takes the fog's own colour and intensity and points straight up,
    // so nothing of an earlier sun remains in the copied record.
    fog->sunFogColor = fog->color;
    fog->HDRSunColorIntensity = fog->HDRColorIntensity;
    fog->sunDir[0] = fog->sunDir[1] = 0.0f;
    fog->sunDir[2] = 1.0f;
  }
  if (n >= k + 5) {
    fog->skyFogIntensity = v[k];
    fog->skyFogMinAngle = v[k + 1];
    fog->skyFogMaxAngle = v[k + 2];
    fog->heightFogBaseHeight = v[k + 3];
    fog->heightFogDensity = v[k + 4];
  }
  // Both readers fill a copy of the same render record, so each sets this flag to say which of the
  // two forms is in force.
  fog->atmosFogEnabled = 0;
  return transition;
}

// The atmospheric record: two values, the transition, two colours, thirteen values (the 11th to
// 13th a direction) and two values.
int32_t ReadAtmosphericFog(const float* v, int n, GfxFog* fog) {
  // Beyond the first three numbers each group is taken whole or not at all, at 9, 22 and 24
  // values. A group that is missing keeps what the record held before.
  if (n < 3) return 0;
  fog->atmosFogHazeStrength = v[0];
  fog->atmosFogHazeSpread = v[1];
  const int32_t transition = static_cast<int32_t>(v[2]);
  if (n >= 9) {
    fog->atmosColor[0] = PackColour(&v[3]);
    fog->atmosColor[1] = PackColour(&v[6]);
  }
  if (n >= 22) {
    const float* w = &v[9];
    fog->atmosFogInScatterStrength = w[0];
    fog->atmosFogExtinctionStrength = w[1];
    fog->atmosFogStartDistance = w[2];
    fog->atmosFogDistanceScale = w[3];
    fog->atmosFogSkyDistance = w[4];
    fog->atmosFogSkyFalloffStartAngle = w[5];
    fog->atmosFogSkyFalloffAngleRange = w[6];
    fog->atmosFogHeightFogBaseHeight = w[7];
    fog->atmosDensity = w[8];
    fog->atmosHeightFogDensity = w[9];
    memcpy(fog->atmosFogSunDirection, &w[10], sizeof(fog->atmosFogSunDirection));
    // Unlike the classic sun direction, which is copied as sent, this one is brought to unit
    // length unless it is zero.
    Normalise(fog->atmosFogSunDirection);
  }
  if (n >= 24) {
    fog->skyFogIntensity = v[22];
    fog->heightFogDensity = v[23];
  }
  fog->atmosFogEnabled = 1;
  return transition;
}

void LoadLeaderboards(int localClient) {
  // The table is built from all three texts together, so a change to one of them loads the whole
  // again.
  LB_LoadPrecacheTable(CL_GetLocalClientControllerIndex(localClient), Text(localClient, CG_CS_LEADERBOARDS),
                       Text(localClient, CG_CS_LEADERBOARDS + 1), Text(localClient, CG_CS_LEADERBOARDS + 2));
}

// Icon texts pass evenEmpty and are registered even when blank, while the general material texts
// skip blanks. A name that is too long is dropped, not cut, because a cut name would be a
// different name.
void RegisterMaterial(const char* name, bool evenEmpty) {
  if (!evenEmpty && !name[0]) return;
  if (strlen(name) > static_cast<size_t>(CG_MATERIAL_NAME_MAX)) return;
  R_RegisterMaterial(name, CG_MATERIAL_FLAGS);
}

}  // namespace

// The compass owns the frame these configstrings give.
void CG_ParseNorthYaw(int localClient) { CG_ParseCompassNorth(localClient); }
void CG_ParseMinimapMaterial(int localClient) { CG_ParseCompassOverlayMaterial(localClient); }
void CG_ParseMinimapInfo(int localClient) { CG_ParseCompassMap(localClient); }

const CgServerInfo* CG_GetServerInfo(int localClient) { return State(localClient) ? &State(localClient)->serverInfo : nullptr; }
const CgFogState* CG_GetFogState(int localClient) { return State(localClient) ? &State(localClient)->fog : nullptr; }
int32_t CG_GetGameStateValue(int localClient) { return State(localClient) ? State(localClient)->gameState : 0; }

const EffectDef* CG_GetEffectDef(int localClient, int index) {
  const CgConfigstringGlobals* st = State(localClient);
  return st && index >= 0 && index < CG_EFFECT_COUNT ? st->effects[index] : nullptr;
}

void CG_SetHostingClient(int localClient, bool hosting) {
  if (CgConfigstringGlobals* st = State(localClient)) st->hosting = hosting;
}

bool CG_IsHostingClient(int localClient) { return State(localClient) && State(localClient)->hosting; }

// The hosting flag is cleared with the rest, so CG_SetHostingClient has to be called after this,
// not before.
void CG_ResetConfigstringState(int localClient) {
  if (CgConfigstringGlobals* st = State(localClient)) *st = {};
}

void CG_ApplyServerDvars(int localClient) {
  if (!State(localClient)) return;
  for (int k = 0; k < CG_SERVER_DVAR_PAIRS; k++) {
    const char* name = Text(localClient, CG_CS_SERVER_DVAR_NAMES + k);
    // The names are packed from the first pair on, so the first empty one ends the list. This bulk
    // pass sends no menu events; CG_ApplyServerDvar, which handles a single change, does.
    if (!name[0]) break;
    SetServerDvar(localClient, name, Text(localClient, CG_CS_SERVER_DVAR_VALUES + k), false);
  }
}

void CG_ApplyServerDvar(int localClient, int pair) {
  if (!State(localClient) || pair < 0 || pair >= CG_SERVER_DVAR_PAIRS) return;
  SetServerDvar(localClient, Text(localClient, CG_CS_SERVER_DVAR_NAMES + pair),
                Text(localClient, CG_CS_SERVER_DVAR_VALUES + pair), true);
}

// Copies the server info into the client's record first, because the dvars and the session slots
// below are both set from that record.
void CG_ReadServerInfo(int localClient) {
  CgConfigstringGlobals* st = State(localClient);
  if (!st) return;
  const char* info = Text(localClient, CG_CS_SERVER_INFO);
  CgServerInfo* si = &st->serverInfo;
  I_strncpy(si->hostName, Info_ValueForKey(info, Dvar_HashName("serverHostName")), sizeof(si->hostName));
  // A missing key or a text that is not a number reads as 0, which leaves the flag off.
  si->flagA = atoi(Info_ValueForKey(info, Dvar_HashName("serverInfoFlagA"))) > 0;
  si->flagB = atoi(Info_ValueForKey(info, Dvar_HashName("serverInfoFlagB"))) > 0;
  I_strncpy(si->gameType, Info_ValueForKey(info, Dvar_HashName("g_gametype")), sizeof(si->gameType));
  if (!st->hosting) {
    if (Dvar* d = Dvar_FindByName("g_gametype")) Dvar_SetFromStringWithSource(d, si->gameType, DVAR_SOURCE_SERVERCMD);
    if (Dvar* d = Dvar_FindByName("serverInfoFlagA")) Dvar_SetFromStringWithSource(d, si->flagA ? "1" : "0", DVAR_SOURCE_SERVERCMD);
    if (Dvar* d = Dvar_FindByName("serverInfoFlagB")) Dvar_SetFromStringWithSource(d, si->flagB ? "1" : "0", DVAR_SOURCE_SERVERCMD);
  }
  si->maxClients = atoi(Info_ValueForKey(info, Dvar_HashName("serverMaxClients")));
  const char* map = Info_ValueForKey(info, Dvar_HashName("mapname"));
  if (map[0]) {
    I_snprintf(si->mapPath, sizeof(si->mapPath), "maps/mp/%s.d3dbsp", map);
  } else {
    si->mapPath[0] = 0;
  }
  si->privateClients = atoi(Info_ValueForKey(info, Dvar_HashName("serverPrivateClients")));
  // A joining client's session advertises the server's slots.
  if (st->hosting || !Live_IsOnlineGame()) return;
  SessionData* session = Session_GetGameSession();
  // With 18 clients of which 4 are private, 14 slots are public. More private slots than clients
  // gives a negative count, and the session is left alone.
  const int privateSlots = si->privateClients, publicSlots = si->maxClients - si->privateClients;
  if (!session || publicSlots < 0 || privateSlots < 0) return;
  const uint32_t flags = Session_GetFlags(session);
  // The session is modified only when its settings differ, so server info that changes something
  // else causes no session update.
  if (Session_SettingsDiffer(session, publicSlots, privateSlots, flags)) {
    Session_Modify(CL_GetLocalClientControllerIndex(localClient), session, publicSlots, privateSlots, flags);
  }
}

// Works out the times of a fade-in that follows the old state, without touching the stored one.
// The end is always the full transition from now; only the start moves, which decides how much of
// the fade-in already counts as done.
CgFogState CG_NextFogTransition(const CgFogState& old, int32_t time, int32_t transitionMs) {
  CgFogState next = old;
  next.active = true;
  const int32_t end = time + transitionMs;
  const int32_t span = old.endTime - old.startTime;
  // An inactive fog whose end time lies ahead is still fading out; past that time there is nothing
  // to turn back from.
  const bool fading = !old.active && time < old.endTime;
  const float f = span != 0 ? static_cast<float>(time - old.startTime) / static_cast<float>(span) : 0.0f;
  // A fade-out part way through turns back from where it stands; one that has not begun (or
  // has no length) starts the fade in afresh.
  if (fading && f > 0.0f && f < 1.0f) {
    // Solves for the start at which the fade-in is already 1 - f complete. A fade-out from 1000 to
    // 2000 met at 1250 has f = 0.25; with a transition of 1000 the end is 2250 and the start
    // -1750, so (1250 + 1750) / (2250 + 1750) = 0.75 of the fog is there, as it was before.
    next.startTime = static_cast<int32_t>(std::floor((static_cast<float>(end) * (1.0f - f) - static_cast<float>(time)) / -f + 0.5f));
  } else {
    next.startTime = time;
  }
  next.endTime = end;
  return next;
}

// Takes three forms: "atmosfog" with its numbers, a classic list, or a single number that fades
// the fog out. The fade times are kept in the client's fog state and, for the two full forms, also
// written to the render record.
void CG_ParseFogConfigstring(int localClient) {
  CgConfigstringGlobals* st = State(localClient);
  if (!st) return;
  const char* text = Text(localClient, CG_CS_FOG);
  const int32_t time = ClientTime(localClient);
  while (*text == ' ') text++;
  // The character after the word is checked too, so that a longer word beginning the same way is
  // not taken for this form.
  const bool atmospheric = strncmp(text, "atmosfog", 8) == 0 && (text[8] == ' ' || text[8] == 0);
  float v[CG_FOG_VALUES];
  const int n = ReadNumbers(atmospheric ? text + 8 : text, v, CG_FOG_VALUES);
  if (n == 0 && !atmospheric) return;  // nothing the fog can take
  // The lone number is the fade-out time in ms. The render record is not touched here, so it keeps
  // its colours and distances.
  if (!atmospheric && n == 1) {
    const int32_t ms = static_cast<int32_t>(v[0]);
    st->fog.active = false;
    st->fog.startTime = time;
    st->fog.endTime = time + (ms > 0 ? ms : 0);
    return;
  }
  GfxFog* slot = R_GetClientFogRecord(localClient, CG_FOG_SLOT);
  // Starts from the current record, so values that a short text leaves out stay as they were. The
  // slot is written back only after the fade times are in place.
  GfxFog fog = slot ? *slot : GfxFog{};
  int32_t transition = atmospheric ? ReadAtmosphericFog(v, n, &fog) : ReadClassicFog(v, n, &fog);
  if (transition < 0) transition = 0;
  const bool wasActive = st->fog.active;
  // Only fog that was off or fading out goes through CG_NextFogTransition. Fog already on simply
  // restarts its transition from the current time.
  if (!wasActive) {
    st->fog = CG_NextFogTransition(st->fog, time, transition);
  } else {
    st->fog.startTime = time;
    st->fog.endTime = time + transition;
  }
  fog.startTime = st->fog.startTime;
  fog.endTime = st->fog.endTime;
  if (slot) *slot = fog;
}

void CG_ParseRenderVectorConfigstring(int localClient) {
  CgConfigstringGlobals* st = State(localClient);
  if (!st) return;
  const char* text = Text(localClient, CG_CS_RENDER_VECTOR);
  // An empty text means no vector is set, and the stored one becomes zero. Numbers missing from a
  // shorter text are zero as well: "0.5 1" gives 0.5, 1, 0.
  st->renderVectorSet = text[0] != 0;
  float v[3] = {};
  if (st->renderVectorSet) ReadNumbers(text, v, 3);
  memcpy(st->renderVector, v, sizeof(v));
}

// Finds how far into the ramp, in its own unscaled ms, a given server time lies. Server time
// advances by the current scale, so t = from * e + k * e * e / 2, which is solved for e. For a
// ramp from 1 to 3 over 1000 ms and t = 750, k is 0.002, the root is 2 and e = (2 - 1) / 0.002 =
// 500.
int32_t CG_TimeScaleRampElapsed(int32_t start, int32_t duration, float from, float to, int32_t time) {
  if (duration <= 0 || time <= start) return 0;
  const float d = static_cast<float>(duration);
  const float t = static_cast<float>(time - start);
  const float k = (to - from) / d;
  float e;
  if (k == 0.0f) {
    // A constant scale: server time runs at that scale; none passes at 0 or below.
    e = from > 0.0f ? t / from : 0.0f;
  } else if (from * d + 0.5f * k * d * d < t) {
    // The whole ramp spans duration times the mean scale in server time, 2000 ms for 1 to 3 over
    // 1000. Anything later has finished it.
    e = d;
  } else {
    // A negative radicand (a scale that fell below 0) gives NaN, which the clamp takes to 0.
    e = (std::sqrt(from * from + 2.0f * k * t) - from) / k;
  }
  // The test is negated because NaN fails every comparison: written as e < 0.0f it would let NaN
  // through to the integer cast.
  if (!(e >= 0.0f)) e = 0.0f;
  if (e > d) e = d;
  return static_cast<int32_t>(e);
}

void CG_ParseTimeScaleRamp(int localClient) {
  if (!State(localClient)) return;
  int start = 0, duration = 0;
  float from = 1.0f, to = 1.0f;
  // All four values are required; a shorter or empty text leaves the current time scale alone.
  if (sscanf(Text(localClient, CG_CS_TIME_SCALE_RAMP), "%i %i %g %g", &start, &duration, &from, &to) != 4) return;
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  // A ramp without length is passed on with a remaining time of 0, which also keeps the division
  // below from a zero duration.
  if (duration <= 0) {
    Com_SetTimeScaleRamp(from, to, 0);
    return;
  }
  const int32_t e = CG_TimeScaleRampElapsed(start, duration, from, to, ClientTime(localClient));
  const float reached = e / static_cast<float>(duration);
  // Hands over the rest of the ramp from the point already reached. Half way through 1 to 3 over
  // 1000 ms, that is a ramp from 2 to 3 over 500 ms, so a client that reads the text late still
  // ends with the server.
  Com_SetTimeScaleRamp((1.0f - reached) * from + reached * to, to, duration - e);
}

void CG_ParseVisionSlotConfigstring(int localClient, int slot) {
  CgConfigstringGlobals* st = State(localClient);
  if (!st || slot < 0 || slot >= CG_VISION_SLOTS) return;
  char name[CG_VISION_NAME_SIZE] = {};
  int ms = 0;
  // The width limit keeps a long name inside the buffer. A text without a time leaves ms at 0, and
  // an empty text reads nothing.
  const int read = sscanf(Text(localClient, CG_CS_VISION_SLOTS + slot), "%64s %i", name, &ms);
  if (read < 1) name[0] = 0;
  if (ms < 0) ms = 0;
  // Slot 5 also drives a target of 1 or 0, by whether it has a name. The target is sent only when
  // it or its time changed, so after a reset an empty slot 5 with no time sends nothing.
  if (slot == 5) {
    const float target = name[0] ? 1.0f : 0.0f;
    if (target != st->vision5Target || ms != st->vision5Ms) {
      st->vision5Target = target;
      st->vision5Ms = ms;
      CG_SetVisionSlot5Target(localClient, target, ms);
    }
  }
  // An empty text for slot 0 goes to the fade-out call and returns before CG_SetVisionSlot. Other
  // slots pass their empty name on. A named slot 0 first clears the fade.
  if (slot == 0) {
    if (!name[0]) {
      CG_FadeOutVisionSlot0(localClient, ms);
      return;
    }
    CG_ClearVisionSlot0Fade(localClient);
  }
  CG_SetVisionSlot(localClient, slot, name, ms);
}

void CG_LoadShellShock(int localClient, int shock) {
  if (shock < 0 || shock >= CG_SHELL_SHOCK_COUNT) return;
  const char* name = Text(localClient, CG_CS_SHELL_SHOCKS + shock);
  // The file has to load before the parameters of this index are set from the settings. An empty
  // name or a failed load keeps the previous parameters.
  if (!name[0] || !BG_LoadShellshockFile(name)) return;
  BG_SetShellshockParmsFromSettings(BG_GetShellshockParms(shock));
}

void CG_RegisterConfigstringEffects(int localClient) {
  CgConfigstringGlobals* st = State(localClient);
  if (!st) return;
  // Slot 0 is left as it was. In the others an empty text clears the slot, so no effect of an
  // earlier list stays behind.
  for (int i = 1; i < CG_EFFECT_COUNT; i++) {
    const char* name = Text(localClient, CG_CS_EFFECTS + i);
    st->effects[i] = name[0] ? FX_FindEffectDef(name) : nullptr;
  }
}

// Applies in one pass many of the texts that CG_HandleConfigstringChange takes singly. Fog,
// effects, server info and server dvars are not among them and have functions of their own.
void CG_ApplyConfigstringMedia(int localClient) {
  if (!State(localClient)) return;
  CL_ParseConfigstringVector(localClient);
  CG_SetTeamScore(localClient, 1, atoi(Text(localClient, CG_CS_TEAM_SCORE_1)));
  CG_SetTeamScore(localClient, 2, atoi(Text(localClient, CG_CS_TEAM_SCORE_2)));
  for (int i = 0; i < CG_ICON_COUNT; i++) {
    RegisterMaterial(Text(localClient, CG_CS_HEAD_ICONS + i), true);
    RegisterMaterial(Text(localClient, CG_CS_MINIMAP_ICONS + i), true);
  }
  for (int i = CG_CS_MATERIALS_FIRST + 1; i <= CG_CS_MATERIALS_LAST; i++) RegisterMaterial(Text(localClient, i), false);
  State(localClient)->gameState = atoi(Text(localClient, CG_CS_GAME_STATE));
  for (int slot = 0; slot < CG_VISION_SLOTS; slot++) CG_ParseVisionSlotConfigstring(localClient, slot);
  LoadLeaderboards(localClient);
  CG_ParseTimeScaleRamp(localClient);
}

// Dispatches one changed index, given as the command's first argument. The text is read from the
// client's table, not from the command, so the table must already hold the new one. The first
// matching range wins, so a new range must not overlap an earlier one.
void CG_HandleConfigstringChange(int localClient) {
  CgConfigstringGlobals* st = State(localClient);
  if (!st) return;
  const int i = atoi(Cmd_GetArg(1));
  if (i < 0 || i >= CL_MAX_CONFIGSTRINGS) return;
  const char* t = Text(localClient, i);
  if (i >= CG_CS_MUSIC_FIRST && i <= CG_CS_MUSIC_LAST) {
    CG_ApplyMusicConfigstring(localClient, i);
  } else if (i == CG_CS_SERVER_INFO) {
    CG_ReadServerInfo(localClient);
  } else if (i >= CG_CS_SERVER_DVAR_NAMES && i < CG_CS_SERVER_DVAR_VALUES + CG_SERVER_DVAR_PAIRS) {
    // Names and values share this branch: the fourth name and the fourth value both give pair 3,
    // and the whole pair is applied again.
    CG_ApplyServerDvar(localClient, i < CG_CS_SERVER_DVAR_VALUES ? i - CG_CS_SERVER_DVAR_NAMES : i - CG_CS_SERVER_DVAR_VALUES);
  } else if (i >= CG_CS_CLIENT_SLOTS && i < CG_CS_CLIENT_SLOTS + CG_CLIENT_SLOT_COUNT) {
    // A change to one client slot syncs the whole member list, so the index itself is not passed
    // on.
    CG_SyncSessionMembers(localClient);
  } else if (i == CG_CS_TEAM_SCORE_1 || i == CG_CS_TEAM_SCORE_2) {
    CG_SetTeamScore(localClient, i == CG_CS_TEAM_SCORE_1 ? 1 : 2, atoi(t));
  } else if (i == CG_CS_GAME_STATE) {
    st->gameState = atoi(t);
  } else if (i == CG_CS_MAP_VALUES) {
    CL_ParseConfigstringVector(localClient);
  } else if (i == CG_CS_SESSION_ID) {
    // The server writes the id low word first; an empty text is no id.
    Session_SetMatchId(Session_GetGameSession(), Com_HexStringToInt64LowFirst(t));
  } else if (i == CG_CS_FOG) {
    CG_ParseFogConfigstring(localClient);
  } else if (i == CG_CS_RENDER_VECTOR) {
    CG_ParseRenderVectorConfigstring(localClient);
  } else if (i >= CG_CS_LEVEL_MODELS && i < CG_CS_LEVEL_MODELS + CG_LEVEL_MODEL_COUNT) {
    // An empty text clears the model at this index.
    CG_SetLevelModel(i - CG_CS_LEVEL_MODELS, t[0] ? R_RegisterModel(t) : nullptr);
  } else if (i >= CG_CS_VEHICLES && i < CG_CS_VEHICLES + CG_VEHICLE_COUNT) {
    VEH_ClientSetDef(t, i - CG_CS_VEHICLES);
  } else if (i >= CG_CS_EFFECTS && i < CG_CS_EFFECTS + CG_EFFECT_COUNT) {
    st->effects[i - CG_CS_EFFECTS] = t[0] ? FX_FindEffectDef(t) : nullptr;
  } else if (i >= CG_CS_SHELL_SHOCKS && i < CG_CS_SHELL_SHOCKS + CG_SHELL_SHOCK_COUNT) {
    CG_LoadShellShock(localClient, i - CG_CS_SHELL_SHOCKS);
  } else if ((i >= CG_CS_HEAD_ICONS && i < CG_CS_HEAD_ICONS + CG_ICON_COUNT) ||
             (i >= CG_CS_MINIMAP_ICONS && i < CG_CS_MINIMAP_ICONS + CG_ICON_COUNT)) {
    RegisterMaterial(t, true);
  } else if (i >= CG_CS_MATERIALS_FIRST && i <= CG_CS_MATERIALS_LAST) {
    RegisterMaterial(t, false);
  } else if (i == CG_CS_NORTH_YAW) {
    CG_ParseNorthYaw(localClient);
  } else if (i == CG_CS_MINIMAP_INFO) {
    CG_ParseMinimapInfo(localClient);
  } else if (i == CG_CS_MINIMAP_MATERIAL) {
    CG_ParseMinimapMaterial(localClient);
  } else if (i >= CG_CS_VISION_SLOTS && i < CG_CS_VISION_SLOTS + CG_VISION_SLOTS) {
    CG_ParseVisionSlotConfigstring(localClient, i - CG_CS_VISION_SLOTS);
  } else if (i >= CG_CS_LEADERBOARDS && i < CG_CS_LEADERBOARDS + CG_LEADERBOARD_TEXTS) {
    LoadLeaderboards(localClient);
  } else if (i == CG_CS_TIME_SCALE_RAMP) {
    CG_ParseTimeScaleRamp(localClient);
  } else if (i >= CG_CS_WEAPONS && i < CG_CS_WEAPONS + CG_CS_WEAPON_COUNT) {
    CG_CheckWeaponIndex(localClient, i - CG_CS_WEAPONS);
  } else if (i >= CG_CS_CUSTOM_WEAPONS && i < CG_CS_CUSTOM_WEAPONS + CG_CS_CUSTOM_WEAPON_COUNT) {
    // A custom weapon of the level before this game state names that level's combinations:
    // checked against this level's table it would drop the connection.
    const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
    if (cg && CL_ServerCommandInGameState(localClient, cg->lastServerCommandRun)) {
      CG_CheckCustomWeaponIndex(localClient, i - CG_CS_CUSTOM_WEAPONS);
    }
  }
}
