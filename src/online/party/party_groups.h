#pragma once
// The lobby's party-group table as the server thread reads it. The lobby frame publishes its
// table into one shared copy guarded by a one-word flag (compare-exchange 0 to 1, released by
// storing 0); a reader keeps a snapshot and refreshes it from the shared copy only when the
// copy is newer and the flag is free at once: the server thread never waits for the lobby.

#include <cstdint>

#include "online/party/party_members.h"

constexpr int32_t PARTY_NO_GROUP = -1;  // 0xFFFFFFFF as the lobby writes it

struct PartyGroupSnapshot {
  PartyClientGroup entries[PARTY_MAX_CLIENT_GROUPS];
  int32_t count;
  int32_t version;
};

// Lobby frame: the table with the count the lobby keeps (at most 18 entries are copied; the
// count is stored as given) under a new version. Waits for the flag.
void Party_PublishGroupTable(const PartyClientGroup* entries, int32_t count);
// The shared copy's flag, for the lobby's other writers: true when taken at once.
bool Party_TryLockGroupTable();
void Party_UnlockGroupTable();
// Copies the shared copy into the snapshot when its version is greater and the flag is free at
// once; true when copied. The copy holds at most 18 entries, each a client number 0 to 17: the
// shared copy's count and client numbers are the lobby's and are not trusted.
bool Party_RefreshGroupSnapshot(PartyGroupSnapshot* snapshot);
// The client numbers of the other entries of clientNum's group, in table order, into out (room
// for 18); 0 when clientNum has no entry or no group.
int Party_GetGroupMates(const PartyGroupSnapshot* snapshot, int clientNum, int* out);
// Back to no table, version 0 (a new lobby).
void Party_ResetGroupTable();
