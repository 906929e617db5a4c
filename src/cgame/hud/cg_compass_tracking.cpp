// Compass tracking: the level's map frame from configstrings, the own and enemy radar sweeps,
// compass actors refreshed from snapshots, radar waves and their sources, and the fixed slot
// arrays of tracked missiles, planes and sentries.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "core/text/parse.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"
#include "render/resources/r_material.h"
#include "sound/snd_alias.h"

namespace {

// Keeps the compass globals that the drawing code reads. Configstrings give the map frame, and the
// north direction must be known before the map corners can be measured along it. Each frame the
// sweeps advance and the snapshot refreshes the actors, after which the radar waves are tested
// against the new positions. Sweeps, waves and gunfire copy an enemy's current position into
// separate revealed fields, so what is shown can lag behind what is known. Entities fed in take
// slots in small fixed arrays, and these updates pause during a killcam.
constexpr int kEntityPlayer = 1, kEntityMissile = 4, kEntityTurret = 11, kEntityAgent = 18;
constexpr int32_t kEFlagShownOnCompass = 0x200;
constexpr int32_t kEFlagNoFiringMark = 0x2000;
constexpr int32_t kEFlagDead = 0x20;
constexpr int32_t kEFlagHidden = 0x40000;
constexpr uint32_t kStatusExtraActorFiring = 0x80000;
constexpr int32_t kFiringMarkMs = 3000;
constexpr int32_t kTalkingMs = 50;
constexpr int kMapMaterialFlags = 7, kOverlayMaterialFlags = 8;
constexpr uint32_t kPerkMissiles = 1u << 0;        // perk 64, third word
constexpr uint32_t kPerkSeesRadarHidden = 1u << 11;  // perk 75, third word
constexpr int32_t kWaveSourceMs = 2000;
constexpr float kWaveSourceRadius = 700.0f;
constexpr float kSweepFastSeconds = 2.0f, kSweepSlowSeconds = 4.0f;

// Dereferences without a check, so the caller must pass a local client that has compass globals.
CgCompassGlobals& G(int localClient) { return *CG_GetCompassGlobals(localClient); }

float Number(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }

// A finite number that fits the world, else 0.
float ParseCoordinate(const char* token) {
  char* end = nullptr;
  const double v = strtod(token, &end);
  // Text with no leading number, such as an empty token, leaves end at the start and yields 0. A
  // number followed by other characters still counts.
  if (end == token || !std::isfinite(v) || std::fabs(v) > 1.0e7) return 0.0f;
  return static_cast<float>(v);
}

const Material* RegisterNamed(const char* name, int flags) {
  // An empty or overlong name gives no material, and a name of exactly the maximum length is still
  // accepted.
  if (!name[0] || strlen(name) > static_cast<size_t>(CG_COMPASS_NAME_MAX)) return nullptr;
  return R_RegisterMaterial(name, flags);
}

void CopyWords(CompassActor* actor, const CgClientInfo* ci) { memcpy(actor->words, ci->appearance, sizeof(actor->words)); }

// Returns the entity's own slot untouched if it has one, so a sentry's ping times survive from
// frame to frame. Otherwise it wipes and hands out the first slot with lastSeen 0, or failing that
// the one seen longest ago: with times 500, 300 and 400 the second is reused. The caller must then
// set lastSeen, or the slot still counts as empty.
template <typename Slot>
Slot* FindSlot(Slot* slots, int count, uint16_t entityNum) {
  Slot* empty = nullptr;
  Slot* oldest = &slots[0];
  for (int i = 0; i < count; i++) {
    if (slots[i].entityNum == entityNum) return &slots[i];
    if (!empty && slots[i].lastSeen == 0) empty = &slots[i];
    if (slots[i].lastSeen < oldest->lastSeen) oldest = &slots[i];
  }
  Slot* s = empty ? empty : oldest;
  *s = {};
  s->entityNum = entityNum;
  return s;
}

float YawOf(const ClientEntity* cent) { return CG_CompassWrap360(cent->lerpAngles[1]); }

}  // namespace

// ---- Viewer ----

