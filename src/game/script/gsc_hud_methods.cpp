/*
 * Lets game scripts create HUD elements and change them through methods called on an element
 * reference. The usual path turns the reference word into a GameHudElem, reads and checks the
 * arguments, then writes the element's fields. The helpers report failure by raising the script
 * error and returning null or false, after which the caller simply returns. A change of kind
 * stores a new type with fields whose meaning depends on it, such as value, time and width.
 * Animation methods run nothing per frame: they record a start state, a start time and a length in
 * milliseconds on the level clock.
 */
#include "game/script/gsc_hud_methods.h"

#include <cmath>
#include <cstdint>

#include "game/g_configstring.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_hud_elem.h"
#include "game/script/gsc_message.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

constexpr uint8_t SVF_NOT_SENT = 0x1;  // the entity's hidden-from-snapshots bit
constexpr float HUDELEM_ANIM_MAX_SECONDS = 60.0f;
constexpr int HUDELEM_TEXT_SIZE = 1024;

int32_t LevelTime() { return G_GetLevel()->time; }

// Both the class and the index are checked before HudElem_Get sees the index, so a reference to
// another class or an index at or past HUDELEM_MAX gives the script error and null. Callers must
// test for null before touching the element.
GameHudElem* Self(uint32_t entref) {
  const ScriptEntityRef ref = ScriptEntityRef::FromWord(entref);
  if (ref.classNum != CLASS_NUM_HUDELEM || ref.entnum >= HUDELEM_MAX) {
    Scr_Error();
    return nullptr;
  }
  return HudElem_Get(ref.entnum);
}

// The element of a method whose argument count must lie within [low, high].
GameHudElem* SelfWithArgs(uint32_t entref, uint32_t low, uint32_t high) {
  GameHudElem* hud = Self(entref);
  // Self has already raised the error here, so a second one is not raised.
  if (!hud) return nullptr;
  const uint32_t n = Scr_GetNumParam();
  if (n < low || n > high) {
    Scr_Error();
    return nullptr;
  }
  return hud;
}

// A waypoint method on an element of another kind is refused.
GameHudElem* WaypointSelf(uint32_t entref, uint32_t args) {
  GameHudElem* hud = SelfWithArgs(entref, args, args);
  // A null hud means the self or count check has already reported its error, so the type is read
  // from a real element only.
  if (hud && hud->elem.type != HE_TYPE_WAYPOINT) {
    Scr_Error();
    return nullptr;
  }
  return hud;
}

// Returns false so that a check can raise the error and fail in one expression, as in "test ||
// Refuse()".
bool Refuse() {
  Scr_Error();
  return false;
}

// Milliseconds that fit the level clock (the float's conversion is defined only there).
bool FitMs(float ms, int32_t* out) {
  constexpr float kLimit = 1.0e9f;
  // The negated range test also refuses NaN, for which both comparisons are false. The limit of
  // 1e9 lies below INT32_MAX (2147483647), so the cast that follows is defined.
  if (!(ms >= -kLimit && ms <= kLimit)) return Refuse();
  *out = static_cast<int32_t>(ms);
  return true;
}

// ceil(seconds × 1000) of argument i, at least min.
bool ArgCeilMs(uint32_t i, int32_t min, int32_t* out) {
  // Rounding up keeps a tiny positive time from becoming zero: 0.0001 s is 0.1 ms and gives 1,
  // while 1.2345 s gives 1235.
  if (!FitMs(std::ceil(Scr_GetFloat(i) * 1000.0f), out)) return false;
  // The output is already written when the minimum refuses it, so callers must use it only after a
  // true result.
  return *out >= min || Refuse();
}

// An animation's length: 0 < s <= 60, rounded to whole ms.
bool ArgAnimMs(uint32_t i, int32_t* out) {
  const float s = Scr_GetFloat(i);
  // NaN fails this test too. The rounding below turns 0.25 s into floor(250.5) = 250 ms and 60 s
  // into 60000; 0.0002 s passes and gives 0 ms.
  if (!(s > 0.0f && s <= HUDELEM_ANIM_MAX_SECONDS)) return Refuse();
  *out = static_cast<int32_t>(std::floor(s * 1000.0f + 0.5f));
  return true;
}

