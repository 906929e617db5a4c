// Compass player icons: friends as arrows facing where they look, enemies while a shot, a radar
// hit or the rules reveal them; the shot marks of the weapon-fire code and the actor reset.

#include <cstring>

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/predict/cg_predict.h"
#include "core/config/dvar.h"
#include "ui/menus/ui_main.h"

namespace {

// Draws the icons of other actors on the compass and full map, and keeps the shot and reveal state
// those icons depend on. The friendly pass draws from live positions; the enemy pass chooses
// between the live position and the last revealed one, and fades the latter with age. Both passes
// read the shared actor records, which the position setter and the weapon-fire entry update
// between draws. The enemy pass also writes two result flags back into each record. The reset
// empties this shared state but carries over the level's map frame and the tape transition.
constexpr int kEntityPlayer = 1, kEntityTurret = 11, kEntityAgent = 18;
constexpr int32_t kEFlagShownOnCompass = 0x200;
constexpr float kParty[4] = {1.0f, 0.89f, 0.44f, 1.0f};
constexpr float kFriend[4] = {0.33f, 0.76f, 0.98f, 1.0f};
constexpr float kCasterEnemy[4] = {0.78f, 0.24f, 0.24f, 1.0f};
constexpr float kCasterFriend[4] = {0.51f, 0.84f, 1.0f, 1.0f};
constexpr float kWhite[4] = {1, 1, 1, 1};

// The icon's offset from the rectangle centre; false when it is clamped and clamped icons hide.
bool Place(int kind, const float* drawn, const float* up, float scale, const float* viewOrigin, const float* position,
           float* centre) {
  // centre is filled whether or not the icon is clamped; the result only says whether to draw it.
  // An unregistered clampIcons setting counts as on, so clamped icons stay visible.
  const bool clamped = CG_CompassPlace(kind, drawn, up, viewOrigin, position, scale, nullptr, centre);
  return !clamped || !g_compassDvars.clampIcons || g_compassDvars.clampIcons->current.enabled;
}

// Falls back while the setting is unregistered. The value is in seconds, so callers multiply by
// 1000 before comparing it with game times.
float Seconds(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }

}  // namespace

float CG_CompassIconAngle(int localClient, int kind, float yaw) {
  const float north = CG_GetCompassGlobals(localClient)->level.northYaw;
  // Only the compass can turn with the view; the full map stays on the level's north even when
  // rotation is on. With reference 90 and yaw 350 the difference is -260, which wraps to 100.
  const float reference =
      kind == CG_COMPASS_KIND_COMPASS && CG_CompassRotates() ? CG_CompassViewYaw(localClient) : north;
  return CG_CompassWrap360(reference - yaw);
}