CgClientGameGlobalsView CG_CompassViewer(int localClient) {
  CgClientGameGlobalsView v{};
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  // The view holds pointers to these origins instead of copies, so the fallback must outlive the
  // call. For the same reason a view should be fetched anew, not kept across frames.
  static const float kZero[3] = {};
  v.viewOrigin = cg ? cg->scene.viewOrigin : kZero;
  v.playerOrigin = ps ? ps->origin : kZero;
  v.now = cg ? cg->time : 0;
  v.frameTime = cg ? cg->frameTime : 0;
  v.killcam = cg && cg->killCamState != 0;
  v.caster = CG_IsCasterView(localClient);
  v.clientNum = ps ? ps->clientNum : -1;
  if (ps) memcpy(v.perks, ps->perks, sizeof(v.perks));
  const CgClientInfo* ci = CG_GetClientInfo(localClient, v.clientNum);
  v.valid = ci && ci->valid;
  // A caster is given the allies' side, so later team tests work without a special case. A viewer
  // without client info becomes a spectator.
  v.team = v.caster ? CG_TEAM_ALLIES : (ci ? static_cast<int>(ci->team) : CG_TEAM_SPECTATOR);
  return v;
}

bool CG_CompassShowEnemies() {
  // Falls back to a lookup by hash while the cached setting is not there. A setting that cannot be
  // found counts as off.
  const Dvar* d = g_compassDvars.showEnemies ? g_compassDvars.showEnemies : Dvar_FindByHash(CG_COMPASS_SHOW_ENEMIES_HASH);
  return d && d->current.enabled;
}

// ---- Map frame ----

void CG_ParseCompassNorth(int localClient) {
  CgCompassLevel& level = G(localClient).level;
  level.northYaw = ParseCoordinate(CL_ConfigstringText(CG_CS_COMPASS_NORTH));
  const float r = level.northYaw * (static_cast<float>(M_PI) / 180.0f);
  level.north[0] = std::cos(r);
  level.north[1] = std::sin(r);
  // The map size is measured along the north vector, so a change of north has to parse the map
  // again.
  CG_ParseCompassMap(localClient);
}

void CG_ParseCompassMap(int localClient) {
  CgCompassLevel& level = G(localClient).level;
  const char* cursor = CL_ConfigstringText(CG_CS_COMPASS_MAP);
  level.map = RegisterNamed(Com_ParseToken(&cursor), kMapMaterialFlags);
  float c[4];
  for (float& v : c) v = ParseCoordinate(Com_ParseToken(&cursor));
  level.corner[0] = c[0];
  level.corner[1] = c[1];
  level.farCorner[0] = c[2];
  level.farCorner[1] = c[3];
  const float dx = c[2] - c[0], dy = c[3] - c[1];
  // The sweep axis (sin N, -cos N) across, the north vector down.
  level.size[0] = level.north[1] * dx - level.north[0] * dy;
  // The size is the corner-to-corner vector projected on the two map axes. With north at 90
  // degrees, corners (-1000, 1000) and (1000, -1000) give 2000 by 2000.
  level.size[1] = -(dx * level.north[0] + dy * level.north[1]);
  for (float& s : level.size) {
    // The sweep drawing divides by the map width, so a zero or non-finite size, as from an empty
    // configstring, is replaced by the default.
    if (s == 0.0f || !std::isfinite(s)) s = CG_COMPASS_DEFAULT_MAP_SIZE;
  }
}

void CG_ParseCompassOverlayMaterial(int localClient) {
  G(localClient).level.overlay = RegisterNamed(CL_ConfigstringText(CG_CS_COMPASS_OVERLAY), kOverlayMaterialFlags);
}

// ---- Sweeps ----

float CG_RadarSweepOffset(int localClient, float phase) {
  const CgCompassLevel& level = G(localClient).level;
  const float range = Number(g_compassDvars.range, 1500.0f);
  // The margin is half the larger of two widths, one from the compass range and one from the map.
  // Range 1500 at 0.4 gives 600 + 2121 = 2721, a 4000-unit map at 0.15 gives 600, so the margin is
  // about 1361.
  const float margin = std::fmax(range * Number(g_compassDvars.sweepMargin, 0.4f) + range * std::sqrt(2.0f),
                                 level.size[0] * Number(g_compassDvars.sweepMapFraction, 0.15f)) *
                       0.5f;
  const float axisCorner = level.north[1] * level.corner[0] - level.north[0] * level.corner[1];
  // Phase 0 lies one margin before the map's corner and phase 1 one margin past the far side, so
  // the line starts and ends outside the map.
  return axisCorner - margin + (level.size[0] + 2.0f * margin) * phase;
}

