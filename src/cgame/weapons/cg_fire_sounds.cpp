/*
 * Plays automatic gunfire, delayed sounds and bullet whizbys from one static block of state, which
 * CG_ResetWeaponSounds sets up and CG_UpdateWeaponSounds advances. A shot given to
 * CG_NoteFireLoopShot starts or feeds a record: the first is heard at once, later ones when the
 * update finds that a period has passed. Delayed sounds and repeated whizbys wait in small rings
 * that the same update drains. A whizby is placed by projecting the listener onto the bullet's
 * path and sounding both ends of a short segment there.
 */
#include "cgame/weapons/cg_fire_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_time.h"
#include "sound/snd_alias.h"
#include "sound/snd_helpers.h"

namespace {

constexpr int kWorld = 2046;
constexpr int kMaxShotWindowMs = 250;
constexpr int kEarlyShotFrameLimitMs = 34;
constexpr int kMaxCatchUpShots = 16;
constexpr int kWhizbyBands = 3;

struct CgFireLoop {
  uint64_t key;  // 0 free
  int localClientNum;
  uint32_t weapon;
  int hand;
  uint32_t context;
  bool alt;
  bool firstPerson;
  // While set, a played shot does not clear shotThisFrame, so the record goes on sounding without
  // new shots until CG_StopFireLoopsForEntity clears it or the window in the update runs out.
  bool keepAlive;
  int shotsReceived;
  int sinceShot;
  // Time towards the next shot, of which each shot played by the rhythm costs one period.
  int accumulator;
  int shotsPlayed;
  // A shot is waiting to be heard; it can stay set over several updates until a period is full.
  bool shotThisFrame;
  bool firstPending;
  bool burstLatch;
  int32_t handle;
  int period;
  // Since the last shot was heard; below 0 while shots wait in the mixer for their start delays.
  int sinceHeard;
};

struct CgDelayedSound {
  bool used;
  uint32_t due;
  int localClientNum;
  int entityNum;
  SndAliasList* alias;
  float position[3];
};

struct CgWhizbyRequest {
  int remaining;
  uint32_t next;
  int entityNum;
  int aliasSet;
  float start[3];
  float end[3];
};

struct CgFireSounds {
  CgFireLoop loops[CG_FIRE_LOOP_RECORDS];
  CgDelayedSound delayed[CG_DELAYED_SOUNDS];
  int delayedNext;
  CgWhizbyRequest whizby[CG_WHIZBY_REQUESTS];
  int whizbyNext;
  int whizbyRepeats;
  uint32_t whizbyDelay;
  uint32_t clock;
  int frameAverage;  // A, ms
  int spikeAverage;  // B, ms
  CgSoundRestoreRecord restore[CG_SOUND_RESTORE_RECORDS];
};

CgFireSounds s_fire;
uint32_t (*s_clock)() = Sys_GetTimeMs;

uint32_t Now() { return s_clock(); }

// Takes the entity's position as it is now, so shots sent with start delays are all placed where
// the shooter stands in this frame. Returns -1 when the entity cannot be found.
int32_t PlayShot(const CgFireLoop& r, uint32_t delayMs = 0) {
  const ClientEntity* cent = CG_GetClientEntity(r.localClientNum, static_cast<int>(r.key - 1));
  if (!cent) return -1;
  SndAliasList* alias = CG_SelectWeaponActionSound(r.localClientNum, r.weapon, r.alt, r.firstPerson, false, 0, false);
  if (delayMs) return CG_PlaySoundAliasAtDelayed(r.localClientNum, cent->currentState.number, cent->lerpOrigin, alias, delayMs);
  return CG_PlaySoundAliasAt(r.localClientNum, cent->currentState.number, cent->lerpOrigin, alias);
}

// A fire time of 60 ms or less gives 60, and 61 gives 61. The floor also keeps the update's
// division by the period from meeting 0.
int LoopPeriod(const CgFireLoop& r) {
  int32_t fireTime = 0, fireDelay = 0;
  BG_GetWeaponFireTiming(r.weapon, r.alt, r.hand != 0, std::max(r.shotsPlayed - 1, 0), &fireTime, &fireDelay);
  const int period = static_cast<int>(std::lround(static_cast<double>(fireTime)));
  return period < CG_FIRE_PERIOD_FLOOR + 1 ? CG_FIRE_PERIOD_FLOOR : period;
}

// Plays the first shot here so that it need not wait for an update. shotsPlayed stays 0 until the
// next update, which sees firstPending, counts this shot and plays nothing more for it.
void StartRecord(CgFireLoop& r) {
  r.shotsReceived = 1;
  r.shotsPlayed = 0;
  r.sinceShot = 0;
  r.accumulator = 0;
  r.shotThisFrame = true;
  r.firstPending = true;
  r.sinceHeard = 0;
  r.handle = PlayShot(r);
}

void RunDelayed(uint32_t now) {
  for (CgDelayedSound& d : s_fire.delayed) {
    // The signed difference holds when the 32-bit clock wraps: due at 0xFFFFFFF0 and now at 0x10
    // give 32, which is past due.
    if (!d.used || static_cast<int32_t>(now - d.due) < 0) continue;
    d.used = false;
    CG_PlaySoundAliasAt(d.localClientNum, d.entityNum, d.position, d.alias);
  }
}

void PlayWhizbyRequest(CgWhizbyRequest& w, uint32_t now) {
  w.remaining--;
  w.next = now + s_fire.whizbyDelay;
  CG_BulletWhizbyForPath(0, w.entityNum, w.start, w.end, w.aliasSet != 0);
}

}  // namespace

