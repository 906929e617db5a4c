#include "cgame/cg_client_clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"

namespace {

// Step 2: the interval, averaged over the last N when the setting asks for it.
int32_t CG_AveragedInterval(ClientGameTime* t, int32_t interval) {
  const int32_t n = Dvar_GetIntByHash(CG_DVAR_SNAPSHOT_INTERVAL_SAMPLES);
  if (n != t->snapshotIntervalSamples) {
    memset(t->snapshotIntervals, 0, sizeof(t->snapshotIntervals));
    t->snapshotIntervalCount = 0;
    t->snapshotIntervalSum = 0;
    t->snapshotIntervalSamples = n;
  }
  // The setting's domain is 0..16; a value outside it (a file's) leaves the interval alone.
  if (n <= 0 || n > CL_SNAPSHOT_INTERVAL_RING) return interval;
  const int slot = t->snapshotIntervalCount % n;
  if (t->snapshotIntervalCount >= n) t->snapshotIntervalSum -= t->snapshotIntervals[slot];
  t->snapshotIntervals[slot] = interval;
  t->snapshotIntervalSum += interval;
  t->snapshotIntervalCount++;
  return t->snapshotIntervalSum / std::min(n, t->snapshotIntervalCount);
}

}  // namespace

void CG_AdjustServerTimeDelta(int localClientNum) {
  ClientSnapshotState* st = &g_clSnap[localClientNum];
  ClientGameTime* t = &g_clCGameTime[localClientNum];
  st->newSnapshots = 0;
  const int32_t snapTime = st->snap.serverTime;
  // The first snapshot of a server has no interval: the time since that server's clock began
  // would swamp the average.
  const bool first = t->previousSnapshotServerTime == 0;
  int32_t interval = first ? 0 : snapTime - t->previousSnapshotServerTime;
  t->previousSnapshotServerTime = snapTime;
  if (!first) interval = CG_AveragedInterval(t, interval);
  const int32_t realtime = g_clRuntime.realtime;
  const int32_t target = snapTime - realtime - interval - CG_TIME_DELTA_LAG_MSEC;
  const int32_t old = t->serverTimeDelta;
  // A delta behind by less than one interval is left to the fine steps.
  const bool ahead = target > old && interval <= CG_TIME_DELTA_RESET_MSEC;
  if (!(ahead && target - old - interval < 0)) {
    const int32_t off = ahead ? target - old - interval : std::abs(target - old);
    if (off > CG_TIME_DELTA_RESET_MSEC) {
      t->serverTime = t->oldServerTime = snapTime;
      t->serverTimeDelta = snapTime - realtime - CG_TIME_DELTA_LAG_MSEC;
      CL_ShiftGameMessageTimes(localClientNum, t->serverTimeDelta - old);
      return;
    }
    if (off > CG_TIME_DELTA_FAST_MSEC) {
      t->serverTimeDelta = (old + target) >> 1;
      CL_ShiftGameMessageTimes(localClientNum, t->serverTimeDelta - old);
      return;
    }
  }
  if (Com_GetTimeScaleFactor() != 1.0f) return;
  if (t->extrapolatedSnapshot) {
    t->extrapolatedSnapshot = 0;
    t->serverTimeDelta = old - 2;
  } else if (target != old) {
    t->serverTimeDelta = old + (target > old ? 1 : -1);
  }
  if (t->serverTimeDelta != old) CL_ShiftGameMessageTimes(localClientNum, t->serverTimeDelta - old);
}
