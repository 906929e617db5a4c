/*
 * Remembers where clients and agents stood on recent ticks and rebuilds their positions and bone
 * poses for an earlier time. Each tick fills the ring slot at next and then advances it, so next
 * points at the oldest record between ticks. A query finds the records around its time and mixes
 * them by the elapsed fraction, or takes the one record that has the entity. Positions can come
 * from the snapshot archive instead, while bones come from the ring at the time last given to
 * SV_SetRewindTime.
 */
#include "server/sv_history.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "core/config/dvar.h"
#include "game/g_level.h"
#include "server/server.h"
#include "server/sv_init.h"

PositionHistoryRing g_svHistory;

namespace {

struct HistoryGlobals {
  int32_t rewindTime;
};

HistoryGlobals s_history;

// Poses are copied as raw bytes in both directions, so the two sizes must stay equal.
static_assert(sizeof(PositionHistoryBone) == sizeof(DObjAnimMat));

const GameEntity* SV_HistoryEntity(int n) { return &g_sv.gentities[n]; }

// Without a model or matrices it returns with bonesRecorded still 0, as the caller cleared it, and
// readers then pass over this record's bones.
void SV_RecordBones(PositionHistoryRecord* rec, int clientNum, const GameEntity* ent) {
  const DObj* obj = Com_GetServerDObjForEntity(ent);
  const DObjAnimMat* mats = obj ? DObj_GetSkelMatrices(obj) : nullptr;
  if (!mats) return;
  // The model's recorded bones are its first ones, as far as the record has room.
  int count = DObj_GetNumBones(obj);
  if (count > SV_HISTORY_BONES) count = SV_HISTORY_BONES;
  std::memcpy(rec->bones[clientNum], mats, sizeof(DObjAnimMat) * static_cast<size_t>(count));
  rec->bonesRecorded[clientNum] = 1;
}

void SV_RecordEntity(PositionHistoryRecord* rec, int n, const GameEntity* ent) {
  std::memcpy(rec->origins[n], ent->s.pos.trBase, sizeof(rec->origins[n]));
  std::memcpy(rec->angles[n], ent->s.apos.trBase, sizeof(rec->angles[n]));
  rec->recorded[n] = 1;
}

// before + f × the difference taken the short way round.
float SV_LerpAngleShort(float a, float b, float f) {
  // From 350 to 10 the raw difference of -340 becomes 20, so f = 0.5 gives 360. The result is not
  // wrapped back below 360.
  float d = (b - a) / 360.0f;
  d = (d - std::floor(d + 0.5f)) * 360.0f;
  return a + f * d;
}

// Both poses are rotation, translation and 2 / |rotation|²: the rotations are mixed along the
// short arc and normalised, the translations linearly.
void SV_LerpPose(const PositionHistoryBone& a, const PositionHistoryBone& b, float f, PositionHistoryBone* out) {
  DObjAnimMat ma, mb, mo;
  std::memcpy(&ma, a.pose, sizeof(ma));
  std::memcpy(&mb, b.pose, sizeof(mb));
  float dot = 0.0f;
  for (int i = 0; i < 4; i++) dot += ma.quat[i] * mb.quat[i];
  // A quaternion and its negative are the same rotation; flipping b when the dot product is
  // negative keeps the mix on the short arc.
  const float sign = dot < 0.0f ? -1.0f : 1.0f;
  float len = 0.0f;
  for (int i = 0; i < 4; i++) {
    mo.quat[i] = ma.quat[i] + f * (sign * mb.quat[i] - ma.quat[i]);
    len += mo.quat[i] * mo.quat[i];
  }
  if (len > 0.0f) {
    const float inv = 1.0f / std::sqrt(len);
    for (float& q : mo.quat) q *= inv;
  }
  for (int i = 0; i < 3; i++) mo.trans[i] = ma.trans[i] + f * (mb.trans[i] - ma.trans[i]);
  // After normalising, the squared length is 1, so 2 / 1 gives 2. A zero-length mix gets weight 0,
  // and the division above is skipped.
  mo.transWeight = len > 0.0f ? 2.0f : 0.0f;
  std::memcpy(out->pose, &mo, sizeof(mo));
}

// Needs two records with different times, which SV_FindHistoryRecords ensures when it returns
// both. Times 1000 and 1050 with t = 1025 give 0.5.
float SV_HistoryFraction(const PositionHistoryRecord* before, const PositionHistoryRecord* after, int t) {
  return static_cast<float>(t - before->time) / static_cast<float>(after->time - before->time);
}

// Flags are only ever set here, and entries of absent entities are left untouched, so the caller
// must clear the flags first. Pitch and roll come out as 0.
bool SV_PositionsFromRing(int t, float (*origins)[3], float (*angles)[3], uint8_t* flags) {
  const PositionHistoryRecord *before, *after;
  if (!SV_FindHistoryRecords(t, &before, &after)) return false;
  const float f = before ? SV_HistoryFraction(before, after, t) : 0.0f;
  for (int n = 0; n < SV_HISTORY_ENTITIES; n++) {
    const bool inAfter = after->recorded[n], inBefore = before && before->recorded[n];
    if (!inAfter && !inBefore) continue;
    flags[n] = 1;
    if (inAfter && inBefore) {
      for (int i = 0; i < 3; i++) origins[n][i] = before->origins[n][i] + f * (after->origins[n][i] - before->origins[n][i]);
      angles[n][0] = 0.0f;
      angles[n][1] = SV_LerpAngleShort(before->angles[n][1], after->angles[n][1], f);
      angles[n][2] = 0.0f;
      continue;
    }
    // An entity found in just one of the records takes that record's position unmixed.
    const PositionHistoryRecord* only = inAfter ? after : before;
    std::memcpy(origins[n], only->origins[n], sizeof(origins[n]));
    angles[n][0] = 0.0f;
    angles[n][1] = only->angles[n][1];
    angles[n][2] = 0.0f;
  }
  return true;
}

bool SV_PositionsFromArchive(int t, float (*origins)[3], float (*angles)[3], uint8_t* flags) {
  // Rounds the age down to a whole step. At server time 10000 and t = 9930 the age 70 becomes 50,
  // so the frames asked for are 50 and 100 ms back. The static frames are overwritten by every
  // call.
  const int newerTime = (g_svs.time - t) / SV_HISTORY_ARCHIVE_STEP * SV_HISTORY_ARCHIVE_STEP;
  static SvArchivedEntityPositions frames[2];
  const bool hasNewer = SV_GetArchivedEntityPositions(newerTime, &frames[0]);
  const bool hasOlder = SV_GetArchivedEntityPositions(newerTime + SV_HISTORY_ARCHIVE_STEP, &frames[1]);
  if (!hasNewer && !hasOlder) return false;
  SV_MixArchivedEntityPositions(hasOlder ? &frames[1] : nullptr, hasNewer ? &frames[0] : nullptr, t, origins, angles,
                                flags);
  return true;
}

}  // namespace

