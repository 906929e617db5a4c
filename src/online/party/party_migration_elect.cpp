/*
 * Registers the dvars that steer a host election and reduces the party's candidates to one slot.
 * The local machine's average ping, upload and memory feed a weighted host score, and voice links
 * between members become a reach mask. The election itself works on one array of marks: the
 * candidate filter fills it, the ping filter clears entries, and the final pick reads what is
 * left, so the order matters. With pt_useMigrationWeights on, NAT type and the ping filter are
 * skipped and the host score decides among the marked slots.
 */
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_info.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party_migration.h"
#include "online/party/party_migration_local.h"
#include "online/party/voice_chat.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_session.h"

namespace {

// One row serves both registration and reset, so an integer setting added to the table is covered
// by both without further code.
struct MigrationSetting {
  const char* name;
  int value, min, max;
};

// The migration's own settings; every one is set back to its default by a settings reset.
constexpr MigrationSetting kIntSettings[] = {
    {"partymigrate_pingtest_retry", 200, 0, 2147483647},
    {"partymigrate_pingtest_timeout", 1000, 0, 2147483647},
    {"partymigrate_pingtest_filterThreshold", 50, 0, 1000},
    {"partymigrate_pingtest_minThreshold", 10, 0, 1000},
    {"partymigrate_cpuBonusPing", 25, 0, 2147483647},
    {"partymigrate_logResults", 1, 0, 3},
    {"partymigrate_selectiontime", 2200, 0, 2147483647},
    {"partymigrate_broadcast_interval", 200, 0, 2147483647},
    {"partymigrate_timeout", 8000, 1000, 30000},
    {"partymigrate_timeoutmax", 15000, 1000, 30000},
    {"partymigrate_makeHostTimeout", 2000, 1000, 30000},
    {"partymigrate_uploadtest_minThreshold", 5000, 0, 2000000},
};
constexpr const char* kPingTestActive = "partymigrate_pingtest_active";
constexpr const char* kPreferSameHost = "partymigrate_preferSameHost";
constexpr const char* kCpuBonusThreshold = "partymigrate_cpuBonusThreshold";

using partymigration::Bool;
using partymigration::Eligible;
using partymigration::Float;
using partymigration::Int;
using partymigration::IsPrivateParty;

// Only the number of set bits counts, not which ones. Bits of empty slots stay set in every mask,
// so they cancel out: two unreachable members give 30, one gives 31, and 31 wins.
int Connectivity(uint32_t reachMask) { return __builtin_popcount(reachMask); }

}  // namespace

// The bool and float defaults are spelled out here and again in the reset, so a changed default
// has to be changed in both places. The float is limited to 0 to 10.
void PartyMigration_RegisterSettings() {
  for (const MigrationSetting& s : kIntSettings) Dvar_RegisterInt(Dvar_HashName(s.name), s.name, s.value, s.min, s.max, 0);
  Dvar_RegisterBool(Dvar_HashName(kPingTestActive), kPingTestActive, true, 0);
  Dvar_RegisterBool(Dvar_HashName(kPreferSameHost), kPreferSameHost, true, 0);
  Dvar_RegisterFloat(Dvar_HashName(kCpuBonusThreshold), kCpuBonusThreshold, 0.5f, 0.0f, 10.0f, 0);
}

void PartyMigration_ResetSettings() {
  for (const MigrationSetting& s : kIntSettings) Dvar_SetIntByHash(Dvar_HashName(s.name), s.name, s.value);
  Dvar_SetBoolByHash(Dvar_HashName(kPingTestActive), kPingTestActive, true);
  Dvar_SetBoolByHash(Dvar_HashName(kPreferSameHost), kPreferSameHost, true);
  Dvar_SetFloatByHash(Dvar_HashName(kCpuBonusThreshold), kCpuBonusThreshold, 0.5f);
}