namespace {

// The sweep line's offsets at two phases, taken once for every item a sweep step tests.
struct SweepStep {
  float oldOffset, newOffset;
};

SweepStep StepOf(int localClient, float oldPhase, float newPhase) {
  return {CG_RadarSweepOffset(localClient, oldPhase), CG_RadarSweepOffset(localClient, newPhase)};
}

bool Crosses(const CgCompassLevel& level, const float* position, const SweepStep& step) {
  const float along = level.north[1] * position[0] - level.north[0] * position[1];
  // True when the two offsets lie on different sides of the point. An item exactly on the old
  // offset counts and one on the new offset does not, so a step from 100 to 140 leaves 140 to the
  // next step and nothing is hit twice.
  return (along - step.oldOffset < 0.0f) != (along - step.newOffset < 0.0f);
}

}  // namespace

bool CG_CrossesRadarSweep(int localClient, const float* position, float oldPhase, float newPhase) {
  return Crosses(G(localClient).level, position, StepOf(localClient, oldPhase, newPhase));
}

// Copies the actor's current position and yaw into the revealed fields and stamps the time. It
// refuses an actor whose position is out of date, or one hidden from radar unless the viewer has
// the matching perk. The appearance words must be fresh before the call, as the hidden bit is read
// from them.
bool CG_RevealCompassActor(int localClient, CompassActor* actor, int32_t now) {
  if (!CG_CompassIsCurrent(&actor->updateTime, now)) return false;
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if ((actor->words[1] & CG_ACTOR_RADAR_HIDDEN) && !(v.perks[2] & kPerkSeesRadarHidden)) return false;
  memcpy(actor->revealedPosition, actor->position, sizeof(actor->position));
  actor->radarTime = now;
  actor->revealedYaw = actor->yaw;
  return true;
}

static float AdvanceSweep(float phase, bool on, bool fast, int32_t frameMs) {
  // Switching the radar off resets the phase, so the next sweep starts from the beginning.
  if (!on) return 0.0f;
  const float seconds = fast ? kSweepFastSeconds : kSweepSlowSeconds;
  const float p = phase + static_cast<float>(frameMs) / (seconds * 1000.0f);
  // Keeps just the fraction, so the sweep wraps round. At the slow speed, 0.99 plus 80 ms becomes
  // 1.01 and then 0.01.
  return p - std::floor(p);
}

static void SweepActors(int localClient, const CgClientGameGlobalsView& v, float oldPhase, float newPhase) {
  CgCompassGlobals& g = G(localClient);
  const SweepStep step = StepOf(localClient, oldPhase, newPhase);
  for (int i = 0; i < CG_COMPASS_DRAWN_ACTORS; i++) {
    const CgClientInfo* ci = CG_GetClientInfo(localClient, i);
    if (!ci || !ci->valid) continue;
    CompassActor& a = g.actors[i];
    const bool enemy = v.team == CG_TEAM_FREE ? i != v.clientNum : static_cast<int>(ci->team) != v.team;
    a.flags = enemy ? (a.flags | CG_ACTOR_ENEMY) : (a.flags & ~CG_ACTOR_ENEMY);
    // Passes only actors with the enemy bit set and the not-alive bit clear.
    if ((a.flags & (CG_ACTOR_ENEMY | CG_ACTOR_NOT_ALIVE)) != CG_ACTOR_ENEMY) continue;
    if (!Crosses(g.level, a.position, step)) continue;
    // Must come before the reveal, which tests the radar-hidden bit in these words.
    CopyWords(&a, ci);
    CG_RevealCompassActor(localClient, &a, v.now);
  }
}

