// Precaching while the level starts (names into the configstring ranges the clients read),
// the level's single configstrings (time-scale ramp, minimap, leaderboards), omnvars, the
// level and online times and flags, and the analytics event builder.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/com_frame.h"
#include "core/text/q_string.h"
#include "game/g_configstring.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_omnvar.h"
#include "game/g_records.h"
#include "game/g_spawn.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_level_builtins.h"
#include "net/omnvar.h"
#include "online/community/analytics.h"
#include "online/community/leaderboard.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "playerdata/live_storage.h"
#include "render/resources/r_font.h"
#include "script/scr_vm.h"
#include "server/sv_configstring.h"

namespace {

constexpr int GSC_CS_TIMESCALE_RAMP = 10;
constexpr int GSC_CS_MINIMAP_AREA = 1228;
constexpr int GSC_CS_MINIMAP_STRING = 1229;
// The two indices after this one are also taken, by the second and third arguments of
// GScr_SetLeaderboardSet.
constexpr int GSC_CS_LEADERBOARDS = 4942;
constexpr float GSC_DEG_TO_RAD = 0.017453292f;

struct LevelBuiltinGlobals {
  GScrMinimapArea minimap;
};
// Server-side copy of the minimap area. It is written by GScr_SetMinimapArea and by
// G_RestoreMinimapArea.
LevelBuiltinGlobals s_levelBuiltins;

// Precaching is for the level's start; later it is refused.
bool GScr_CheckInitialising() {
  // A false result means the error has been raised, and the caller must stop before it registers
  // anything.
  if (G_GetLevel()->initializing) return true;
  Scr_Error();
  return false;
}

// Null becomes an empty string, so callers can test name[0] or pass the text on without a null
// check.
const char* GScr_StringArg(uint32_t index) {
  const char* text = Scr_GetString(index);
  return text ? text : "";
}

// The omnvar named by argument 0 and its global value; false (after the script error) for an
// unknown name or a per-client omnvar, which has no global value.
bool GScr_GlobalOmnvarArg(int* index, const OmnvarDef** def, OmnvarSlot** slot) {
  *index = Omnvar_FindIndexByName(GScr_StringArg(0));
  *def = Omnvar_GetDef(*index);
  *slot = *def && !((*def)->flags & OMNVAR_FLAG_PER_CLIENT) ? Omnvar_GetServerValuePtr(*index, -1, nullptr) : nullptr;
  // An unknown name, a per-client omnvar and a failed value lookup all end as a null slot, so this
  // one test covers them. The outputs may be used only after true.
  if (*slot) return true;
  Scr_Error();
  return false;
}

}  // namespace

// Precaching.
void GScr_PrecacheWeapon() {
  const char* name = GScr_StringArg(0);
  if (!GScr_CheckInitialising()) return;
  // Index 0 means that no weapon was found, which is an error here; GScr_RegisterWeapon makes the
  // same lookup but ignores the result.
  if (!BG_GetWeaponIndex(G_GetWeaponForName(name))) Scr_Error();
}

void GScr_RegisterWeapon() {
  const char* name = GScr_StringArg(0);
  if (GScr_CheckInitialising()) G_GetWeaponForName(name);
}

void GScr_PrecacheMaterial() {
  const char* name = GScr_StringArg(0);
  if (!GScr_CheckInitialising()) return;
  if (!name[0]) {
    Scr_Error();
    return;
  }
  G_MaterialIndex(name);
}

void GScr_PrecacheHeadIcon() {
  const char* name = GScr_StringArg(0);
  // An empty name is skipped quietly, whereas GScr_PrecacheMaterial raises the script error for
  // it.
  if (GScr_CheckInitialising() && name[0]) G_HeadIconIndex(name);
}

void GScr_PrecacheString() {
  const char* text = Scr_GetIString(0);
  // This text does not come through GScr_StringArg, so it needs its own null test.
  if (GScr_CheckInitialising() && text && text[0]) G_LocalizedStringIndex(text);
}

void GScr_PrecacheMenu() {
  const char* name = GScr_StringArg(0);
  if (GScr_CheckInitialising()) G_MenuIndex(name);
}

void GScr_PrecacheRumble() {
  const char* name = GScr_StringArg(0);
  if (GScr_CheckInitialising()) G_RumbleIndex(name);
}

void GScr_PrecacheNameSlot() {
  const char* name = GScr_StringArg(0);
  if (GScr_CheckInitialising()) G_EntityStateNameIndex(name);
}