bool ArgNonNegativeInt(uint32_t i, int32_t* out) {
  *out = Scr_GetInt(i);
  return *out >= 0 || Refuse();
}

bool ArgNonNegativeFloat(uint32_t i, float* out) {
  *out = Scr_GetFloat(i);
  return *out >= 0.0f || Refuse();
}

// A time on the level clock ms ahead of now.
bool LevelTimePlus(int32_t ms, int32_t* out) {
  // The sum is made in 64 bits so that overflow can be seen instead of happening: 2147483000 +
  // 1000 is 2147484000, above INT32_MAX, and is refused.
  const int64_t t = static_cast<int64_t>(LevelTime()) + ms;
  if (t < INT32_MIN || t > INT32_MAX) return Refuse();
  *out = static_cast<int32_t>(t);
  return true;
}

// What every change of kind starts from.
void ClearKindFields(HudElem* e) {
  // Size, material, scale and move animations, times, value and text go back to zero. Type, flags,
  // position, target entity, fade, font scale animation and pulse fields are left alone, so they
  // carry over to the new kind.
  e->width = e->height = e->materialIndex = 0;
  e->fromWidth = e->fromHeight = e->scaleStartTime = e->scaleTime = 0;
  e->fromX = e->fromY = 0.0f;
  e->fromAlignOrg = e->fromAlignScreen = e->moveStartTime = e->moveTime = 0;
  e->time = e->duration = 0;
  e->value = 0.0f;
  e->text = 0;
}

void SetFlag(HudElem* e, int32_t bit, bool on) { e->flags = on ? (e->flags | bit) : (e->flags & ~bit); }

// Counting timers: ms >= 1 ahead of now; counting up from now; a fixed time.
enum TimerMode { TIMER_DOWN, TIMER_UP, TIMER_STATIC };

// Down and up timers store a point on the level clock, a static timer stores the length itself. At
// level time 5000, 30 s is stored as 35000 for a down timer and as 30000 for a static one.
void SetTimerKind(uint32_t entref, uint32_t kind, TimerMode mode) {
  GameHudElem* hud = Self(entref);
  int32_t ms = 0;
  // Counting up accepts a negative argument, which places the start in the past: -5 s at level
  // time 20000 stores 15000. The other modes need at least 1 ms.
  if (!hud || !ArgCeilMs(0, mode == TIMER_UP ? INT32_MIN : 1, &ms)) return;
  int32_t time = ms;
  if (mode != TIMER_STATIC && !LevelTimePlus(ms, &time)) return;
  // Clearing waits until every check has passed; done earlier, a refused time would leave a
  // half-erased element.
  ClearKindFields(&hud->elem);
  hud->elem.type = kind;
  hud->elem.time = time;
}

// Takes time, duration and material, optionally followed by width and height. The size comes as a
// pair, so four arguments are refused although they lie within the 3 to 5 range.
void SetClockKind(uint32_t entref, uint32_t kind, int32_t minTime) {
  GameHudElem* hud = SelfWithArgs(entref, 3, 5);
  if (!hud) return;
  const uint32_t n = Scr_GetNumParam();
  if (n == 4) {
    Scr_Error();
    return;
  }
  int32_t t = 0, d = 0, time = 0, width = 0, height = 0;
  if (!ArgCeilMs(0, minTime, &t) || !ArgCeilMs(1, 1, &d)) return;
  const int material = G_MaterialIndex(Scr_GetString(2));
  if (n == 5 && (!ArgNonNegativeInt(3, &width) || !ArgNonNegativeInt(4, &height))) return;
  // Last check before the element is written. All results sit in locals until here, and a size
  // that was not passed stays 0.
  if (!LevelTimePlus(t, &time)) return;
  HudElem* e = &hud->elem;
  ClearKindFields(e);
  e->type = kind;
  e->width = width;
  e->height = height;
  e->time = time;
  e->duration = d;
  e->materialIndex = material;
}

// Shared end of the creating builtins: a failed allocation becomes the script error, otherwise the
// new element is pushed as the call's return value.
GameHudElem* Created(GameHudElem* hud) {
  if (!hud) {
    Scr_Error();
    return nullptr;
  }
  Scr_PushHudElem(hud);
  return hud;
}

}  // namespace