// Freezes where the sentry is now. The drawing code uses this copy while the sentry itself is not
// visible, so later movement stays hidden until the next ping.
static void PingSentry(CgCompassSentry* s, int32_t now) {
  s->pingedTime = now;
  memcpy(s->shownPosition, s->position, sizeof(s->position));
  s->shownYaw = s->yaw;
}

static void SweepSentries(int localClient, const CgClientGameGlobalsView& v, float oldPhase, float newPhase) {
  // Casters, and viewers with enemies shown, already see sentries live, so a ping would add
  // nothing.
  if (CG_CompassShowEnemies() || v.caster) return;
  CgCompassGlobals& g = G(localClient);
  const SweepStep step = StepOf(localClient, oldPhase, newPhase);
  for (CgCompassSentry& s : g.sentries) {
    if (!CG_CompassIsCurrent(&s.lastSeen, v.now) || s.friendly) continue;
    if (Crosses(g.level, s.position, step)) PingSentry(&s, v.now);
  }
}

void CG_UpdateRadarSweep(int localClient) {
  CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  if (!g || !f) return;
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  // Leaves both phases as they are, so the sweep goes on from the same place after the killcam.
  if (v.killcam) return;
  const float old1 = g->ownSweep, old2 = g->enemySweep;
  g->previousOwnSweep = old1;
  g->ownSweep = AdvanceSweep(old1, f->ownRadar != 0, f->ownFastSweep != 0, v.frameTime);
  g->enemySweep = AdvanceSweep(old2, f->enemyRadar != 0, f->enemyFastSweep != 0, v.frameTime);
  // A wrap or a switched-off radar makes the phase fall, and testing such a step would count
  // nearly everything on the map as crossed. The margin at both ends keeps the skipped stretch
  // outside the map.
  if (g->ownSweep > old1) {
    SweepActors(localClient, v, old1, g->ownSweep);
    SweepSentries(localClient, v, old1, g->ownSweep);
  }
  // The enemy line passing over the player's own position raises the alert, once for each
  // crossing.
  if (g->enemySweep > old2 && CG_CrossesRadarSweep(localClient, v.playerOrigin, old2, g->enemySweep)) {
    g->enemyAlertTime = v.now;
    CG_PlaySoundOnEntity(localClient, v.clientNum, SND_FindAliasList("uav_ping_alert"));
  }
}

// ---- Actors ----

static void MarkEnemy(CompassActor* a, bool enemy) { a->flags = enemy ? (a->flags | CG_ACTOR_ENEMY) : (a->flags & ~CG_ACTOR_ENEMY); }