// Ping, upload and quit terms are straight lines that give the full weight at the ideal value, 0
// at the "bad" setting and a negative amount beyond it. With a bad ping of 200, an average of 50
// gives (50 - 200) / -200 = 0.75 of the weight, and 300 gives -0.5.
float PartyMigration_ScoreFrom(const PartyHostScoreInputs& in, bool hosting) {
  const float pingBad = Float("pt_migrationPingBad");
  const float uploadBad = Float("pt_migrationUploadBad");
  const float quitsBad = Float("pt_migrationQuitsBad");
  const float cpu = in.cpuSpeed >= 100.0f ? 100.0f : in.cpuSpeed;
  float s = (float(in.averagePing) - pingBad) / (0.0f - pingBad) * Float("pt_migrationPingWeight");
  s = s + (in.uploadReliability - uploadBad) / (1.0f - uploadBad) * Float("pt_migrationUploadWeight") +
      cpu / 100.0f * Float("pt_migrationCPUWeight");
  if (in.memoryMB >= PARTY_MIGRATION_BIG_MEMORY_MB) s = s + Float("pt_migrationRAMWeight");
  s = (in.quitRate - quitsBad) / (0.0f - quitsBad) * Float("pt_migrationQuitsWeight") + s +
      Float("pt_migrationNotInstalledWeight");
  // The wireless factor scales the whole sum so far. The hosting bonus is added afterwards, so it
  // keeps its full size on wireless too and a challenger has to beat the current host by that
  // margin.
  if (in.onWireless) s = s * Float("pt_migrationWifiPenalty");
  if (hosting) s = s + Float("pt_migrationThreshold");
  return s;
}

// Averages each member's own average, so a member with many samples weighs no more than one with
// few: sums 300 over 4 and 50 over 1 give 75 and 50, hence 62. Returns 0, the best ping, when the
// test does not apply, but PARTY_MIGRATION_NO_PING when it applies and nobody has a sample.
int PartyMigration_AveragePing(const PartyData* party) {
  if (IsPrivateParty(party) || !Bool(kPingTestActive)) return 0;
  int64_t sum = 0;
  int count = 0;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    const PartyMigrationMember& m = party->migration.members[slot];
    if (!Eligible(party, slot) || m.pingSum < 0 || m.pingCount <= 0) continue;
    sum += m.pingSum / m.pingCount;
    count++;
  }
  return count ? int(sum / count) : PARTY_MIGRATION_NO_PING;
}

// Starts with all bits set and clears bit j only when slot and j cannot talk both ways and no
// other eligible member can talk with j. The slot itself and ineligible slots therefore count as
// reached.
uint32_t PartyMigration_GetReachMask(const PartyData* party, int slot) {
  uint32_t mask = 0xFFFFFFFFu;
  const SessionData* s = party->session;
  for (int j = 0; j < PARTY_MEMBER_SLOTS; j++) {
    if (j == slot || !Eligible(party, j) || Voice_CanTalkBoth(s, slot, j)) continue;
    bool viaThird = false;
    for (int k = 0; k < PARTY_MEMBER_SLOTS && !viaThird; k++) {
      viaThird = k != slot && k != j && Eligible(party, k) && Voice_CanTalkBoth(s, k, j);
    }
    if (!viaThird) mask &= ~(1u << j);
  }
  return mask;
}

float PartyMigration_ComputeHostScore(PartyData* party, const PartyLocalClientRef*, int) {
  // The platform measures no upload reliability, quit rate or processor speed here: an upload
  // that carries the party counts as reliable in proportion, nobody quits, and the processor
  // term (weight 0 by default) is left out.
  const int32_t required = Party_GetRequiredBandwidth(Dvar_GetIntByHash(Dvar_HashName("party_maxplayers")));
  const uint32_t upload = Live_GetUploadBandwidth();
  PartyHostScoreInputs in{};
  in.averagePing = PartyMigration_AveragePing(party);
  // The test for required <= 0 has to come first: it avoids a division by zero and keeps a
  // negative value from turning into a huge unsigned one. Half the needed upload gives 0.5, and
  // more than enough is capped at 1.
  in.uploadReliability = required <= 0 || upload >= uint32_t(required) ? 1.0f : float(upload) / float(required);
  in.memoryMB = Sys_GetSystemMemoryMB();
  return PartyMigration_ScoreFrom(in, party->hosting != 0);
}

// The criteria are strictly ranked: lower NAT type, then more reachable members, then enough
// upload for the party. A later one is looked at only when the earlier ones tie. How far upload
// exceeds the need is ignored here and left to the final pick.
int PartyMigration_CompareCandidates(const HostCandidateInfo& c, const HostCandidateInfo* best, int32_t required) {
  if (!best) return 1;
  if (!Bool("pt_useMigrationWeights")) {
    if (c.natType < best->natType) return 1;
    if (c.natType > best->natType) return -1;
  }
  const int cc = Connectivity(c.reachMask), bc = Connectivity(best->reachMask);
  if (cc != bc) return cc > bc ? 1 : -1;
  const bool candidateEnough = int32_t(c.uploadBandwidth) >= required;
  const bool bestEnough = int32_t(best->uploadBandwidth) >= required;
  if (candidateEnough != bestEnough) return candidateEnough ? 1 : -1;
  return 0;
}