void GScr_NewHudElem() { Created(HudElem_Alloc(HUDELEM_ALL_CLIENTS, TEAM_FREE)); }

void GScr_NewClientHudElem() {
  const GameEntity* ent = Scr_GetEntityArg(0);
  if (!ent || !ent->client) {
    Scr_Error();
    return;
  }
  // The entity number serves as the client number, which is why an entity without a client is
  // refused above.
  Created(HudElem_Alloc(ent->s.number, TEAM_FREE));
}

void GScr_NewTeamHudElem() {
  const int team = G_TeamFromString(Scr_GetConstString(0));
  Created(HudElem_Alloc(HUDELEM_ALL_CLIENTS, team));
}

void GScr_HudElemRefusedFunction() { Scr_Error(); }

void HudElem_SetText(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  if (!hud) return;
  char text[HUDELEM_TEXT_SIZE];
  // All arguments together form the message. The count is converted to int before the subtraction,
  // so a call without arguments gives a last index of -1 rather than a huge unsigned number.
  Scr_ConstructMessageString(0, static_cast<int>(Scr_GetNumParam()) - 1, "Hud Elem String", text, sizeof(text), false,
                             false);
  const int index = G_LocalizedStringIndex(text);
  ClearKindFields(&hud->elem);
  hud->elem.text = index;
  hud->elem.type = HE_TYPE_TEXT;
  // ClearKindFields does not touch flags, so this bit stays set when the element later becomes,
  // say, a material.
  hud->elem.flags |= HE_FLAG_FOREGROUND;
}

void HudElem_SetShader(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 1, 3);
  if (!hud) return;
  const uint32_t n = Scr_GetNumParam();
  const char* name = Scr_GetString(0);
  // Width and height must come together, so a name with a single number is refused, as is an empty
  // name.
  if (n == 2 || !name || !name[0]) {
    Scr_Error();
    return;
  }
  int32_t width = 0, height = 0;
  if (n == 3 && (!ArgNonNegativeInt(1, &width) || !ArgNonNegativeInt(2, &height))) return;
  const int material = G_MaterialIndex(name);
  HudElem* e = &hud->elem;
  ClearKindFields(e);
  e->materialIndex = material;
  e->width = width;
  e->height = height;
  e->type = HE_TYPE_MATERIAL;
}

void HudElem_SetTargetEnt(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 1, 2);
  if (!hud) return;
  GameEntity* ent = Scr_GetEntityArg(0);
  if (!ent) return;
  // An omitted or empty tag name keeps this value and attaches the element to the entity itself.
  int tag = HUDELEM_TAG_NONE;
  if (Scr_GetNumParam() == 2) {
    const uint32_t name = Scr_GetConstString(1);
    const char* text = name ? SL_ConvertToString(name) : "";
    if (text[0]) {
      // The lookup takes the string id, not the text. It runs before any write, so an unknown bone
      // leaves the old target in place.
      tag = SV_GetEntityBoneIndex(ent, name);
      if (tag < 0) {
        Scr_Error();
        return;
      }
    }
  }
  hud->elem.targetEntNum = static_cast<int16_t>(ent->s.number);
  // The client needs the entity in its snapshots to place the element, so the hiding bit is
  // dropped. ClearTargetEnt does not set it again.
  ent->svFlags &= static_cast<uint8_t>(~SVF_NOT_SENT);
  hud->elem.targetTagIndex = tag;
}

void HudElem_ClearTargetEnt(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  if (!hud) return;
  hud->elem.targetTagIndex = HUDELEM_TAG_NONE;
  hud->elem.targetEntNum = HUDELEM_ENTITY_NONE;
}

void HudElem_SetHideInsideEnt(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 1, 1);
  if (!hud) return;
  GameEntity* ent = Scr_GetEntityArgOrNull(0);
  // A missing entity is a valid way to switch the hiding off here, not a refusal as in
  // SetTargetEnt.
  if (!ent) {
    hud->elem.hideInsideEntNum = HUDELEM_ENTITY_NONE;
    return;
  }
  hud->elem.hideInsideEntNum = static_cast<int16_t>(ent->s.number);
  ent->svFlags &= static_cast<uint8_t>(~SVF_NOT_SENT);
}