// Refreshes one actor from its snapshot entity. The entity number indexes the actor array
// directly, so the caller must have checked its range. Flags and appearance are updated even for
// an entity that turns out not to be alive, but its position and time then stay at their last
// values.
static void UpdateSnapshotActor(int localClient, const CgClientGameGlobalsView& v, const EntityState& es) {
  const int num = es.number;
  // An agent has its client info under its own entity number, while other entities carry a client
  // number.
  const int clientNum = es.eType == kEntityAgent ? num : es.clientNum;
  const CgClientInfo* ci = CG_GetClientInfo(localClient, clientNum);
  if (!ci || !ci->valid) return;
  CompassActor& a = G(localClient).actors[num];
  const bool agent = es.eType == kEntityAgent;
  a.ownerClient = agent ? es.otherEntityNum : -1;
  bool enemy;
  // Comes first so that the viewer's own agent is friendly even without teams, where the last
  // branch makes everyone an enemy.
  if (agent && a.ownerClient == v.clientNum) {
    enemy = false;
  } else if (v.caster) {
    enemy = static_cast<int>(ci->team) != CG_TEAM_ALLIES;
  } else {
    enemy = v.team == CG_TEAM_FREE || static_cast<int>(ci->team) != v.team;
  }
  MarkEnemy(&a, enemy);
  // Starts as not alive and is cleared only after the type and state checks below, so the early
  // return leaves the actor out of sweeps and waves.
  a.flags |= CG_ACTOR_NOT_ALIVE;
  CopyWords(&a, ci);
  a.flags = (es.eFlags & kEFlagNoFiringMark) ? (a.flags | CG_ACTOR_NO_FIRING_MARK) : (a.flags & ~CG_ACTOR_NO_FIRING_MARK);
  if ((es.eType != kEntityPlayer && !agent) || (es.eFlags & (kEFlagHidden | kEFlagDead))) return;
  const ClientEntity* cent = CG_GetClientEntity(localClient, num);
  a.flags &= ~CG_ACTOR_NOT_ALIVE;
  // Speed needs an earlier position and a time step above zero. It must be worked out before
  // position and time are overwritten: 20 units in 50 ms gives 400 units a second.
  if (a.updateTime != 0 && a.updateTime != v.now) {
    const float dx = cent->lerpOrigin[0] - a.position[0], dy = cent->lerpOrigin[1] - a.position[1],
                dz = cent->lerpOrigin[2] - a.position[2];
    a.speed = std::sqrt(dx * dx + dy * dy + dz * dz) / static_cast<float>(v.now - a.updateTime) * 1000.0f;
  }
  CG_SetCompassActorPosition(localClient, &a, cent->lerpOrigin);
  a.updateTime = v.now;
  a.yaw = cent->lerpAngles[1];
  if (num < CG_COMPASS_PARTY_CLIENTS && Session_IsMemberTalking(Session_GetPartySession(), num)) {
    // Pushed ahead on each frame in which the member talks, so the mark runs out by itself 50 ms
    // after the last one.
    a.talkingUntil = v.now + kTalkingMs;
  }
  // Renewed only after it has run out. A mark set at 1000 lasts until 4000, and a flag that is
  // still set then starts a new one on the first later frame.
  if ((es.eFlags & kEFlagShownOnCompass) && a.firingMark < v.now) a.firingMark = v.now + kFiringMarkMs;
}

// Unpacks one actor from a single word: 6 bits of client number, 9 bits each of x and y, and 8
// bits of yaw. The position is relative to the viewer in steps of 4 units, so 255 means no offset
// and 511 means 1024. A yaw of 64 is 90 degrees. Height is not sent, so the viewer's is used.
static void UpdateExtraActor(int localClient, const CgClientGameGlobalsView& v, uint32_t word, uint32_t status) {
  const int clientNum = static_cast<int>(word & 63u);
  const CgClientInfo* ci = CG_GetClientInfo(localClient, clientNum);
  if (!ci || clientNum >= CG_COMPASS_ACTOR_COUNT) return;
  CompassActor& a = G(localClient).actors[clientNum];
  MarkEnemy(&a, v.team == CG_TEAM_FREE ? clientNum != v.clientNum : static_cast<int>(ci->team) != v.team);
  a.flags &= ~CG_ACTOR_NOT_ALIVE;
  CopyWords(&a, ci);
  const float pos[3] = {v.viewOrigin[0] + static_cast<float>((word >> 6) & 511u) * 4.0f - 1020.0f,
                        v.viewOrigin[1] + static_cast<float>((word >> 15) & 511u) * 4.0f - 1020.0f, v.viewOrigin[2]};
  CG_SetCompassActorPosition(localClient, &a, pos);
  a.updateTime = v.now;
  a.yaw = static_cast<float>(word >> 24) * 1.40625f;
  if ((status & kStatusExtraActorFiring) && a.firingMark < v.now) a.firingMark = v.now + kFiringMarkMs;
}

void CG_UpdateCompassActors(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  if (!cgs || !f || !CG_GetCompassGlobals(localClient)) return;
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (v.killcam || !v.valid || (v.team == CG_TEAM_SPECTATOR && !v.caster)) return;
  if (const ClientGameSnapshot* snap = cgs->currentSnapshot) {
    // Limits the count to the array's capacity before indexing it.
    const int count = snap->numEntities < CG_MAX_SNAPSHOT_ENTITIES ? snap->numEntities : CG_MAX_SNAPSHOT_ENTITIES;
    for (int i = 0; i < count; i++) {
      if (snap->entities[i].number < CG_COMPASS_DRAWN_ACTORS) UpdateSnapshotActor(localClient, v, snap->entities[i]);
    }
  }
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (f->extraActor) UpdateExtraActor(localClient, v, f->extraActor, ps ? ps->statusFlags : 0);
  // Comes last so that the waves are tested against the positions just stored.
  CG_UpdateRadarWaves(localClient);
}