// The entity must exist and be linked. A client slot also needs its entity, and a bot must be at
// least connected. An agent slot must be in use, and the entity's agent must carry the same
// number: entity 20 is checked against agent slot 2.
bool SV_ShouldRecordHistory(int k) {
  if (k < 0 || k >= SV_HISTORY_ENTITIES || !g_sv.gentities || k >= g_sv.numEntities) return false;
  const GameEntity* ent = SV_HistoryEntity(k);
  if (!ent->linked || (ent->svFlags & 1)) return false;
  if (k < SV_HISTORY_CLIENTS) {
    if (k >= g_svs.clientCount) return false;
    const ServerClient* c = &g_svs.clients[k];
    return c->gentity && !(c->clientKind == SV_CLIENT_KIND_BOT && c->state < CS_CONNECTED);
  }
  const GameLevel* level = G_GetLevel();
  const int slot = k - SV_HISTORY_CLIENTS;
  if (!level->agents || slot >= level->maxagents) return false;
  if (level->agents[slot].state.agentNum == ENTITYNUM_NONE) return false;
  return ent->agent && ent->agent->state.agentNum == k;
}

void SV_RecordPositionHistory() {
  PositionHistoryRecord* rec = &g_svHistory.records[g_svHistory.next];
  rec->time = g_svs.time;
  // The slot still holds an older tick. Clearing the flags is what makes its old positions and
  // bones invalid, as the arrays themselves are not wiped.
  std::memset(rec->recorded, 0, sizeof(rec->recorded));
  std::memset(rec->bonesRecorded, 0, sizeof(rec->bonesRecorded));
  const bool bones = Dvar_GetBoolByHash(SV_DVAR_HISTORY_BONES);
  for (int k = 0; k < g_svs.clientCount && k < SV_HISTORY_CLIENTS; k++) {
    if (!SV_ShouldRecordHistory(k)) continue;
    const GameEntity* ent = SV_HistoryEntity(k);
    SV_RecordEntity(rec, k, ent);
    if (bones) SV_RecordBones(rec, k, ent);
  }
  for (int k = SV_HISTORY_CLIENTS; k < SV_HISTORY_ENTITIES; k++) {
    if (SV_ShouldRecordHistory(k)) SV_RecordEntity(rec, k, SV_HistoryEntity(k));
  }
  // Advanced only after the record is complete, because the lookup takes the slot before next as
  // the newest.
  g_svHistory.next = (g_svHistory.next + 1) % SV_HISTORY_RECORDS;
}