void GScr_PrecacheFontText() {
  const char* key = GScr_StringArg(0);
  const char* fontName = GScr_StringArg(1);
  const int32_t size = Scr_GetInt(2);
  const int32_t style = Scr_GetInt(3);
  if (!GScr_CheckInitialising()) return;
  // The key is translated first because the glyphs to load depend on the final text. A key without
  // a translation is refused before any font is registered.
  const char* text = Loc_Translate(key);
  if (!text) {
    Scr_Error();
    return;
  }
  R_PreloadFontGlyphs(R_RegisterFont(fontName, size), text, style);
}

void GScr_SetLeaderboards() {
  const char* text = GScr_StringArg(0);
  if (GScr_CheckInitialising()) SV_SetConfigstring(GSC_CS_LEADERBOARDS, text);
}

void GScr_SetLeaderboardSet() {
  if (!GScr_CheckInitialising()) return;
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  const char* name = GScr_StringArg(0);
  const char* b = GScr_StringArg(1);
  const char* c = GScr_StringArg(2);
  const int32_t id = LB_GetIdByName(name);
  char number[16];
  // A known leaderboard is stored as its number in decimal text, for example "12" for id 12; a
  // name without a positive id is stored as it stands.
  if (id >= 1) {
    std::snprintf(number, sizeof(number), "%d", id);
    SV_SetConfigstring(GSC_CS_LEADERBOARDS, number);
  } else {
    SV_SetConfigstring(GSC_CS_LEADERBOARDS, name);
  }
  // An empty second or third argument leaves the configstring from an earlier call unchanged
  // instead of blanking it.
  if (b[0]) SV_SetConfigstring(GSC_CS_LEADERBOARDS + 1, b);
  if (c[0]) SV_SetConfigstring(GSC_CS_LEADERBOARDS + 2, c);
}

// Level configstrings.
void GScr_SetTimeScaleRamp() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1) {
    Scr_Error();
    return;
  }
  const float start = Scr_GetFloat(0);
  // Left out arguments mean a ramp to normal speed over one second. At level time 5000, a call
  // with 0.5 alone writes "5000 1000 0.5 1", and (1, 0.25, 2) writes "5000 2000 1 0.25".
  const float end = count > 1 ? Scr_GetFloat(1) : 1.0f;
  const int32_t ms = count > 2 ? Scr_SecondsToMsTruncated(Scr_GetFloat(2)) : 1000;
  char text[128];
  std::snprintf(text, sizeof(text), "%i %i %g %g", G_GetLevel()->time, ms, start, end);
  SV_SetConfigstring(GSC_CS_TIMESCALE_RAMP, text);
}

void GScr_SetMinimapArea() {
  if (Scr_GetNumParam() != 5) {
    Scr_Error();
    return;
  }
  const char* material = GScr_StringArg(0);
  const float x1 = Scr_GetFloat(1);
  const float y1 = Scr_GetFloat(2);
  const float x2 = Scr_GetFloat(3);
  const float y2 = Scr_GetFloat(4);
  char north[64];
  SV_GetConfigstring(CS_WORLD_NORTH, north, sizeof(north));
  // atof gives 0 when the configstring holds no number, so the area is then measured with a north
  // yaw of 0.
  const float yaw = static_cast<float>(std::atof(north)) * GSC_DEG_TO_RAD;
  const float s = std::sin(yaw);
  const float c = std::cos(yaw);
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // The diagonal between the corners is projected on the map's own axes. With north at 90 degrees,
  // (0, 100) to (200, 0) has dx 200 and dy -100, giving width 200 and height 100.
  const float width = dx * s - dy * c;
  const float height = -dx * c - dy * s;
  // A negative size means the corners were passed in the wrong order for this north: swapping them
  // in the example above gives width -200 and is refused.
  if (width < 0.0f || height < 0.0f) {
    Scr_Error();
    return;
  }
  s_levelBuiltins.minimap = {{x1, y1}, width, height};
  char text[512];
  // Clients are sent both corners as given, while the server copy holds one corner and the rotated
  // size.
  const int n = std::snprintf(text, sizeof(text), "\"%s\" %f %f %f %f", material, x1, y1, x2, y2);
  // snprintf returns the length the full text would need, so a result of 512 or more means it was
  // cut and must not be sent.
  if (n < 0 || n >= static_cast<int>(sizeof(text))) {
    Scr_Error();
    return;
  }
  SV_SetConfigstring(GSC_CS_MINIMAP_AREA, text);
}