CompassActor* CG_GetCompassActor(int localClient, int entityNum) {
  // Only the first local client gets actors through this call, so callers must expect null.
  if (localClient != 0 || entityNum < 0 || entityNum >= CG_COMPASS_ACTOR_COUNT) return nullptr;
  return &G(0).actors[entityNum];
}

void CG_CompassActorFired(int localClient, const ClientEntity* cent, const float* position, int32_t duration,
                          bool silenced) {
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  const int num = cent->currentState.number;
  if (v.killcam || !v.valid || num >= CG_COMPASS_ACTOR_COUNT) return;
  const int clientNum = cent->currentState.eType == kEntityAgent ? num : cent->currentState.clientNum;
  const CgClientInfo* ci = CG_GetClientInfo(localClient, clientNum);
  if (!ci || !ci->valid || ci->team == CG_TEAM_SPECTATOR) return;
  CompassActor& a = G(localClient).actors[num];
  // Holds the time at which the firing mark ends, not the time of the shot.
  a.fireTime = v.now + duration;
  const bool enemy = v.team == CG_TEAM_FREE ? clientNum != v.clientNum : static_cast<int>(ci->team) != v.team;
  MarkEnemy(&a, enemy);
  CopyWords(&a, ci);
  if (enemy) {
    // Gunfire shows an enemy without any radar. The position must be set before it is copied to
    // the revealed one, and the yaw is the last known one. A friendly actor needs no reveal, so
    // its position is left alone.
    CG_SetCompassActorPosition(localClient, &a, position);
    memcpy(a.revealedPosition, a.position, sizeof(a.position));
    a.revealedYaw = a.yaw;
  }
  a.silenced = silenced;
}

// ---- Scramblers, waves ----

void CG_SetScramblerMarker(int localClient, int clientNum, const float* position) {
  if (CG_CompassViewer(localClient).killcam || clientNum < 0 || clientNum >= CG_COMPASS_SCRAMBLER_COUNT) return;
  // Each client has one marker, so a second call before the next draw just moves it.
  CgScramblerMarker& m = G(localClient).scramblers[clientNum];
  memcpy(m.position, position, sizeof(m.position));
  m.active = 1;
}

// Takes the first slot with start time 0, or else the wave that started earliest, which is then
// cut short. The returned slot number lets a source move its wave later.
int CG_SpawnRadarWave(int localClient, const float* position, int32_t duration, float radius) {
  CgCompassGlobals& g = G(localClient);
  int slot = 0;
  for (int i = 0; i < CG_COMPASS_WAVE_COUNT; i++) {
    if (g.waves[i].startTime == 0) {
      slot = i;
      break;
    }
    if (g.waves[i].startTime < g.waves[slot].startTime) slot = i;
  }
  for (CgRadarWaveSource& s : g.sources) {
    // A source still tied to the reused slot would otherwise drag the new wave along with its own
    // entity.
    if (s.wave == slot) s.wave = -1;
  }
  CgRadarWave& w = g.waves[slot];
  // Clearing the slot also clears its hit flags, so the new wave can reveal actors and sentries
  // that the old one had already hit.
  w = {};
  memcpy(w.origin, position, sizeof(w.origin));
  w.startTime = CG_CompassViewer(localClient).now;
  w.duration = duration;
  w.radius = radius;
  return slot;
}

