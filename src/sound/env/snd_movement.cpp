/*
 * Turns animation and landing events into step and gear sounds, and mantle events into a gear
 * sound plus a delayed second one. An event number indexes kMovement, whose row gives the setting
 * that gates it, the sound names for others and for first person, and the speed curve for its
 * volume. Lists, positions, speeds and playback all go through the g_sndClientGame callbacks, so
 * they must be set before an event arrives. No state is kept between events.
 */
#include "sound/env/snd_movement.h"

#include <cmath>
#include <cstdio>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "bgame/bg_trajectory.h"
#include "core/config/dvar.h"
#include "sound/snd_client_game.h"

namespace {

// One mile per hour is 17.6 inches per second, so 176 inches per second becomes 10 mph.
constexpr float kInchesPerSecondToMph = 0.056818184f;

// Picks the dvar that can silence a row; SND_MOVE_ALWAYS rows ask none.
enum SndMoveSetting : uint8_t { SND_MOVE_ALWAYS, SND_MOVE_FOOTSTEPS, SND_MOVE_LANDINGS };

// A row's step and gear are independent: either may have null names, and the other still plays.
struct SndMovementSounds {
  uint8_t setting;
  const char* step[2];  // others, first person; null: none
  bool byFoot;          // the first-person step and gear follow the foot
  const char* gear[2];  // by foot: the first person's name before "_r" or "_l"
  uint8_t curve;
};

// In event order from EV_FOOTSTEP_PRONE_ENTER.
const SndMovementSounds kMovement[] = {
    {SND_MOVE_FOOTSTEPS, {"step_prone_drop", "step_prone_plr_drop"}, false,
     {"gear_rattle_prone_drop", "gear_rattle_plr_prone_drop"}, SND_SPEED_CURVE_NONE},
    {SND_MOVE_FOOTSTEPS, {"step_prone_drop", "step_prone_plr_drop"}, false, {nullptr, nullptr}, SND_SPEED_CURVE_NONE},
    {SND_MOVE_FOOTSTEPS, {"step_prone_stand", "step_prone_plr_stand"}, false,
     {"gear_rattle_prone_stand", "gear_rattle_plr_prone_stand"}, SND_SPEED_CURVE_NONE},
    {SND_MOVE_ALWAYS, {nullptr, nullptr}, false, {"gear_rattle_crouch_drop", "gear_rattle_plr_crouch_drop"},
     SND_SPEED_CURVE_NONE},
    {SND_MOVE_ALWAYS, {nullptr, nullptr}, false, {"gear_rattle_crouch_stand", "gear_rattle_plr_crouch_stand"},
     SND_SPEED_CURVE_NONE},
    {SND_MOVE_FOOTSTEPS, {"step_prone", "step_prone_plr"}, true, {"gear_rattle_prone", "gear_rattle_plr_prone"},
     SND_SPEED_CURVE_NONE},
    {SND_MOVE_FOOTSTEPS, {"step_prone", "step_prone_plr"}, true, {"gear_rattle_prone", "gear_rattle_plr_prone"},
     SND_SPEED_CURVE_PRONE},
    {SND_MOVE_FOOTSTEPS, {"step_crchwalk", "step_crchwalk_plr"}, true,
     {"gear_rattle_crchwalk", "gear_rattle_plr_crchwalk"}, SND_SPEED_CURVE_CROUCH},
    {SND_MOVE_FOOTSTEPS, {"step_crchwalk", "step_crchwalk_plr"}, true,
     {"gear_rattle_crchrun", "gear_rattle_plr_crchrun"}, SND_SPEED_CURVE_CROUCH},
    {SND_MOVE_FOOTSTEPS, {"step_walk", "step_walk_plr"}, true, {"gear_rattle_walk", "gear_rattle_plr_walk"},
     SND_SPEED_CURVE_STAND},
    {SND_MOVE_FOOTSTEPS, {"step_run", "step_run_plr"}, true, {"gear_rattle_run", "gear_rattle_plr_run"},
     SND_SPEED_CURVE_STAND},
    {SND_MOVE_FOOTSTEPS, {"step_sprint", "step_sprint_plr"}, true, {"gear_rattle_sprint", "gear_rattle_plr_sprint"},
     SND_SPEED_CURVE_NONE},
    {SND_MOVE_ALWAYS, {"step_jump", "step_jump_plr"}, false, {"gear_rattle_jump", "gear_rattle_plr_jump"},
     SND_SPEED_CURVE_NONE},
    {SND_MOVE_LANDINGS, {"step_land_lt", "step_land_plr_lt"}, false, {"gear_rattle_lt_land", "gear_rattle_plr_lt_land"},
     SND_SPEED_CURVE_NONE},
    {SND_MOVE_LANDINGS, {"step_land_med", "step_land_plr_med"}, false,
     {"gear_rattle_med_land", "gear_rattle_plr_med_land"}, SND_SPEED_CURVE_NONE},
    {SND_MOVE_LANDINGS, {"step_land_hv", "step_land_plr_hv"}, false, {"gear_rattle_hv_land", "gear_rattle_plr_hv_land"},
     SND_SPEED_CURVE_NONE},
    {SND_MOVE_LANDINGS, {"step_land_damage", "step_land_plr_dmg"}, false,
     {"gear_rattle_dmg_land", "gear_rattle_plr_dmg_land"}, SND_SPEED_CURVE_NONE},
};
// This checks the number of rows only. A row in the wrong place still compiles and gives its event
// another event's sounds.
static_assert(sizeof(kMovement) / sizeof(kMovement[0]) == EV_LANDING_PAIN - EV_FOOTSTEP_PRONE_ENTER + 1);

struct SndCurvePoint {
  float mph, level;
};
// Rows follow the curve constants from SND_SPEED_CURVE_PRONE on. Speeds must rise within a row,
// since SND_EvalSpeedCurve divides by the gap between neighbours.
const SndCurvePoint kSpeedCurves[3][4] = {
    {{0.0f, 1.0f}, {0.8f, 1.0f}, {1.0f, 1.0f}, {1.6f, 1.0f}},
    {{0.0f, 1.0f}, {3.0f, 1.0f}, {4.5f, 1.0f}, {7.0f, 1.0f}},
    {{0.0f, 1.0f}, {5.0f, 1.0f}, {7.0f, 1.0f}, {10.0f, 1.0f}},
};

// Settings the client game registers; while it has not, they read as their default, on.
bool SND_MovementSettingOn(uint8_t setting) {
  if (setting == SND_MOVE_ALWAYS) return true;
  const Dvar* d = Dvar_FindByHash(setting == SND_MOVE_FOOTSTEPS ? SND_DVAR_FOOTSTEPS : SND_DVAR_LANDINGS);
  return !d || Dvar_GetBool(d);
}

void SND_EntityPosition(int localClient, int entity, float origin[3]) {
  float axis[3][3];
  // An entity without a position falls back to the world origin, so callers have coordinates to
  // pass either way.
  if (!g_sndClientGame.entityOriginAndAxis(localClient, entity, origin, axis)) origin[0] = origin[1] = origin[2] = 0.0f;
}

SndAliasList* SND_StepList(const char* prefix, int set, int surface) {
  return prefix ? g_sndClientGame.stepSound(prefix, set, surface) : nullptr;
}

SndAliasList* SND_GearList(const SndMovementSounds& m, bool firstPerson, bool otherFoot) {
  const char* name = m.gear[firstPerson ? 1 : 0];
  if (!name) return nullptr;
  // Only first-person names of by-foot rows get a side: "gear_rattle_plr_walk" becomes
  // "gear_rattle_plr_walk_l" for the other foot and "_r" otherwise. Everyone else's gear uses the
  // plain name.
  if (!(firstPerson && m.byFoot)) return g_sndClientGame.gearSound(name);
  char sided[64];
  std::snprintf(sided, sizeof(sided), "%s%s", name, otherFoot ? "_l" : "_r");
  return g_sndClientGame.gearSound(sided);
}

// The table's delay over the event's rate can be anything; past an int it waits as long as one
// can (NaN too).
int SND_MantleDelayMs(float seconds) {
  // Fractions are dropped, not rounded: 0.35 as a float lies just below 0.35, so it gives 349 ms.
  // Negative delays become 0.
  const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
  if (ms < 0.0) return 0;
  return ms < 2147483647.0 ? static_cast<int>(ms) : 2147483647;
}

}  // namespace

