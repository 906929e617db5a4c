/*
 * Runs the three roles of the test out of one shared struct: the coordinator's verdict, the
 * candidate's sending and a receiver's counting. Start or a newer round number leads to
 * BeginSending, which sends the first burst at once, and Frame then has to be called regularly to
 * send the rest, repeat reports and evaluate. The round number ties the roles together, so packets
 * and reports of older rounds are dropped. Times are unsigned millisecond differences, which stay
 * right when the clock wraps.
 */
#include "online/party/host_bandwidth_test.h"

#include <cstring>

#include "core/platform/sys_time.h"

namespace {

bool ValidSlot(int slot) { return slot >= 0 && slot < HOST_BANDWIDTH_TEST_SLOTS; }

int CountOthers(const HostBandwidthTestContext* c, int except) {
  int n = 0;
  for (int i = 0; i < HOST_BANDWIDTH_TEST_SLOTS; i++) n += (c->present[i] && i != except) ? 1 : 0;
  return n;
}

// Reports start 500 ms after the first packet, repeat at least 200 ms apart and end at 1500 ms.
void ReportStep(HostBandwidthTest* t, HostBandwidthTestContext* c) {
  if (!t->receiving) return;
  const uint32_t now = Sys_GetTimeMs();
  const uint32_t since = now - t->receiveStart;
  if (since >= HOST_BANDWIDTH_TEST_RECEIVE_MS) {
    t->receiving = 0;
    return;
  }
  if (since < HOST_BANDWIDTH_TEST_COUNT_MS || now - t->lastReportTime < HOST_BANDWIDTH_TEST_REPORT_MS) return;
  t->lastReportTime = now;
  // The coordinator stores its own count directly, and only for the round it is judging.
  if (!c->coordinator) {
    if (c->report) c->report(c->localSlot, t->receiveRound, t->receivedBytes);
  } else if (t->receiveRound == t->round && ValidSlot(c->localSlot)) {
    t->results[c->localSlot] = t->receivedBytes;
  }
}

// Sends the bursts that are due; true when the evaluation should run (nobody to send to).
bool SendStep(HostBandwidthTest* t, HostBandwidthTestContext* c) {
  if (!t->sending) return false;
  const int members = CountOthers(c, c->localSlot);
  if (members == 0) {
    t->sending = 0;
    if (c->finished) c->finished();
    return true;
  }
  // Burst one is due at 0 ms. At 120 ms, 120 / 50 + 1 = 3 are due, so a slow frame catches up on
  // missed bursts.
  int due = int((Sys_GetTimeMs() - t->sendStart) / HOST_BANDWIDTH_TEST_BURST_MS) + 1;
  if (due > HOST_BANDWIDTH_TEST_BURSTS) due = HOST_BANDWIDTH_TEST_BURSTS;
  if (t->burstsSent >= due) return false;
  int packets = 1;
  const int size = HostBandwidthTest_PacketSize(c->requiredBandwidth, members, &packets);
  uint8_t packet[HOST_BANDWIDTH_TEST_MAX_PAYLOAD + 64];
  const int length = c->makePacket ? c->makePacket(t->round, size, packet, int(sizeof(packet))) : 0;
  // Bursts are counted even when no packet could be made, so sending still ends.
  for (; t->burstsSent < due; t->burstsSent++) {
    for (int slot = 0; slot < HOST_BANDWIDTH_TEST_SLOTS && length > 0 && c->sendPacket; slot++) {
      if (!c->present[slot] || slot == c->localSlot) continue;
      for (int k = 0; k < packets; k++) c->sendPacket(slot, packet, length);
    }
  }
  if (t->burstsSent >= HOST_BANDWIDTH_TEST_BURSTS) t->sending = 0;
  return false;
}

void Evaluate(HostBandwidthTest* t, HostBandwidthTestContext* c) {
  const int candidate = t->candidate;
  if (!ValidSlot(candidate) || !c->present[candidate]) {
    t->candidate = HOST_BANDWIDTH_TEST_NO_SLOT;
    return;
  }
  // With nobody else present there is nothing to measure, and the candidate passes.
  const int members = CountOthers(c, candidate);
  if (members == 0) {
    t->passedSlot = candidate;
    t->candidate = HOST_BANDWIDTH_TEST_NO_SLOT;
    return;
  }
  int answered = 0;
  int64_t sum = 0;
  for (int i = 0; i < HOST_BANDWIDTH_TEST_SLOTS; i++) {
    // Zero bytes is a real answer; only a negative result means none came.
    if (!c->present[i] || i == candidate || t->results[i] < 0) continue;
    answered++;
    sum += t->results[i];
  }
  const uint32_t now = Sys_GetTimeMs();
  if (answered < members && now - t->startTime < HOST_BANDWIDTH_TEST_ANSWER_MS) {
    // A repeat moves requestTime but not startTime, so the deadline stands. A local candidate is
    // not asked again, since that would restart its bursts.
    if (candidate != c->localSlot && now - t->requestTime >= HOST_BANDWIDTH_TEST_REQUEST_MS) {
      HostBandwidthTest_Request(t, c, candidate);
    }
    return;
  }
  const double share = double(answered) / double(members);
  t->candidate = HOST_BANDWIDTH_TEST_NO_SLOT;
  // Two answers of four are enough, one of three is not.
  if (share < 0.5) return;
  // The missing answers are taken to be like the ones that came.
  const double bytes = double(sum) / share;
  // With scale 1, three of four members reporting 120000 bytes together give 160000 bytes, or
  // 2560000 bits per second.
  const double rate = bytes * 8.0 * 1000.0 / HOST_BANDWIDTH_TEST_COUNT_MS * double(c->scale);
  if (rate >= double(c->requiredBandwidth)) t->passedSlot = candidate;
}

}  // namespace