// Lets an entity send out a wave every two seconds. It has to be called between wave updates for
// as long as the entity is active, because CG_UpdateRadarWaves drops a source that was not seen.
// With no free entry left, the entity sends out no wave.
void CG_RadarWaveSource(int localClient, const ClientEntity* cent, const float* position) {
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (v.killcam) return;
  CgCompassGlobals& g = G(localClient);
  const int16_t num = static_cast<int16_t>(cent->currentState.number);
  CgRadarWaveSource* src = nullptr;
  for (CgRadarWaveSource& s : g.sources) {
    if (s.entityNum == num) src = &s;
  }
  for (int i = 0; !src && i < CG_COMPASS_WAVE_SOURCE_COUNT; i++) {
    if (g.sources[i].entityNum == static_cast<int16_t>(CG_COMPASS_NO_ENTITY)) {
      src = &g.sources[i];
      *src = {num, 0, -1, 0};
    }
  }
  if (!src) return;
  src->seen = 1;
  if (v.now <= src->nextWaveTime) {
    // Until the next wave is due, the current one follows the moving entity.
    if (src->wave >= 0) memcpy(g.waves[src->wave].origin, position, sizeof(float) * 3);
    return;
  }
  src->nextWaveTime = v.now + kWaveSourceMs;
  const int wave = CG_SpawnRadarWave(localClient, position, kWaveSourceMs, kWaveSourceRadius);
  // Set after the spawn, which detaches the sources of the slot it reuses, possibly including this
  // one.
  src->wave = wave;
}