// One pass is enough: a strictly better candidate wipes the earlier marks and an equal one joins
// them, so the marked slots end up tied for best. The count in eligible also includes members
// whose information has not arrived, which lets it differ from the number of candidates compared.
void PartyMigration_FilterCandidates(const PartyData* party, int* eligible, uint8_t* marks, int count) {
  std::memset(marks, 0, size_t(count));
  *eligible = 0;
  const int32_t required = Party_GetRequiredBandwidth(Session_GetTotalSlots(party->session));
  const HostCandidateInfo* best = nullptr;
  for (int slot = 0; slot < count && slot < PARTY_MEMBER_SLOTS; slot++) {
    if (!Eligible(party, slot)) continue;
    ++*eligible;
    const PartyMigrationMember& m = party->migration.members[slot];
    if (!m.hasInfo) continue;
    const int order = PartyMigration_CompareCandidates(m.info, best, required);
    if (order > 0) {
      best = &m.info;
      std::memset(marks, 0, size_t(count));
    }
    if (order >= 0) marks[slot] = 1;
  }
}

// Drops marked candidates whose adjusted ping is too far above the smallest. With the default
// threshold of 50 and pings 60, 100 and 115, the limit is 110 and only 115 goes.
void PartyMigration_FilterByPing(const PartyData* party, uint8_t* marks) {
  if (Bool("pt_useMigrationWeights") || IsPrivateParty(party) || !Bool(kPingTestActive)) return;
  const int32_t required = Party_GetRequiredBandwidth(Dvar_GetIntByHash(Dvar_HashName("party_maxplayers")));
  int adjusted[PARTY_MEMBER_SLOTS];
  int smallest = 0x7FFFFFFF;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (!marks[slot]) continue;
    const HostCandidateInfo& info = party->migration.members[slot].info;
    int ping = int(info.averagePing);
    if (required > 0 && float(int32_t(info.uploadBandwidth) - required) / float(required) >
                            Float("pt_migrationBandwidthBonusThreshold")) {
      ping -= Int("pt_migrationBandwidthBonusPing");
    }
    // The penalty outweighs ordinary ping differences: 60 becomes 5060 and loses to a big-memory
    // machine at 120.
    if (info.memoryMB < uint32_t(PARTY_MIGRATION_BIG_MEMORY_MB)) ping += PARTY_MIGRATION_SMALL_MEMORY_PENALTY;
    adjusted[slot] = ping;
    if (ping < smallest) smallest = ping;
  }
  // Without a usable ping the marks stay as they are. This also covers an empty set, where
  // smallest is still the largest int and adding the threshold would overflow.
  if (smallest >= PARTY_MIGRATION_NO_PING) return;
  const int threshold = Int("partymigrate_pingtest_filterThreshold");
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (marks[slot] && adjusted[slot] > smallest + threshold) marks[slot] = 0;
  }
}

// Walks the slots upwards and keeps the earlier choice unless the next is clearly better. With the
// default threshold of 5000 and uploads 10000, 14000 and 16000, the second is only 4000 ahead and
// is passed over, while the third is 6000 ahead of the first and wins. Inside the threshold the
// current host takes over if preferred.
int PartyMigration_PickBest(const PartyData* party, const uint8_t* marks) {
  const bool weights = Bool("pt_useMigrationWeights");
  const bool preferHost = Bool(kPreferSameHost);
  const int threshold = Int("partymigrate_uploadtest_minThreshold");
  int choice = -1;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (!marks[slot]) continue;
    if (choice < 0) {
      choice = slot;
      continue;
    }
    const HostCandidateInfo& a = party->migration.members[choice].info;
    const HostCandidateInfo& b = party->migration.members[slot].info;
    const bool tieToHost = preferHost && choice != party->hostSlot && slot == party->hostSlot;
    bool replace;
    if (weights) {
      replace = b.hostScore > a.hostScore || (b.hostScore == a.hostScore && tieToHost);
    } else {
      const int32_t diff = int32_t(b.uploadBandwidth - a.uploadBandwidth);
      replace = diff > threshold || (diff >= -threshold && diff <= threshold && tieToHost);
    }
    if (replace) choice = slot;
  }
  return choice < 0 ? PARTY_MIGRATION_NO_SLOT : choice;
}