void HostBandwidthTest_Reset(HostBandwidthTest* test) {
  // Zero is a valid slot and a valid result, so the "none" values must be set after the clearing.
  std::memset(test, 0, sizeof(*test));
  for (int32_t& r : test->results) r = -1;
  test->candidate = HOST_BANDWIDTH_TEST_NO_SLOT;
  test->passedSlot = HOST_BANDWIDTH_TEST_NO_SLOT;
}

// The ten bursts together offer about twice the required rate over 500 ms. For 1000000 bits per
// second and 3 members, a burst is 12500 bytes, each share 4166, split into 5 packets of 833 - 4 =
// 829.
int HostBandwidthTest_PacketSize(int requiredBandwidth, int members, int* packets) {
  int share = int(int64_t(2) * requiredBandwidth * 500 / 1000 / 8 / HOST_BANDWIDTH_TEST_BURSTS);
  share = members > 0 ? share / members : share;
  int k = 1;
  if (share > HOST_BANDWIDTH_TEST_SPLIT_BYTES) {
    for (k = 2; share / k > HOST_BANDWIDTH_TEST_SPLIT_BYTES; k++) {
    }
  }
  *packets = k;
  // Unsigned on purpose: a share under 4 bytes wraps and is limited to the largest payload.
  uint32_t size = uint32_t(share / k - 4);
  return int(size > HOST_BANDWIDTH_TEST_MAX_PAYLOAD ? HOST_BANDWIDTH_TEST_MAX_PAYLOAD : size);
}

void HostBandwidthTest_Start(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot, const char* name) {
  test->round++;
  test->candidate = slot;
  test->startTime = test->requestTime = Sys_GetTimeMs();
  std::memset(test->candidateName, 0, sizeof(test->candidateName));
  if (name) std::strncpy(test->candidateName, name, sizeof(test->candidateName) - 1);
  for (int32_t& r : test->results) r = -1;
  // Must come last: a local candidate without other members is evaluated inside this call.
  HostBandwidthTest_Request(test, context, slot);
}

void HostBandwidthTest_Request(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot) {
  test->requestTime = Sys_GetTimeMs();
  if (slot == context->localSlot) {
    HostBandwidthTest_BeginSending(test, context);
  } else if (context->request) {
    context->request(slot, test->round);
  }
}

void HostBandwidthTest_OnRound(HostBandwidthTest* test, HostBandwidthTestContext* context, int round) {
  // Repeated requests carry the same round and must not restart the bursts.
  if (round <= test->round) return;
  test->round = round;
  HostBandwidthTest_BeginSending(test, context);
}

void HostBandwidthTest_BeginSending(HostBandwidthTest* test, HostBandwidthTestContext* context) {
  test->sending = 1;
  test->sendStart = Sys_GetTimeMs();
  test->burstsSent = 0;
  ReportStep(test, context);
  // A remote candidate sends without a verdict to reach, so only a running test is evaluated.
  if (SendStep(test, context) && HostBandwidthTest_IsRunning(test)) Evaluate(test, context);
}

void HostBandwidthTest_Frame(HostBandwidthTest* test, HostBandwidthTestContext* context) {
  // Goes first so that the coordinator's own count is in place before Evaluate reads it.
  ReportStep(test, context);
  SendStep(test, context);
  if (HostBandwidthTest_IsRunning(test)) Evaluate(test, context);
}

bool HostBandwidthTest_CountReceived(HostBandwidthTest* test, HostBandwidthTestContext*, int round, int bytes) {
  if (round < test->receiveRound) return false;
  const uint32_t now = Sys_GetTimeMs();
  if (round > test->receiveRound || !test->receiving) {
    if (round == test->receiveRound) return false;  // a late packet of a finished round
    test->receiving = 1;
    test->receiveRound = round;
    test->receiveStart = now;
    test->receivedBytes = bytes;
    test->lastReportTime = now - HOST_BANDWIDTH_TEST_REPORT_MS;
    return true;
  }
  // Packets after the 500 ms window are left out, or the rate would come out too high.
  if (now - test->receiveStart < HOST_BANDWIDTH_TEST_COUNT_MS) test->receivedBytes += bytes;
  return false;
}

void HostBandwidthTest_SetResult(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot, int round,
                                 int32_t bytes) {
  if (!ValidSlot(slot) || !context->coordinator || !HostBandwidthTest_IsRunning(test) || round != test->round) return;
  // Overwrites rather than adds, so repeated reports do no harm.
  test->results[slot] = bytes;
}

void HostBandwidthTest_ClearResult(HostBandwidthTest* test, int slot) {
  if (ValidSlot(slot)) test->results[slot] = -1;
}

bool HostBandwidthTest_IsRunning(const HostBandwidthTest* test) {
  return test->candidate != HOST_BANDWIDTH_TEST_NO_SLOT;
}

int HostBandwidthTest_GetPassedSlot(const HostBandwidthTest* test) { return test->passedSlot; }