void CG_SetWeaponSoundClock(uint32_t (*clock)()) { s_clock = clock ? clock : Sys_GetTimeMs; }

// Clears the restored sound records too, so a restore has to come after it. Taking the clock here
// keeps the first update from counting the time before the reset, and one repeat means that a
// whizby plays when queued and not again.
void CG_ResetWeaponSounds() {
  s_fire = CgFireSounds{};
  s_fire.clock = Now();
  s_fire.whizbyRepeats = 1;
  s_fire.whizbyDelay = 0;
}

// entityKey must be the entity number plus 1: 0 marks a free record, and PlayShot takes the 1 off
// again.
void CG_NoteFireLoopShot(int localClientNum, uint64_t entityKey, uint32_t weapon, int hand, bool altMode,
                         bool firstPerson, bool, bool, uint32_t context, bool keepAlive) {
  CgFireLoop* found = nullptr;
  CgFireLoop* freeRecord = nullptr;
  for (CgFireLoop& r : s_fire.loops) {
    if (r.key == entityKey && (r.weapon & 0xFF) == (weapon & 0xFF) && r.hand == hand) {
      found = &r;
      break;
    }
    // The search goes on past a free slot, because the matching record may sit behind it and a
    // second record would double the sound.
    if (!freeRecord && r.key == 0) freeRecord = &r;
  }
  CgFireLoop probe{};
  probe.key = entityKey;
  probe.localClientNum = localClientNum;
  probe.weapon = weapon;
  probe.alt = altMode;
  probe.firstPerson = firstPerson;
  if (!found && !freeRecord) {
    // With the table full the shot is still heard, at once and outside any rhythm.
    PlayShot(probe);
    return;
  }
  CgFireLoop& r = found ? *found : *freeRecord;
  if (!found) {
    r = probe;
    r.hand = hand;
    r.context = context;
    StartRecord(r);
  } else if (!r.shotThisFrame) {
    r.shotThisFrame = true;
    // A shot that comes late after three or more played ones. With a 100 ms period, 120 ms since
    // the last one still counts as the same burst and resumes at a count of 2, which the early
    // play in the update accepts; from 150 ms on the record starts afresh and is heard at once.
    if (r.shotsPlayed > 2 && r.sinceShot >= r.period) {
      r.handle = -1;
      if (r.sinceShot * 2 < r.period * 3) {
        r.sinceShot = 0;
        r.shotsPlayed = 2;
        r.shotsReceived++;
      } else {
        StartRecord(r);
      }
    } else {
      r.shotsReceived++;
    }
  } else {
    r.shotsReceived++;
  }
  r.localClientNum = localClientNum;
  r.weapon = weapon;
  r.hand = hand;
  r.alt = altMode;
  r.firstPerson = firstPerson;
  r.context = context;
  r.keepAlive = keepAlive;
}

// Withdraws the waiting shot for each weapon and hand of the entity. The records stay in use until
// the update finds them idle long enough.
void CG_StopFireLoopsForEntity(uint64_t entityKey) {
  for (CgFireLoop& r : s_fire.loops) {
    if (r.key == entityKey) r.shotThisFrame = false;
  }
}