// In the six timer methods the mode chooses how the argument is checked and stored, while the kind
// is merely recorded as the type. The two must agree when a timer is added.
void HudElem_SetTimer(uint32_t entref, uint32_t) { SetTimerKind(entref, HE_TYPE_TIMER_DOWN, TIMER_DOWN); }
void HudElem_SetTimerUp(uint32_t entref, uint32_t) { SetTimerKind(entref, HE_TYPE_TIMER_UP, TIMER_UP); }
void HudElem_SetTimerStatic(uint32_t entref, uint32_t) { SetTimerKind(entref, HE_TYPE_TIMER_STATIC, TIMER_STATIC); }
void HudElem_SetTenthsTimer(uint32_t entref, uint32_t) {
  SetTimerKind(entref, HE_TYPE_TENTHS_TIMER_DOWN, TIMER_DOWN);
}
void HudElem_SetTenthsTimerUp(uint32_t entref, uint32_t) { SetTimerKind(entref, HE_TYPE_TENTHS_TIMER_UP, TIMER_UP); }
void HudElem_SetTenthsTimerStatic(uint32_t entref, uint32_t) {
  SetTimerKind(entref, HE_TYPE_TENTHS_TIMER_STATIC, TIMER_STATIC);
}
// Counting down needs at least 1 ms ahead of now; counting up also accepts 0, which stores the
// present level time.
void HudElem_SetClock(uint32_t entref, uint32_t) { SetClockKind(entref, HE_TYPE_CLOCK_DOWN, 1); }
void HudElem_SetClockUp(uint32_t entref, uint32_t) { SetClockKind(entref, HE_TYPE_CLOCK_UP, 0); }

void HudElem_SetValue(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  if (!hud) return;
  const float value = Scr_GetFloat(0);
  ClearKindFields(&hud->elem);
  hud->elem.value = value;
  hud->elem.type = HE_TYPE_VALUE;
}

// Takes a number and up to three optional switches. A call with (2, 1, 0) stores value 2, sets the
// POSITIVE and A bits, clears B and leaves C as it was.
void HudElem_SetWaypoint(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 1, 4);
  if (!hud) return;
  const uint32_t n = Scr_GetNumParam();
  const int32_t number = Scr_GetInt(0);
  const int32_t bits[3] = {HE_FLAG_WAYPOINT_A, HE_FLAG_WAYPOINT_B, HE_FLAG_WAYPOINT_C};
  int32_t on[3] = {};
  // The switches are read into locals first, so the element is written after the last argument has
  // been fetched.
  for (uint32_t i = 1; i < n; i++) on[i - 1] = Scr_GetInt(i);
  HudElem* e = &hud->elem;
  // ClearKindFields is not called, so a material and size from an earlier SetShader stay with the
  // waypoint.
  e->type = HE_TYPE_WAYPOINT;
  e->flags |= HE_FLAG_WAYPOINT_ENABLED;
  e->value = static_cast<float>(number);
  SetFlag(e, HE_FLAG_WAYPOINT_POSITIVE, number >= 1);
  for (uint32_t i = 1; i < n; i++) SetFlag(e, bits[i - 1], on[i - 1] != 0);
}

void HudElem_SetWaypointEnabled(uint32_t entref, uint32_t) {
  GameHudElem* hud = WaypointSelf(entref, 1);
  if (hud) SetFlag(&hud->elem, HE_FLAG_WAYPOINT_ENABLED, Scr_GetInt(0) != 0);
}

void HudElem_SetWaypointOption(uint32_t entref, uint32_t) {
  GameHudElem* hud = WaypointSelf(entref, 1);
  if (hud) SetFlag(&hud->elem, HE_FLAG_WAYPOINT_OPTION, Scr_GetInt(0) != 0);
}

void HudElem_SetWaypointEntOffset(uint32_t entref, uint32_t) {
  GameHudElem* hud = WaypointSelf(entref, 2);
  if (!hud) return;
  GameEntity* ent = Scr_GetEntityArg(0);
  float offset[3] = {};
  Scr_GetVector(1, offset);
  if (!ent) return;
  HudElem* e = &hud->elem;
  // The offset is stored in position, replacing the element's former coordinates; the flag below
  // marks that position now holds an offset from the target entity.
  for (int i = 0; i < 3; i++) e->position[i] = offset[i];
  e->flags |= HE_FLAG_WAYPOINT_OFFSET;
  e->targetEntNum = static_cast<int16_t>(ent->s.number);
  ent->svFlags &= static_cast<uint8_t>(~SVF_NOT_SENT);
}