// Returns a pointer to the live area, so its contents change with the next set or restore; copy it
// to keep a snapshot.
const GScrMinimapArea* G_GetMinimapArea() { return &s_levelBuiltins.minimap; }
void G_RestoreMinimapArea(const GScrMinimapArea* area) { s_levelBuiltins.minimap = *area; }

void GScr_SetMinimapString() { SV_SetConfigstring(GSC_CS_MINIMAP_STRING, GScr_StringArg(0)); }

// Level and online values.
void GScr_GetTime() { Scr_AddInt(G_GetLevel()->time); }
void GScr_GetServerTime() { Scr_AddInt(static_cast<int32_t>(LiveStorage_GetServerTime())); }

// The rate behind the scale is the game's time scale: scripts scale their waits by it.
void GScr_GetRateScale() {
  const float rate = Com_GetTimeScaleFactor();
  // A time scale of 0.25 gives 4. Zero would divide by zero and is answered with 1 instead.
  Scr_AddFloat(rate != 0.0f ? 1.0f / rate : 1.0f);
}

void GScr_IsOnlineGame() { Scr_AddBool(Live_IsOnlineGame()); }
void GScr_IsSystemLink() { Scr_AddBool(Live_IsSystemLink()); }

void GScr_SetOmnvar() {
  int index;
  const OmnvarDef* def;
  OmnvarSlot* slot;
  if (!GScr_GlobalOmnvarArg(&index, &def, &slot)) return;
  // The write is made on a copy: a refused value leaves the omnvar as it was.
  OmnvarSlot value = *slot;
  if (Scr_SetOmnvarFromArg(index, &value)) *slot = value;
}

void GScr_GetOmnvar() {
  int index;
  const OmnvarDef* def;
  OmnvarSlot* slot;
  if (!GScr_GlobalOmnvarArg(&index, &def, &slot)) return;
  // A value that cannot be handed to the script ends in the script error.
  if (!Scr_AddOmnvarValue(def, slot)) Scr_Error();
}

void GScr_IsExplosiveMeansOfDeath() {
  const uint32_t name = Scr_GetConstString(0);
  const uint32_t explosive[] = {scr_const.MOD_EXPLOSIVE_BULLET, scr_const.MOD_GRENADE,
                                scr_const.MOD_GRENADE_SPLASH,   scr_const.MOD_PROJECTILE,
                                scr_const.MOD_PROJECTILE_SPLASH, scr_const.MOD_EXPLOSIVE};
  bool found = false;
  // The test on name keeps a null string id from matching a constant that is itself 0.
  for (const uint32_t id : explosive) found = found || (name && name == id);
  Scr_AddBool(found);
}

void GScr_Assert() {
  if (Scr_GetInt(0) == 0) Scr_Error();
}

// Analytics: nothing at all while the analytics setting is off.
void GScr_AnalyticsBeginEvent() {
  // The setting is tested before the arguments, so while analytics is off even a malformed call
  // passes without an error.
  if (!Analytics_IsEnabled()) return;
  if (Scr_GetNumParam() != 1 || Scr_GetType(0) != VAR_STRING) {
    Scr_Error();
    return;
  }
  Analytics_BeginEvent(GScr_StringArg(0));
}

void GScr_AnalyticsAddField() {
  if (!Analytics_IsEnabled()) return;
  if (Scr_GetNumParam() != 2 || Scr_GetType(0) != VAR_STRING) {
    Scr_Error();
    return;
  }
  const char* name = GScr_StringArg(0);
  // The script type of the second argument picks the field type, so 1 is recorded as an integer
  // and 1.0 as a float.
  switch (Scr_GetType(1)) {
    case VAR_STRING: Analytics_AddString(name, GScr_StringArg(1)); break;
    case VAR_FLOAT: Analytics_AddFloat(name, Scr_GetFloat(1)); break;
    case VAR_INTEGER: Analytics_AddInt(name, Scr_GetInt(1)); break;
    // Values of other types, such as vectors, are dropped without an error and the event goes on
    // without that field.
    default: break;
  }
}

// Ends the sequence of one begin call and its field calls. No event state is kept here, so the
// order of the calls is up to the script.
void GScr_AnalyticsSendEvent() {
  if (Analytics_IsEnabled()) Analytics_SendEvent();
}
