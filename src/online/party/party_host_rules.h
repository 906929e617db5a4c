#pragma once
// The match rules a private-match host hands to its members inside the party state: a snapshot
// of every rules version a present member holds, and the change records that bring a member
// from its version (or from the game type's defaults) to the current rules.

#include <cstdint>

struct PartyData;

constexpr int PARTY_RULES_SNAPSHOTS = 17;
constexpr int PARTY_RULES_PACKETS = 17;  // plus the one against the game type's defaults
constexpr int PARTY_RULES_DATA_SIZE = 6144;
constexpr int PARTY_RULES_PIECE_SIZE = 1224;
constexpr int PARTY_RULES_MAX_PIECES = 8;

struct PartyRulesSnapshot {
  uint32_t version;  // 0: free
  uint8_t data[PARTY_RULES_DATA_SIZE];
};

struct PartyRulesPiece {
  uint32_t length;
  uint8_t bytes[PARTY_RULES_PIECE_SIZE];
};

struct PartyRulesPacket {
  uint32_t baseVersion;   // the snapshot it was encoded against; 0: free (or the defaults' packet)
  uint32_t rulesVersion;  // the version it brings the member to
  uint16_t count;
  PartyRulesPiece pieces[PARTY_RULES_MAX_PIECES];
};

// The active rules as the match rules lend them to the party.
struct PartyActiveRules {
  const uint8_t* data;  // PARTY_RULES_DATA_SIZE bytes
  uint32_t checksum;
  uint16_t gameTypeIndex;
  uint8_t bytes[6];  // bot settings and the agent limit, as the header carries them
};

struct PartyRulesHooks {
  // False while no valid custom rules are active.
  bool (*active)(PartyActiveRules* out);
  // Change records from reference (null: the defaults of the data's game type) to data; false
  // when they need more than PARTY_RULES_MAX_PIECES pieces.
  bool (*encode)(PartyRulesPacket* out, const uint8_t* reference, const uint8_t* data);
  // The byte size of the rules definition the checksum covers (0: none loaded).
  uint32_t (*definedSize)();
};
void PartyHost_SetRulesHooks(const PartyRulesHooks& hooks);
const PartyRulesHooks& Party_GetRulesHooks();

// Every snapshot and packet free.
void PartyHost_ClearRulesCache();
// The record distributes rules: a private-match lobby with valid rules (filled when true).
bool PartyHost_DistributesRules(const PartyData* party, PartyActiveRules* rules);
// The member acknowledged state version `version`: it now holds the current rules when the
// version lies between the rules' change and the current state.
void PartyHost_NoteMemberRules(PartyData* party, int slot, uint32_t version);
// The member no longer holds any rules version; a snapshot nobody else holds is freed.
void PartyHost_ReleaseMemberRules(PartyData* party, int slot);
// The records the member needs (null: none; it holds the current rules or no packet fits).
const PartyRulesPacket* PartyHost_PlanRulesFor(PartyData* party, int slot, const PartyActiveRules& rules);
// The game type of the active rules was applied.
void PartyHost_OnRulesChanged(PartyData* party);

// What the cache holds, for the tests.
const PartyRulesSnapshot* PartyHost_FindRulesSnapshot(uint32_t version);
int PartyHost_CountRulesPackets();
