/*
 * Decides in what form a private match lobby's rules go to each member: not at all if it holds the
 * current version, as a difference from the version it last acknowledged, or encoded against the
 * defaults. Snapshots keep the data of acknowledged versions as references, and packets keep
 * finished encodings so that members on the same base share one. A member's ackedRulesVersion ties
 * these together: acknowledgements advance it, planning reads it, and a snapshot is freed once no
 * present member holds it. Encoding and the active rules come from hooks that must be set first.
 */
#include "online/party/party_host_rules.h"

#include <cstring>

#include "core/config/dvar.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/platform/live_main.h"

namespace {

// A snapshot with version 0 or a packet with baseVersion 0 is free. The encoding against the
// defaults is kept apart and is recognised by the checksum of the rules, not by a version.
struct PartyRulesCache {
  PartyRulesSnapshot snapshots[PARTY_RULES_SNAPSHOTS];
  PartyRulesPacket packets[PARTY_RULES_PACKETS];
  PartyRulesPacket defaults;
  uint32_t defaultsChecksum;
  bool defaultsValid;
};

PartyRulesCache s_cache;
PartyRulesHooks s_hooks;

// Some present member other than `except` holds the version.
bool HeldByPresent(const PartyData* party, uint32_t version, int except) {
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (i != except && Party_IsMemberPresent(party, i) && party->members[i].ackedRulesVersion == version) return true;
  }
  return false;
}

PartyRulesSnapshot* FindSnapshot(uint32_t version) {
  // Without this test a search for version 0 would return a free snapshot as if it held data.
  if (!version) return nullptr;
  for (PartyRulesSnapshot& s : s_cache.snapshots) {
    if (s.version == version) return &s;
  }
  return nullptr;
}

void FreePacketsOfBase(uint32_t base) {
  for (PartyRulesPacket& p : s_cache.packets) {
    if (p.baseVersion == base) p.baseVersion = 0;
  }
}

void FreeSnapshot(PartyRulesSnapshot* s) {
  // Packets encoded against this snapshot go with it. This has to come before the version is
  // zeroed, as the version is what finds them.
  FreePacketsOfBase(s->version);
  s->version = 0;
}

PartyRulesSnapshot* TakeFreeSnapshot(const PartyData* party) {
  // The first pass takes a free entry or, failing that, frees those no present member holds; the
  // second pass picks one of these. If all are held the result is null.
  for (int pass = 0; pass < 2; ++pass) {
    for (PartyRulesSnapshot& s : s_cache.snapshots) {
      if (!s.version) return &s;
    }
    for (PartyRulesSnapshot& s : s_cache.snapshots) {
      if (!HeldByPresent(party, s.version, -1)) FreeSnapshot(&s);
    }
  }
  return nullptr;
}

// May return a packet that is free or leads to another version, so the caller must compare both
// versions and encode anew when they differ.
PartyRulesPacket* PacketFor(const PartyData* party, uint32_t base, uint32_t target) {
  for (PartyRulesPacket& p : s_cache.packets) {
    if (p.baseVersion == base && p.rulesVersion == target) return &p;
  }
  // An old packet of that base leads to an older version: it is encoded anew.
  for (PartyRulesPacket& p : s_cache.packets) {
    if (p.baseVersion == base) return &p;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (PartyRulesPacket& p : s_cache.packets) {
      if (!p.baseVersion) return &p;
    }
    for (PartyRulesPacket& p : s_cache.packets) {
      if (!HeldByPresent(party, p.baseVersion, -1)) p.baseVersion = 0;
    }
  }
  return nullptr;
}

bool Encode(PartyRulesPacket* out, const uint8_t* reference, const uint8_t* data) {
  out->count = 0;
  // A null reference stands for the defaults. Piece count and lengths are checked after the hook
  // has run, so on false the packet may be half written and must not be used.
  if (!s_hooks.encode || !s_hooks.encode(out, reference, data) || out->count > PARTY_RULES_MAX_PIECES) return false;
  for (int i = 0; i < out->count; ++i) {
    if (out->pieces[i].length > PARTY_RULES_PIECE_SIZE) return false;
  }
  return true;
}

}  // namespace

void PartyHost_SetRulesHooks(const PartyRulesHooks& hooks) { s_hooks = hooks; }
const PartyRulesHooks& Party_GetRulesHooks() { return s_hooks; }

void PartyHost_ClearRulesCache() {
  for (PartyRulesSnapshot& s : s_cache.snapshots) s.version = 0;
  for (PartyRulesPacket& p : s_cache.packets) p.baseVersion = p.rulesVersion = 0;
  s_cache.defaultsValid = false;
}