float SND_EvalSpeedCurve(int curve, float mph) {
  if (curve < SND_SPEED_CURVE_PRONE || curve > SND_SPEED_CURVE_STAND) return 1.0f;
  const SndCurvePoint* p = kSpeedCurves[curve - SND_SPEED_CURVE_PRONE];
  // Speeds beyond the last point return 1 instead of holding that point's level.
  if (mph < 0.0f || mph > p[3].mph) return 1.0f;
  for (int i = 1; i < 4; i++) {
    if (p[i].mph <= mph) continue;
    // Linear between the two points around the speed: 6 mph on the standing curve lies between 5
    // and 7, so t is 0.5.
    const float t = (mph - p[i - 1].mph) / (p[i].mph - p[i - 1].mph);
    return p[i - 1].level + (p[i].level - p[i - 1].level) * t;
  }
  // Reached when the speed equals the last point exactly, because the loop looks for a point
  // strictly above it.
  return p[3].level;
}

// First person uses the predicted velocity; any other entity gets its average speed between two
// snapshot times. Both count vertical movement, and missing data gives 0.
float SND_EntitySpeedMph(int entity, bool firstPerson) {
  float speed = 0.0f;
  if (firstPerson) {
    float v[3];
    if (g_sndClientGame.predictedVelocity(0, v)) speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return speed * kInchesPerSecondToMph;
  }
  const Trajectory* pos = nullptr;
  int32_t t0 = 0, t1 = 0;
  if (!g_sndClientGame.entitySnapshotSpan(0, entity, &pos, &t0, &t1)) return 0.0f;
  // Equal times would divide by zero below.
  if (t1 <= t0) return 0.0f;
  float a[3], b[3];
  BG_EvaluateTrajectory(pos, t0, a);
  BG_EvaluateTrajectory(pos, t1, b);
  const float d = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
  // Times are in milliseconds: 8.8 inches in 50 ms is 176 inches per second, or 10 mph.
  speed = d / (static_cast<float>(t1 - t0) / 1000.0f);
  return speed * kInchesPerSecondToMph;
}