void CG_UpdateWeaponSounds() {
  const uint32_t now = Now();
  // The time scale applies to the fire rhythm alone: at half speed 16 ms advance it by 8, while
  // the queues below compare their times with the unscaled clock.
  const float scaled = static_cast<float>(static_cast<int32_t>(now - s_fire.clock)) * Com_GetTimeScaleFactor();
  const int dt = static_cast<int>(scaled);
  s_fire.clock = now;
  // A pause freezes the rhythm and the queues; the clock moves on, so nothing catches up after.
  if (dt < 0 || Dvar_GetIntByHash(CG_DVAR_PAUSE) != 0) return;
  for (CgWhizbyRequest& w : s_fire.whizby) {
    if (w.remaining > 0 && static_cast<int32_t>(now - w.next) >= 0) PlayWhizbyRequest(w, now);
  }
  RunDelayed(now);
  if (dt * 100 > s_fire.frameAverage) {
    s_fire.spikeAverage = (std::min(100 * dt, 10000) + 300 * s_fire.spikeAverage) / 400;
  }
  // A quarter of the new frame time goes into the average: 16 with a 32 ms frame gives (3200 +
  // 4800) / 400 = 20. One frame counts for at most 75 ms here and 100 ms in the spike average.
  s_fire.frameAverage = (std::min(100 * dt, 7500) + 300 * s_fire.frameAverage) / 400;
  for (CgFireLoop& r : s_fire.loops) {
    if (r.key == 0) continue;
    r.sinceShot += dt;
    r.sinceHeard += dt;
    if (!r.firstPending) r.accumulator += dt;
    if (r.shotThisFrame) {
      r.period = LoopPeriod(r);
      // The window is measured from the frame's start: a frame longer than it keeps the rhythm
      // of a record that was firing when the frame began.
      if (r.sinceShot - dt <= std::min(r.period * 3 / 2, kMaxShotWindowMs)) {
        bool played = false;
        if (r.accumulator >= r.period || r.firstPending) {
          // A frame that held several periods owes the shots they fit: they are heard a period
          // apart from the last one heard, the first as soon as it may be and the others by
          // start delays in the mixer, so that a slow frame drops none and bunches none.
          const int periods = r.firstPending ? 1 : std::max(1, r.accumulator / r.period);
          const int owed = std::min(periods, kMaxCatchUpShots);
          const int first = r.firstPending ? 0 : std::max(0, r.period - r.sinceHeard);
          // A count of 0 means that StartRecord has already played this shot.
          if (r.shotsPlayed > 0) {
            // With a 60 ms period and 200 ms both accumulated and since the last shot heard, three
            // shots go out at 0, 60 and 120 ms. sinceHeard becomes -120 and 20 ms stay over. A
            // shot played 60 ms later then gets a delay of 60 + 60 = 120 ms, again one period
            // after the last.
            for (int k = 0; k < owed; k++) {
              const int32_t handle = PlayShot(r, static_cast<uint32_t>(first + k * r.period));
              if (k == 0) r.handle = handle;
            }
            r.sinceHeard = -(first + (owed - 1) * r.period);
          }
          r.shotsPlayed += owed - 1;
          // What the periods left over stays, so that the rhythm loses no time frame by frame.
          r.accumulator = r.firstPending || periods > owed ? 0 : r.accumulator - owed * r.period;
          played = true;
        } else if (s_fire.spikeAverage + r.accumulator > r.period && r.shotsPlayed >= 2 &&
                   s_fire.frameAverage < kEarlyShotFrameLimitMs && r.sinceHeard + s_fire.spikeAverage > r.period) {
          // Played early: the late frame would otherwise break the rhythm (but never nearer the
          // last shot heard than the late frame would bring it).
          r.accumulator -= r.period;
          // The accumulator can now be below 0: with a 100 ms period, 90 accumulated and a spike
          // average of 16, it stands at -10, so the next period is full only after 110 ms and the
          // mean rhythm holds.
          r.handle = PlayShot(r);
          r.sinceHeard = 0;
          played = true;
        }
        if (played) {
          r.shotsPlayed++;
          r.sinceShot = 0;
          r.firstPending = false;
          if (!r.keepAlive) r.shotThisFrame = false;
        }
      } else {
        r.shotThisFrame = false;
      }
    }
    if (!r.shotThisFrame && r.sinceShot >= CG_FIRE_LOOP_IDLE_MS) r = CgFireLoop{};
  }
}

int CG_CountFireLoops() {
  int n = 0;
  for (const CgFireLoop& r : s_fire.loops) n += r.key != 0;
  return n;
}

void CG_PlaySoundDelayed(int delayMs, int localClientNum, int entityNum, const float* position, SndAliasList* alias,
                         float, float) {
  if (delayMs < CG_DELAYED_SOUND_MIN_MS) {
    CG_PlaySoundAliasAt(localClientNum, entityNum, position, alias);
    return;
  }
  // The ring overwrites its oldest entry.
  CgDelayedSound& d = s_fire.delayed[s_fire.delayedNext];
  s_fire.delayedNext = (s_fire.delayedNext + 1) % CG_DELAYED_SOUNDS;
  d.used = true;
  // Counted from the last update's clock, so sounds queued between two updates share one starting
  // time.
  d.due = s_fire.clock + static_cast<uint32_t>(delayMs);
  d.localClientNum = localClientNum;
  d.entityNum = entityNum;
  d.alias = alias;
  Vec3_Copy(position, d.position);
}

