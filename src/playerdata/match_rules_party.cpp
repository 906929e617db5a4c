// The match rules as a private-match host hands them to its party.
#include <cstring>

#include "online/party/party_host_rules.h"
#include "online/party/playlist.h"
#include "playerdata/match_rules.h"
#include "playerdata/match_rules_party.h"

namespace {

// EncodeRules copies whole chunks into the party's pieces, so the sizes on both sides must stay
// equal.
static_assert(PARTY_RULES_DATA_SIZE == MATCH_RULES_DATA_SIZE);
static_assert(PARTY_RULES_PIECE_SIZE == MATCH_RULES_DELTA_CHUNK_BYTES);
static_assert(PARTY_RULES_MAX_PIECES == MATCH_RULES_DELTA_MAX_CHUNKS);

bool ActiveRules(PartyActiveRules* out) {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules || !rules->usingMatchRules) return false;
  // The party gets a pointer to the record's own area, not a copy. The checksum is the one stored
  // behind the data, as fresh as the last MatchRules_UpdateChecksum.
  out->data = rules->data;
  std::memcpy(&out->checksum, rules->data + MATCH_RULES_DATA_SIZE, sizeof(out->checksum));
  const int index = Playlist_FindGametypeIndex(MatchRules_GetGametype(rules->data));
  // A game type that is not found is sent as 0.
  out->gameTypeIndex = static_cast<uint16_t>(index > 0 ? index : 0);
  // The same order as bytes 44..49 of MatchRulesData.
  const uint8_t bytes[6] = {rules->botsConnectType,  rules->botsDifficulty[0], rules->botsDifficulty[1],
                            rules->botsTeamLimit[0], rules->botsTeamLimit[1],  rules->agents};
  std::memcpy(out->bytes, bytes, sizeof(bytes));
  return true;
}

bool EncodeRules(PartyRulesPacket* out, const uint8_t* reference, const uint8_t* data) {
  // Nearly 10 KB, so it is kept off the stack; calls must not overlap.
  static MatchRulesDelta delta;
  // Without a reference the changes are taken against the default recipe of the data's game type.
  const bool ok = reference ? MatchRules_EncodeDeltaFrom(&delta, data, reference) : MatchRules_EncodeDeltaFromDefault(&delta, data);
  if (!ok) return false;
  out->count = delta.count;
  for (int i = 0; i < delta.count && i < PARTY_RULES_MAX_PIECES; ++i) {
    out->pieces[i].length = delta.chunks[i].length;
    std::memcpy(out->pieces[i].bytes, delta.chunks[i].bytes, sizeof(out->pieces[i].bytes));
  }
  return true;
}

}  // namespace

void MatchRules_SetPartyHooks() { PartyHost_SetRulesHooks({ActiveRules, EncodeRules, MatchRules_DefinedSize}); }