void SND_PlayMovementEvent(int localClient, int entity, int event, int surface, bool firstPerson, bool quiet, int foot,
                           bool noSpeedCurve) {
  if (event < static_cast<int>(EV_FOOTSTEP_PRONE_ENTER) || event > static_cast<int>(EV_LANDING_PAIN)) return;
  // This is the local viewer's water level, not the entity's: with the view under water, other
  // entities' steps are dropped too.
  const int water = g_sndClientGame.viewWaterLevel(localClient);
  if (water >= SND_VIEW_UNDER_WATER) return;
  // The surface must change before the step list is looked up, as the list depends on it.
  if (water > 0) surface = SND_WATER_WAIST_SURFACE;
  const SndMovementSounds& m = kMovement[event - static_cast<int>(EV_FOOTSTEP_PRONE_ENTER)];
  // The setting gates the whole row, so turning footsteps off also silences the gear that goes
  // with them.
  if (!SND_MovementSettingOn(m.setting)) return;
  const bool otherFoot = firstPerson && m.byFoot && foot > 0;
  SndAliasList* step = SND_StepList(m.step[firstPerson ? 1 : 0], otherFoot ? 1 : 0, surface);
  SndAliasList* gear = SND_GearList(m, firstPerson, otherFoot);
  // The stop event starts nothing. It looks up its lists like any other event, but only to fade
  // those sounds on the entity.
  if (event == static_cast<int>(EV_FOOTSTEP_PRONE_STOP)) {
    g_sndClientGame.fadeEntitySound(localClient, entity, step, SND_PRONE_STOP_FADE_MS);
    g_sndClientGame.fadeEntitySound(localClient, entity, gear, SND_PRONE_STOP_FADE_MS);
    return;
  }
  float volume = noSpeedCurve ? 1.0f : SND_EvalSpeedCurve(m.curve, SND_EntitySpeedMph(entity, firstPerson));
  // Quiet scales whatever the curve gave, so it still applies when the speed curve is turned off.
  if (quiet) volume *= SND_QUIET_STEP_VOLUME;
  float origin[3];
  SND_EntityPosition(localClient, entity, origin);
  if (step) g_sndClientGame.playEntitySoundFlagged(localClient, entity, origin, step, volume, 1.0f);
  if (gear) g_sndClientGame.playEntitySoundFlagged(localClient, entity, origin, gear, volume, 1.0f);
}

void SND_PlayMantleEvent(int localClient, int entity, int event, int mantle, bool firstPerson, float rate) {
  if (event < static_cast<int>(EV_MANTLE_UP_HIGH) || event > static_cast<int>(EV_MANTLE_OVER_LOW)) return;
  // A faster animation reaches the sound sooner: a delay of 0.5 s at rate 2 becomes 0.25 s, or 250
  // ms. A rate of 0 means no delay rather than a division by zero.
  const float delay = rate != 0.0f ? g_sndClientGame.mantleSoundDelay(mantle) / rate : 0.0f;
  SndAliasList* gear = g_sndClientGame.gearSound(firstPerson ? "gear_rattle_plr_mantle" : "gear_rattle_mantle");
  SndAliasList* second = firstPerson ? g_sndClientGame.mantleSound(mantle) : nullptr;
  float origin[3];
  SND_EntityPosition(localClient, entity, origin);
  // The gear sound is left out only for the first person's high mantle over; the delayed sound
  // below still plays for that event.
  if (!(firstPerson && event == static_cast<int>(EV_MANTLE_OVER_HIGH)))
    g_sndClientGame.playSoundAtPosition(localClient, entity, origin, gear, 1.0f, 1.0f);
  // Only first person has this sound. Its origin is the one taken at the event, before the delay
  // runs.
  if (second) g_sndClientGame.playDelayedSound(SND_MantleDelayMs(delay), localClient, entity, origin, second, 1.0f, 1.0f);
}