void CG_QueueBulletWhizby(int aliasSet, int entityNum, const float* start, const float* end) {
  CgWhizbyRequest& w = s_fire.whizby[s_fire.whizbyNext];
  s_fire.whizbyNext = (s_fire.whizbyNext + 1) % CG_WHIZBY_REQUESTS;
  w = CgWhizbyRequest{};
  w.remaining = s_fire.whizbyRepeats;
  w.entityNum = entityNum;
  w.aliasSet = aliasSet;
  Vec3_Copy(start, w.start);
  Vec3_Copy(end, w.end);
  PlayWhizbyRequest(w, s_fire.clock);
}

void CG_GetListenerOrigin(int localClientNum, float* out) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (cg) {
    Vec3_Copy(cg->listenerOrigin, out);
  } else {
    Vec3_Set(out, 0.0f, 0.0f, 0.0f);
  }
}

// Works from the path's point nearest the listener: from (0,0,0) to (1000,0,0) with the listener
// at (400,30,0), t is 400 and r is 30. A listener behind the start or beyond the end hears
// nothing, and a path shorter than the minimum distance makes no sound.
void CG_BulletWhizbyForPath(int localClientNum, int entityNum, const float* start, const float* end, bool special) {
  float listener[3], d[3], rel[3];
  CG_GetListenerOrigin(localClientNum, listener);
  Vec3_Sub(end, start, d);
  const float length = Math_NormalizeVec3(d);
  Vec3_Sub(listener, start, rel);
  const float t = Vec3_Dot(rel, d);
  if (t > length || t < CG_WHIZBY_MIN_DISTANCE) return;
  float c[3];
  Vec3_MA(start, t, d, c);
  const float r = std::max(1.0f, std::sqrt(Vec3_DistanceSquared(c, listener)));
  if (r > SND_GetFlybyBand(2)) return;
  const int band = r < SND_GetFlybyBand(0) ? 0 : r < SND_GetFlybyBand(1) ? 1 : 2;
  const float s = SND_GetFlybyLength(band, r);
  float a[3], b[3];
  Vec3_MA(c, -s * 0.5f, d, a);
  Vec3_MA(c, s * 0.5f, d, b);
  CG_PlayWhizbySound(localClientNum, entityNum, band, a, b, special);
}

// The special pair needs no random pick, but the band must still have a flyby count and a table.
void CG_PlayWhizbySound(int localClientNum, int, int band, const float* segmentStart, const float* segmentEnd,
                        bool special) {
  if (band < 0 || band >= kWhizbyBands || SND_GetFlybyCount(band) == 0) return;
  const CgWhizbyTable* table = CG_GetWhizbyTable(band);
  if (!table) return;
  SndAliasList* first = nullptr;
  SndAliasList* second = nullptr;
  if (special) {
    CG_GetBeamWhizbyPair(band, &first, &second);
  } else {
    const uint32_t i = SND_PickFlybyIndex(band);
    if (i >= CG_WHIZBY_MAX) return;
    first = table->primary[i];
    second = table->secondary[i];
  }
  if (first) CG_PlaySoundAliasAt(localClientNum, kWorld, segmentStart, first);
  if (second) CG_PlaySoundAliasAt(localClientNum, kWorld, segmentEnd, second);
}

// keepAlive is false, so the caller has to report each shot. The left hand gets a record and
// rhythm of its own.
void CG_PlayAutoFireSound(int localClientNum, ClientEntity* cent, uint32_t weapon, bool alt, const char*, bool own,
                          bool left) {
  CG_NoteFireLoopShot(localClientNum, static_cast<uint64_t>(cent->currentState.number) + 1, weapon, left ? 1 : 0, alt,
                      own, false, false, 0, false);
}

// Slots from count on keep what they held. Reading on past the table leaves the file at the right
// place for what follows.
void CG_RestoreSoundRecords(MemFile* file) {
  uint32_t count = 0;
  MemFile_ReadData(file, sizeof(count), &count);
  for (uint32_t i = 0; i < count && !file->failed; i++) {
    CgSoundRestoreRecord r{};
    MemFile_ReadData(file, sizeof(r.first), &r.first);
    MemFile_ReadData(file, sizeof(r.second), &r.second);
    const char* name = MemFile_ReadCString(file);
    r.alias = name && name[0] ? SND_FindAliasList(name) : nullptr;
    MemFile_ReadData(file, sizeof(r.third), &r.third);
    MemFile_ReadData(file, sizeof(r.fourth), &r.fourth);
    r.used = true;
    if (i < CG_SOUND_RESTORE_RECORDS) s_fire.restore[i] = r;
  }
}

const CgSoundRestoreRecord* CG_GetSoundRestoreRecord(int index) {
  return index >= 0 && index < CG_SOUND_RESTORE_RECORDS ? &s_fire.restore[index] : nullptr;
}
