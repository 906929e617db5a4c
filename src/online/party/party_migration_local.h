#pragma once
// What the migration's own files share: setting reads and who takes part.

#include "core/config/dvar.h"
#include "online/party/party_data.h"
#include "online/platform/live_session.h"

namespace partymigration {

inline int Int(const char* name) { return Dvar_GetIntByHash(Dvar_HashName(name)); }
inline float Float(const char* name) { return Dvar_GetFloatByHash(Dvar_HashName(name)); }
inline bool Bool(const char* name) { return Dvar_GetBoolByHash(Dvar_HashName(name)); }

inline bool IsPrivateParty(const PartyData* party) { return party->instance == 1; }

// Registered and present; in the private party a committed member counts as well.
inline bool Eligible(const PartyData* party, int slot) {
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS || !Session_IsMemberRegistered(party->session, slot)) return false;
  const uint8_t status = party->members[slot].status;
  return status >= PARTYSTATUS_PRESENT || (IsPrivateParty(party) && status == PARTYSTATUS_COMMITTED);
}

}  // namespace partymigration