void HudElem_FadeOverTime(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  int32_t ms = 0;
  if (!hud || !ArgAnimMs(0, &ms)) return;
  HudElem* e = &hud->elem;
  // The colour of this moment is taken before the old start time and length are replaced, so a
  // fade begun during another continues from the colour reached so far.
  e->fromColor = HudElem_GetCurrentColor(e, LevelTime());
  e->fadeStartTime = LevelTime();
  e->fadeTime = ms;
}

void HudElem_ChangeFontScaleOverTime(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  int32_t ms = 0;
  if (!hud || !ArgAnimMs(0, &ms)) return;
  HudElem* e = &hud->elem;
  // As with the fade, the present scale must be taken before the timing fields of a running
  // animation are overwritten.
  e->fromFontScale = HudElem_GetCurrentFontScale(e, LevelTime());
  e->fontScaleStartTime = LevelTime();
  e->fontScaleTime = ms;
}

void HudElem_ScaleOverTime(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 3, 3);
  int32_t ms = 0;
  if (!hud || !ArgAnimMs(0, &ms)) return;
  const int32_t width = Scr_GetInt(1);
  const int32_t height = Scr_GetInt(2);
  HudElem* e = &hud->elem;
  e->scaleStartTime = LevelTime();
  e->scaleTime = ms;
  // The stored size becomes the start and must be saved before the new one replaces it: going from
  // 100x50 to 200x80 leaves fromWidth 100 and width 200.
  e->fromWidth = e->width;
  e->fromHeight = e->height;
  e->width = width;
  e->height = height;
  e->fromAlignScreen = e->alignScreen;
}

// No destination is passed. After the call the start equals the present position and alignment, so
// movement comes from a later change to those fields.
void HudElem_MoveOverTime(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  int32_t ms = 0;
  if (!hud || !ArgAnimMs(0, &ms)) return;
  HudElem* e = &hud->elem;
  e->moveStartTime = LevelTime();
  e->moveTime = ms;
  e->fromX = e->position[0];
  e->fromY = e->position[1];
  e->fromAlignOrg = e->alignOrg;
  e->fromAlignScreen = e->alignScreen;
}

void HudElem_Reset(uint32_t entref, uint32_t) {
  if (GameHudElem* hud = Self(entref)) HudElem_SetGameDefaults(hud);
}

void HudElem_DestroyMethod(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  // Destroying an element that is already free ends quietly, so Scr_FreeHudElem is not run for it
  // twice.
  if (!hud || hud->elem.type == HE_TYPE_FREE) return;
  hud->elem.extendedParams = nullptr;
  Scr_FreeHudElem(hud);
}

void HudElem_SetPulseFX(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 3, 3);
  int32_t letter = 0, decayStart = 0, decayDuration = 0;
  if (!hud || !ArgNonNegativeInt(0, &letter) || !ArgNonNegativeInt(1, &decayStart) ||
      !ArgNonNegativeInt(2, &decayDuration)) {
    return;
  }
  HudElem* e = &hud->elem;
  e->fxBirthTime = LevelTime();
  e->fxLetterTime = letter;
  e->fxDecayStartTime = decayStart;
  e->fxDecayDuration = decayDuration;
  // Elements without a valid client share the level counter and get numbers from RANGE to
  // 2*RANGE-1. Client elements get 1 to RANGE-1, so the two groups cannot collide.
  if (hud->clientNum == HUDELEM_ALL_CLIENTS || hud->clientNum >= MAX_GAME_CLIENTS) {
    uint32_t* counter = HudElem_LevelPulseCounter();
    *counter = (*counter + 1) % HUDELEM_PULSE_COUNTER_RANGE;
    e->fxCounter = static_cast<int32_t>(*counter) + HUDELEM_PULSE_COUNTER_RANGE;
  } else {
    uint8_t& counter = G_GetClient(hud->clientNum)->hudPulseCounter;
    counter = static_cast<uint8_t>((counter + 1) % HUDELEM_PULSE_COUNTER_RANGE);
    // Zero is skipped for clients: after RANGE-1 the modulo gives 0 and the counter moves on to 1.
    if (!counter) counter = 1;
    e->fxCounter = counter;
  }
}