bool PartyHost_DistributesRules(const PartyData* party, PartyActiveRules* rules) {
  // When this test fails, rules is left untouched; the caller may read it only after true.
  if (!party || !Party_IsLobbyInstance(party) || !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) return false;
  *rules = PartyActiveRules{};
  return s_hooks.active && s_hooks.active(rules) && rules->data;
}

void PartyHost_ReleaseMemberRules(PartyData* party, int slot) {
  PartyMember& m = party->members[slot];
  if (!m.ackedRulesVersion) return;
  // The leaving slot is excepted because it still carries the version and would keep its own
  // snapshot alive.
  if (!HeldByPresent(party, m.ackedRulesVersion, slot)) {
    if (PartyRulesSnapshot* s = FindSnapshot(m.ackedRulesVersion)) FreeSnapshot(s);
  }
  m.ackedRulesVersion = 0;
}

void PartyHost_NoteMemberRules(PartyData* party, int slot, uint32_t version) {
  if (!party || slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  PartyMember& m = party->members[slot];
  if (m.ackedRulesVersion == party->rulesVersion) return;
  // The member reports a state version, and it holds the current rules if that lies between the
  // rules' version and the newest state. With rulesVersion 100 and hostStartTime 140, a report of
  // 120 is accepted and stored as 100, while 90 is too old and 150 was not issued yet.
  if (version < party->rulesVersion || version > party->hostStartTime) return;
  PartyActiveRules rules;
  if (!PartyHost_DistributesRules(party, &rules)) return;
  const uint32_t old = m.ackedRulesVersion;
  m.ackedRulesVersion = party->rulesVersion;
  if (old && !HeldByPresent(party, old, slot)) {
    if (PartyRulesSnapshot* s = FindSnapshot(old)) FreeSnapshot(s);
  }
  // The first member to acknowledge a version creates its snapshot and later ones share it. If no
  // entry can be freed none is kept, and PartyHost_PlanRulesFor falls back to the defaults for
  // these members.
  if (FindSnapshot(party->rulesVersion)) return;
  if (PartyRulesSnapshot* s = TakeFreeSnapshot(party)) {
    s->version = party->rulesVersion;
    std::memcpy(s->data, rules.data, PARTY_RULES_DATA_SIZE);
  }
}

// Null means either that the member is current or that the rules could not be encoded. The packet
// returned belongs to the cache and may be rewritten by a later call.
const PartyRulesPacket* PartyHost_PlanRulesFor(PartyData* party, int slot, const PartyActiveRules& rules) {
  PartyMember& m = party->members[slot];
  if (m.ackedRulesVersion == party->rulesVersion) return nullptr;
  if (const PartyRulesSnapshot* s = FindSnapshot(m.ackedRulesVersion)) {
    PartyRulesPacket* p = PacketFor(party, s->version, party->rulesVersion);
    if (p && p->baseVersion == s->version && p->rulesVersion == party->rulesVersion) return p;
    if (p && Encode(p, s->data, rules.data)) {
      p->baseVersion = s->version;
      p->rulesVersion = party->rulesVersion;
      return p;
    }
    // A failed encoding may have overwritten what the entry held, so it is marked free.
    if (p) p->baseVersion = 0;
  }
  // The member's version is unknown here: it starts again from the game type's defaults.
  m.ackedRulesVersion = 0;
  PartyRulesPacket* d = &s_cache.defaults;
  // Encoded again only when the rules' content differs or the last attempt failed; a new version
  // with the same checksum merely gets its number stamped below.
  if (!s_cache.defaultsValid || s_cache.defaultsChecksum != rules.checksum) {
    s_cache.defaultsValid = Encode(d, nullptr, rules.data);
    s_cache.defaultsChecksum = rules.checksum;
    d->baseVersion = 0;
  }
  d->rulesVersion = party->rulesVersion;
  return s_cache.defaultsValid ? d : nullptr;
}

void PartyHost_OnRulesChanged(PartyData* party) {
  PartyActiveRules rules;
  if (!party || !party->hosting || !PartyHost_DistributesRules(party, &rules)) return;
  // Runs before rulesVersion is taken, so that the rules carry the version hostStartTime has after
  // the change.
  PartyHost_StateChanged(party);
  party->rulesVersion = party->hostStartTime;
}

const PartyRulesSnapshot* PartyHost_FindRulesSnapshot(uint32_t version) { return FindSnapshot(version); }

// Counts the packets that hold a difference; the one against the defaults is not included.
int PartyHost_CountRulesPackets() {
  int n = 0;
  for (const PartyRulesPacket& p : s_cache.packets) n += p.baseVersion != 0;
  return n;
}
