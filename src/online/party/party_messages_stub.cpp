#include "online/party/party_messages.h"

// Not built yet: no record reports a match in progress.
bool PartyHost_IsMatchInProgress(const PartyData*) { return false; }