void HudElem_SetPlayerNameString(uint32_t entref, uint32_t) {
  GameHudElem* hud = Self(entref);
  if (!hud) return;
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  // An entity that is not a player is ignored without a script error, and the element keeps its
  // former kind.
  if (!ent || !ent->client) return;
  ClearKindFields(&hud->elem);
  hud->elem.type = HE_TYPE_PLAYERNAME;
  hud->elem.value = static_cast<float>(ent->s.number);
}

// Height comes before width in the arguments, the reverse of SetShader. Fields not written here,
// such as materialIndex, keep their earlier values.
void HudElem_SetType14(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 3, 3);
  int32_t h = 0, w = 0;
  float v = 0.0f;
  if (!hud || !ArgNonNegativeInt(0, &h) || !ArgNonNegativeInt(1, &w) || !ArgNonNegativeFloat(2, &v)) return;
  HudElem* e = &hud->elem;
  e->height = h;
  e->width = w;
  e->value = v;
  e->time = LevelTime();
  e->type = HE_TYPE_14;
}

static void SetValueKind(uint32_t entref, uint32_t kind) {
  GameHudElem* hud = SelfWithArgs(entref, 1, 1);
  if (!hud) return;
  const float value = Scr_GetFloat(0);
  // Value, time and type are the whole change; size and material from an earlier kind remain.
  hud->elem.value = value;
  hud->elem.time = LevelTime();
  hud->elem.type = kind;
}

void HudElem_SetType15(uint32_t entref, uint32_t) { SetValueKind(entref, HE_TYPE_15); }
void HudElem_SetType16(uint32_t entref, uint32_t) { SetValueKind(entref, HE_TYPE_16); }

void HudElem_SetType17(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 5, 5);
  if (!hud) return;
  const float a = Scr_GetFloat(0);
  const float b = Scr_GetFloat(1);
  int32_t w = 0, h = 0;
  if (!ArgNonNegativeInt(2, &w) || !ArgNonNegativeInt(3, &h)) return;
  const float c = Scr_GetFloat(4);
  // Written as a negated range so that NaN is refused along with values outside 0 to 1.
  if (!(c >= 0.0f && c <= 1.0f)) {
    Scr_Error();
    return;
  }
  HudElem* e = &hud->elem;
  // This kind uses both position components as parameters, so the element's former coordinates are
  // lost.
  e->position[0] = a;
  e->value = b;
  e->width = w;
  e->height = h;
  e->position[1] = c;
  e->time = LevelTime();
  e->type = HE_TYPE_17;
}

void HudElem_SetExtendedParams(uint32_t entref, uint32_t) {
  GameHudElem* hud = SelfWithArgs(entref, 10, 10);
  if (!hud) return;
  // Four floats, a vector, three floats, a vector, a float.
  static constexpr bool kIsVector[10] = {false, false, false, false, true, false, false, false, true, false};
  // The ten arguments unpack to 8 floats plus 2 vectors of 3, 14 values in all, and
  // HUDELEM_EXTENDED_PARAM_COUNT must match that. The vectors land at indices 4 to 6 and 10 to 12,
  // the last float at 13.
  float params[HUDELEM_EXTENDED_PARAM_COUNT];
  int n = 0;
  for (uint32_t i = 0; i < 10; i++) {
    if (kIsVector[i]) {
      Scr_GetVector(i, &params[n]);
      n += 3;
    } else {
      params[n++] = Scr_GetFloat(i);
    }
  }
  // The element merely points at this block and does not own it; DestroyMethod resets the pointer
  // before the element is freed.
  float* block = HudElem_ExtendedParams(hud);
  for (int i = 0; i < HUDELEM_EXTENDED_PARAM_COUNT; i++) block[i] = params[i];
  hud->elem.extendedParams = block;
}

// Self is called for its check alone: a bad reference still raises the script error.
void HudElem_NoOp(uint32_t entref, uint32_t) { Self(entref); }

void HudElem_RefusedMethod(uint32_t entref, uint32_t) {
  if (Self(entref)) Scr_Error();
}