// The item's colour parameter is unnamed because the icons take fixed colours by relation to the
// viewer, so the item's alpha has no effect on them.
void CG_DrawCompassFriendlies(int localClient, int kind, const float* origin, const UIRectDef* rect, const float*,
                              const float (*warp)[2]) {
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (!f || (f->remoteEntity >= 0 && f->remoteHudMode <= -2)) return;
  if (!v.valid || (v.team == CG_TEAM_SPECTATOR && !v.caster)) return;
  float drawn[4], up[2], w, h;
  CG_CompassCalcDimensions(kind, rect, origin, &drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  CG_GetCompassUpAxis(localClient, up);
  CG_GetCompassIconSize(kind, &w, &h);
  const float scale = CG_CompassWorldScale(localClient, kind, drawn);
  CgCompassGlobals& g = *CG_GetCompassGlobals(localClient);
  for (int i = 0; i < CG_COMPASS_DRAWN_ACTORS; i++) {
    CompassActor& a = g.actors[i];
    // The viewer's own slot is skipped, as are records not updated recently enough to trust their
    // position.
    if (i == v.clientNum || !CG_CompassIsCurrent(&a.updateTime, v.now)) continue;
    const bool enemy = (a.flags & CG_ACTOR_ENEMY) != 0;
    // Enemies pass only for a caster, who sees both teams through this function;
    // CG_DrawCompassEnemies returns early for casters, so no actor is drawn twice.
    if (enemy && !v.caster) continue;
    float centre[2];
    if (!Place(kind, drawn, up, scale, v.viewOrigin, a.position, centre)) continue;
    const CgClientInfo* ci = CG_GetClientInfo(localClient, i);
    // The index limit comes first, so the party lookup is never made for slots 18 to 41.
    const bool party = i < CG_COMPASS_PARTY_CLIENTS && ci && ci->valid && CG_IsClientInMyParty(localClient, i);
    // Caster colours take precedence over the party colour.
    const float* color = v.caster ? (enemy ? kCasterEnemy : kCasterFriend) : (party ? kParty : kFriend);
    const float angle = CG_CompassIconAngle(localClient, kind, a.yaw);
    // Minion is tested before juggernaut, so an actor with both bits gets the minion icon. Both
    // icons are unrotated and white, and the continue keeps them from blinking while firing.
    if (a.words[2] & CG_ACTOR_KIND_MINION) {
      CG_CompassDrawIcon(localClient, drawn, rect, centre, w, h, 0, false, kWhite,
                         CG_CompassMaterial(CG_COMPASS_MAT_MINION_FRIEND), warp);
      continue;
    }
    if (a.words[2] & CG_ACTOR_KIND_JUGGERNAUT) {
      CG_CompassDrawIcon(localClient, drawn, rect, centre, w, h, 0, false, kWhite,
                         CG_CompassMaterial(CG_COMPASS_MAT_JUGG_FRIEND), warp);
      continue;
    }
    // Drawn before the arrow so it lies underneath, and before the blink test so it stays up while
    // the arrow is blinked off.
    if (v.caster && CG_GetStatic()->highlightedClient == i) {
      CG_CompassDrawIcon(localClient, drawn, rect, centre, w, h, angle, true, kWhite,
                         CG_CompassMaterial(CG_COMPASS_MAT_HIGHLIGHT), warp);
    }
    // fireTime can lie ahead of now; until it passes, the arrow is left out in the off phase of
    // the blink.
    if (a.fireTime >= v.now && CG_CompassArrowBlinkOff(v.now)) continue;
    CG_CompassDrawIcon(localClient, drawn, rect, centre, w, h, angle, true, color,
                       CG_CompassMaterial(CG_COMPASS_MAT_ARROW), warp);
  }
}

void CG_DrawCompassEnemies(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                           const float (*warp)[2]) {
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (!f) return;
  const float a0 = CG_GetCompassAlpha(localClient, CG_GetHudSetTimes()->compass, kind) * color[3];
  if (a0 == 0.0f || !v.valid || v.caster || v.team == CG_TEAM_SPECTATOR) return;
  const bool showAll = CG_CompassShowEnemies();
  const float shotMs = Seconds(g_compassDvars.shotTime, 2.0f) * 1000.0f;
  const float radarMs = Seconds(g_compassDvars.radarHitTime, 4.0f) * 1000.0f;
  float drawn[4], up[2], w, h;
  CG_CompassCalcDimensions(kind, rect, origin, &drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  CG_GetCompassUpAxis(localClient, up);
  CG_GetCompassIconSize(kind, &w, &h);
  const float scale = CG_CompassWorldScale(localClient, kind, drawn);
  CgCompassGlobals& g = *CG_GetCompassGlobals(localClient);
  const float now = static_cast<float>(v.now);
  for (int i = 0; i < CG_COMPASS_DRAWN_ACTORS; i++) {
    CompassActor& a = g.actors[i];
    // Cleared ahead of every continue, so an actor skipped below does not keep a mark from an
    // earlier pass.
    a.flags &= ~(CG_ACTOR_DRAWN_FIRING | CG_ACTOR_RECENTLY_REVEALED);
    if (!(a.flags & CG_ACTOR_ENEMY)) continue;
    const uint32_t kindWord = a.words[2];
    // current means the live position may be shown. Otherwise the icon stays at the spot stored
    // when the actor was revealed.
    const bool current = showAll || (kindWord & (CG_ACTOR_KIND_SHOWN_A | CG_ACTOR_KIND_SHOWN_FACING |
                                                 CG_ACTOR_KIND_JUGGERNAUT | CG_ACTOR_KIND_MINION));
    // Staleness matters only for live positions; a revealed spot remains drawable after updates
    // stop, until its fade ends.
    if (current && !CG_CompassIsCurrent(&a.updateTime, v.now)) continue;
    // Zero means no shot recorded, and is tested separately because early in a level 0 + shotMs
    // could still exceed now.
    const bool fired = a.fireTime != 0 && static_cast<float>(a.fireTime) + shotMs > now;
    const bool seen = current || (a.radarTime != 0 && static_cast<float>(a.radarTime) + radarMs > now);
    if (!fired && !seen) continue;
    float centre[2];
    if (!Place(kind, drawn, up, scale, v.viewOrigin, current ? a.position : a.revealedPosition, centre)) continue;
    const bool radarPast = a.radarTime < v.now;
    // Radar fade: with radarMs 4000 and a hit 1000 ms ago, r is 0.75. For an actor shown only by
    // its shot, r can be negative, and the first draw below is then skipped.
    const float r = current || !radarPast ? 1.0f : 1.0f - (now - static_cast<float>(a.radarTime)) / radarMs;
    // Same form over a fixed second: 400 ms after the hit it is 0.6, and past 1000 ms it is
    // negative, so the recently-revealed flag stays clear.
    const float recent = current || !radarPast ? 1.0f : 1.0f - (now - static_cast<float>(a.radarTime)) / 1000.0f;
    const float shot = a.fireTime >= v.now ? 1.0f : 1.0f - (now - static_cast<float>(a.fireTime)) / shotMs;
    const bool facing = f->enemyDirection || (kindWord & CG_ACTOR_KIND_SHOWN_FACING);
    const float angle = facing ? CG_CompassIconAngle(localClient, kind, current ? a.yaw : a.revealedYaw) : 0.0f;
    int mat = facing ? CG_COMPASS_MAT_ENEMY_FACING : CG_COMPASS_MAT_ENEMY;
    bool rotated = true;
    if (kindWord & CG_ACTOR_KIND_MINION) {
      mat = CG_COMPASS_MAT_MINION_ENEMY;
      rotated = false;
    } else if (kindWord & CG_ACTOR_KIND_JUGGERNAUT) {
      mat = CG_COMPASS_MAT_JUGG_ENEMY;
      rotated = false;
    }
    const Material* material = CG_CompassMaterial(mat);
    float c[4] = {color[0], color[1], color[2], 0};
    if (r >= 0.0f) {
      c[3] = r * a0;
      CG_CompassDrawIcon(localClient, drawn, rect, centre, w, h, angle, rotated, c, material, warp);
    }
    // A second draw over the first, so a visible enemy that has just fired looks stronger and then
    // settles back as shot falls to 0.
    if (fired && shot >= 0.0f) {
      c[3] = shot * a0;
      CG_CompassDrawIcon(localClient, drawn, rect, centre, w, h, angle, rotated, c, material, warp);
      if (!(a.flags & CG_ACTOR_NO_FIRING_MARK)) a.flags |= CG_ACTOR_DRAWN_FIRING;
    }
    if (recent >= 0.0f) a.flags |= CG_ACTOR_RECENTLY_REVEALED;
  }
}

void CG_SetCompassActorPosition(int localClient, CompassActor* actor, const float* position) {
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  const CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  const int32_t now = CG_CompassViewer(localClient).now;
  // The sweep must have advanced since the last frame; when its phase wraps to a lower value, no
  // crossing is tested.
  if (f && g && f->ownRadar && (actor->flags & CG_ACTOR_ENEMY) && g->ownSweep > g->previousOwnSweep) {
    // The test gets a copy, so it cannot alter the actor's own updateTime.
    int32_t t = actor->updateTime;
    if (CG_CompassIsCurrent(&t, now) && CG_CrossesRadarSweep(localClient, position, g->previousOwnSweep, g->ownSweep)) {
      CG_RevealCompassActor(localClient, actor, now);
    }
  }
  // Copied last, so the reveal above runs while the record still holds the previous position.
  memcpy(actor->position, position, sizeof(actor->position));
}

void CG_CompassWeaponFired(int localClient, const ClientEntity* cent, int32_t duration) {
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (!cent || !f || v.killcam) return;
  // The limit here is -1, while the friendly pass stops at -2: in mode -1 friends are still drawn
  // but no shots are recorded.
  if ((f->remoteEntity >= 0 && f->remoteHudMode <= -1) || f->firePingSuppressed) return;
  const EntityState& es = cent->currentState;
  const bool silenced = BG_IsWeaponSilenced(es.weapon, es.weaponFlag != 0);
  if (es.eType == kEntityPlayer || es.eType == kEntityAgent) {
    CG_CompassActorFired(localClient, cent, cent->lerpOrigin, duration, silenced);
    return;
  }
  if (es.eType != kEntityTurret || !(es.eFlags & kEFlagShownOnCompass)) return;
  for (CgCompassSentry& s : CG_GetCompassGlobals(localClient)->sentries) {
    if (s.entityNum != es.number) continue;
    // The first slot with this entity number decides; if it is stale, the shot is dropped and no
    // other slot is searched.
    if (!CG_CompassIsCurrent(&s.lastSeen, v.now)) return;
    s.firedTime = v.now;
    // The shown position and yaw are a snapshot, so later movement of the sentry does not alter
    // where this shot was marked.
    memcpy(s.shownPosition, s.position, sizeof(s.position));
    s.shownYaw = s.yaw;
    return;
  }
}

void CG_ClearCompassActors() {
  CgCompassGlobals& g = *CG_GetCompassGlobals(0);
  // Saved across the wipe because both would otherwise be zeroed, and the level's size must never
  // be 0.
  const CgCompassLevel level = g.level;
  const CgTickerTransition ticker = g.ticker;
  g = {};
  g.level = level;
  g.ticker = ticker;
  // Zero is itself an entity number, so the zeroed slots need the explicit no-entity value to
  // avoid matching entity 0.
  for (CgCompassMissile& m : g.missiles) m.entityNum = CG_COMPASS_NO_ENTITY;
  for (CgCompassPlane& p : g.planes) p.entityNum = CG_COMPASS_NO_ENTITY;
  for (CgCompassSentry& s : g.sentries) s.entityNum = CG_COMPASS_NO_ENTITY;
  for (CgRadarWaveSource& s : g.sources) {
    s.entityNum = static_cast<int16_t>(CG_COMPASS_NO_ENTITY);
    // Zero would be a usable index into the waves array, so -1 stands for no wave.
    s.wave = -1;
  }
  CG_ResetTrackerSweeps();
}

void CG_ResetCompass() { CG_ClearCompassActors(); }