// Returns the plain distance in three dimensions, not its square.
static float Distance2(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

static void PlayWavePing(int localClient, int entityNum, const float* at, const float* viewer, float radius) {
  const float d = Distance2(at, viewer);
  // Heard within twice the wave's radius, with the distance passed as a fraction of that limit.
  // For a radius of 700, a target 350 units away gives 350 / 1400 = 0.25.
  if (d < 2.0f * radius) CG_PlayUavPing(localClient, entityNum, at, d / (2.0f * radius));
}

void CG_UpdateRadarWaves(int localClient) {
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (v.killcam) return;
  CgCompassGlobals& g = G(localClient);
  const bool sentries = !CG_CompassShowEnemies() && !v.caster;
  for (CgRadarWave& w : g.waves) {
    if (w.startTime == 0) continue;
    // Frees an expired wave, and also one with a start time in the future or no duration. The
    // division below relies on this.
    if (!(w.startTime <= v.now && v.now <= w.startTime + w.duration) || w.duration <= 0) {
      w.startTime = 0;
      continue;
    }
    // The front grows evenly with time: halfway through its life, a wave of radius 700 reaches
    // 350.
    const float r = static_cast<float>(v.now - w.startTime) / static_cast<float>(w.duration) * w.radius;
    for (int i = 0; i < CG_COMPASS_ACTOR_COUNT; i++) {
      CompassActor& a = g.actors[i];
      if ((a.flags & (CG_ACTOR_ENEMY | CG_ACTOR_NOT_ALIVE)) != CG_ACTOR_ENEMY || w.actorHit[i]) continue;
      if (Distance2(a.position, w.origin) > r) continue;
      // Marked before the reveal, so each wave tries an actor once. One that is refused as hidden
      // is not tried again by the same wave.
      w.actorHit[i] = 1;
      if (CG_RevealCompassActor(localClient, &a, v.now)) PlayWavePing(localClient, i, a.position, v.playerOrigin, w.radius);
    }
    for (int i = 0; sentries && i < CG_COMPASS_SENTRY_COUNT; i++) {
      CgCompassSentry& s = g.sentries[i];
      if (s.friendly || w.sentryHit[i] || !CG_CompassIsCurrent(&s.lastSeen, v.now) || Distance2(s.position, w.origin) > r) continue;
      w.sentryHit[i] = 1;
      PingSentry(&s, v.now);
      PlayWavePing(localClient, s.entityNum, s.position, v.playerOrigin, w.radius);
    }
  }
  for (CgRadarWaveSource& s : g.sources) {
    // A source not reported since the last update gives up its entry, but a wave it has already
    // sent runs on to its end. Clearing the flag on the others makes them report again.
    if (!s.seen) s.entityNum = static_cast<int16_t>(CG_COMPASS_NO_ENTITY);
    s.seen = 0;
  }
}

// ---- Missiles, planes, sentries ----

bool CG_EntityShownOnCompass(const ClientEntity* cent) {
  return cent && (cent->currentState.eFlags & kEFlagShownOnCompass) != 0;
}

void CG_TrackCompassMissile(int localClient, const ClientEntity* cent) {
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (v.killcam || !cent) return;
  const EntityState& es = cent->currentState;
  const bool missile = es.eType == kEntityMissile && (v.perks[2] & kPerkMissiles);
  // The perk lets the viewer track missiles without the compass flag. The test comes before the
  // slot search, so an unwanted entity cannot push out a tracked one.
  if (!missile && !(es.eFlags & kEFlagShownOnCompass)) return;
  CgCompassMissile* m = FindSlot(G(localClient).missiles, CG_COMPASS_MISSILE_COUNT, es.number);
  m->lastSeen = v.now;
  // An owner outside the drawn actors is stored as -1, which stands for no known owner.
  m->ownerClient = es.otherEntityNum >= 0 && es.otherEntityNum < CG_COMPASS_DRAWN_ACTORS ? es.otherEntityNum : -1;
  m->yaw = YawOf(cent);
  memcpy(m->position, cent->lerpOrigin, sizeof(m->position));
}

static const Material* PlaneIcon(int index) {
  // Index 0 means no icon, and the plane drawing skips a plane whose icon is null.
  if (index <= 0 || index >= CG_PLANE_ICON_COUNT) return nullptr;
  return RegisterNamed(CL_ConfigstringText(CG_CS_PLANE_ICONS + index), kMapMaterialFlags);
}

void CG_TrackCompassPlane(int localClient, const ClientEntity* cent, int friendlyIconIndex, int enemyIconIndex) {
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (v.killcam || !cent) return;
  const EntityState& es = cent->currentState;
  CgCompassPlane* p = FindSlot(G(localClient).planes, CG_COMPASS_PLANE_COUNT, es.number);
  p->lastSeen = v.now;
  memcpy(p->position, cent->lerpOrigin, sizeof(p->position));
  p->yaw = YawOf(cent);
  // A plane's owner is the server's first type word, not its related entity.
  const uint32_t owner = es.typeData[0];
  // The comparison is unsigned, so a word that would be negative as a signed number is also too
  // large and becomes -1.
  p->ownerClient = owner < static_cast<uint32_t>(CG_COMPASS_DRAWN_ACTORS) ? static_cast<int32_t>(owner) : -1;
  p->friendlyIcon = PlaneIcon(friendlyIconIndex);
  p->enemyIcon = PlaneIcon(enemyIconIndex);
}

void CG_TrackCompassSentry(int localClient, const ClientEntity* cent) {
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (v.killcam || !cent) return;
  const EntityState& es = cent->currentState;
  // A sentry already tracked keeps its slot contents, so its fired and pinged times carry over
  // while position and yaw are refreshed.
  CgCompassSentry* s = FindSlot(G(localClient).sentries, CG_COMPASS_SENTRY_COUNT, es.number);
  s->lastSeen = v.now;
  memcpy(s->position, cent->lerpOrigin, sizeof(s->position));
  s->yaw = CG_CompassWrap360(cent->lerpAngles[1]);
  const int owner = es.otherEntityNum;
  bool friendly = false;
  // Tested before any team, so the viewer's own sentry is friendly even without teams. Otherwise a
  // caster sees the allies' sentries as friendly, and an owner who is free or a spectator never
  // makes one friendly.
  if (owner == v.clientNum) {
    friendly = true;
  } else if (owner >= 0 && owner < CG_COMPASS_DRAWN_ACTORS) {
    const CgClientInfo* ci = CG_GetClientInfo(localClient, owner);
    const int team = ci ? static_cast<int>(ci->team) : CG_TEAM_SPECTATOR;
    if (v.caster) {
      friendly = team == CG_TEAM_ALLIES;
    } else if (team != CG_TEAM_FREE && team != CG_TEAM_SPECTATOR) {
      friendly = team == v.team;
    }
  }
  s->friendly = friendly;
}

// Needs a valid entity, as its state is read at once. A flagged turret goes into both the missile
// and the sentry arrays, and the missile drawing then passes over it because of its type.
void CG_FeedCompassEntity(int localClient, const ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  if (es.eType == kEntityMissile || CG_EntityShownOnCompass(cent)) CG_TrackCompassMissile(localClient, cent);
  if (es.eType == kEntityTurret && CG_EntityShownOnCompass(cent)) CG_TrackCompassSentry(localClient, cent);
}
