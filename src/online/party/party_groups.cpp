/*
 * Passes the party-group table between threads through one shared copy. A publisher takes the
 * flag, overwrites the entries and raises the version; a reader compares versions first, then
 * copies valid entries into its own snapshot under the flag. Group lookups then work on that
 * snapshot alone, without the flag.
 */
#include "online/party/party_groups.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

struct PartyGroupShared {
  std::atomic<uint32_t> flag{0};
  std::atomic<int32_t> version{0};  // read before the flag is taken, so atomic
  int32_t count = 0;
  PartyClientGroup entries[PARTY_MAX_CLIENT_GROUPS] = {};
};

PartyGroupShared s_partyGroups;

bool Party_ValidGroupClient(int32_t clientNum) { return clientNum >= 0 && clientNum < PARTY_MAX_CLIENT_GROUPS; }

}  // namespace

bool Party_TryLockGroupTable() {
  uint32_t expected = 0;
  return s_partyGroups.flag.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void Party_UnlockGroupTable() { s_partyGroups.flag.store(0, std::memory_order_release); }

void Party_PublishGroupTable(const PartyClientGroup* entries, int32_t count) {
  while (!Party_TryLockGroupTable()) std::this_thread::yield();
  PartyGroupShared& g = s_partyGroups;
  const int32_t copied = std::clamp(count, 0, PARTY_MAX_CLIENT_GROUPS);
  std::memcpy(g.entries, entries, sizeof(PartyClientGroup) * static_cast<size_t>(copied));
  g.count = count;
  // A plain load and store suffice because writers hold the flag; its release and acquire make the
  // entries visible to readers.
  g.version.store(g.version.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  Party_UnlockGroupTable();
}

bool Party_RefreshGroupSnapshot(PartyGroupSnapshot* snapshot) {
  PartyGroupShared& g = s_partyGroups;
  if (g.version.load(std::memory_order_relaxed) <= snapshot->version) return false;
  if (!Party_TryLockGroupTable()) return false;
  const int32_t count = std::clamp(g.count, 0, PARTY_MAX_CLIENT_GROUPS);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; i++) {
    // Invalid client numbers are squeezed out: clients 3, 40, 7 leave 3 and 7, with a count of 2.
    if (Party_ValidGroupClient(g.entries[i].clientNum)) snapshot->entries[kept++] = g.entries[i];
  }
  snapshot->count = kept;
  // Read again under the flag, since a publish may have landed after the first check; the version
  // must match the copied entries.
  snapshot->version = g.version.load(std::memory_order_relaxed);
  Party_UnlockGroupTable();
  return true;
}

int Party_GetGroupMates(const PartyGroupSnapshot* snapshot, int clientNum, int* out) {
  const int32_t count = std::clamp(snapshot->count, 0, PARTY_MAX_CLIENT_GROUPS);
  const PartyClientGroup* own = nullptr;
  for (int32_t i = 0; i < count && !own; i++) {
    if (snapshot->entries[i].clientNum == clientNum) own = &snapshot->entries[i];
  }
  // The first entry found for the client decides its group.
  if (!own || own->group == PARTY_NO_GROUP) return 0;
  int n = 0;
  for (int32_t i = 0; i < count; i++) {
    const PartyClientGroup& e = snapshot->entries[i];
    if (e.clientNum != clientNum && e.group == own->group && Party_ValidGroupClient(e.clientNum)) out[n++] = e.clientNum;
  }
  return n;
}

uint32_t Party_GetClientGroupsVersion() {
  return static_cast<uint32_t>(s_partyGroups.version.load(std::memory_order_relaxed));
}

int Party_CopyClientGroups(PartyClientGroup* out, int max) {
  PartyGroupSnapshot snapshot{};
  // The local snapshot starts at version 0, so with a version above 0 a failed refresh means the
  // flag was busy, and retrying is right.
  while (!Party_RefreshGroupSnapshot(&snapshot)) {
    if (s_partyGroups.version.load(std::memory_order_relaxed) <= 0) return 0;
    std::this_thread::yield();
  }
  const int n = std::min(snapshot.count, std::max(max, 0));
  std::memcpy(out, snapshot.entries, sizeof(PartyClientGroup) * static_cast<size_t>(n));
  return n;
}

void Party_ResetGroupTable() {
  while (!Party_TryLockGroupTable()) std::this_thread::yield();
  // Old entries stay in place; a count of 0 hides them.
  s_partyGroups.count = 0;
  s_partyGroups.version.store(0, std::memory_order_relaxed);
  Party_UnlockGroupTable();
}