bool SV_FindHistoryRecords(int t, const PositionHistoryRecord** before, const PositionHistoryRecord** after) {
  *before = *after = nullptr;
  // Adding the ring size keeps the index from going negative: next = 0 gives slot 8.
  const int newest = (g_svHistory.next + SV_HISTORY_RECORDS - 1) % SV_HISTORY_RECORDS;
  const PositionHistoryRecord* rec = &g_svHistory.records[newest];
  if (t > rec->time) {
    *after = rec;
    return true;
  }
  const PositionHistoryRecord* oldest = &g_svHistory.records[g_svHistory.next];
  if (t <= oldest->time) {
    *after = oldest;
    return true;
  }
  // Walks back from the newest record to the first one earlier than t. With times 1000, 1050 and
  // 1100 and t = 1050, before is 1000 and after is 1050. The last step reaches the oldest record,
  // which the test above showed to be earlier than t.
  for (int step = 0; step < SV_HISTORY_RECORDS - 1; step++) {
    const PositionHistoryRecord* prev =
        &g_svHistory.records[(newest + SV_HISTORY_RECORDS - 1 - step) % SV_HISTORY_RECORDS];
    if (prev->time < t) {
      *before = prev;
      *after = rec;
      return true;
    }
    rec = prev;
  }
  return false;
}

bool SV_GetEntityPositionsAtTime(int t, float (*origins)[3], float (*angles)[3], uint8_t* flags) {
  if (Dvar_GetIntByHash(SV_DVAR_HISTORY_SOURCE) == 1) return SV_PositionsFromRing(t, origins, angles, flags);
  return SV_PositionsFromArchive(t, origins, angles, flags);
}

void SV_MixArchivedEntityPositions(const SvArchivedEntityPositions* older, const SvArchivedEntityPositions* newer,
                                   int t, float (*origins)[3], float (*angles)[3], uint8_t* flags) {
  // Two frames with the same server time would divide by zero, so they are not mixed and the newer
  // one is preferred.
  const bool both = older && newer && newer->serverTime != older->serverTime;
  const float f =
      both ? static_cast<float>(t - older->serverTime) / static_cast<float>(newer->serverTime - older->serverTime) : 0.0f;
  for (int n = 0; n < SV_HISTORY_ENTITIES; n++) {
    const bool inNewer = newer && newer->recorded[n], inOlder = older && older->recorded[n];
    if (!inNewer && !inOlder) continue;
    flags[n] = 1;
    angles[n][0] = angles[n][2] = 0.0f;
    if (both && inNewer && inOlder) {
      for (int i = 0; i < 3; i++) origins[n][i] = older->origins[n][i] + f * (newer->origins[n][i] - older->origins[n][i]);
      // Unlike the ring, the archive's yaw is mixed straight, not the short way round.
      angles[n][1] = older->yaw[n] + f * (newer->yaw[n] - older->yaw[n]);
      continue;
    }
    const SvArchivedEntityPositions* only = inNewer ? newer : older;
    std::memcpy(origins[n], only->origins[n], sizeof(origins[n]));
    angles[n][1] = only->yaw[n];
  }
}

// Call this before SV_GetHistoryBoneMatrices; the time stays in force for all clients until set
// again.
void SV_SetRewindTime(int t) { s_history.rewindTime = t; }

// The output needs room for SV_HISTORY_BONES poses. Two recorded poses are mixed bone by bone, and
// a single one is copied as it is. It fails when neither record has bones, for instance when the
// bone setting was off on those ticks.
bool SV_GetHistoryBoneMatrices(int k, PositionHistoryBone* out) {
  if (k < 0 || k >= SV_HISTORY_CLIENTS) return false;
  const PositionHistoryRecord *before, *after;
  if (!SV_FindHistoryRecords(s_history.rewindTime, &before, &after)) return false;
  const bool inAfter = after->bonesRecorded[k], inBefore = before && before->bonesRecorded[k];
  if (inAfter && inBefore) {
    const float f = SV_HistoryFraction(before, after, s_history.rewindTime);
    for (int b = 0; b < SV_HISTORY_BONES; b++) SV_LerpPose(before->bones[k][b], after->bones[k][b], f, &out[b]);
    return true;
  }
  if (!inAfter && !inBefore) return false;
  std::memcpy(out, (inAfter ? after : before)->bones[k], sizeof(PositionHistoryBone) * SV_HISTORY_BONES);
  return true;
}
