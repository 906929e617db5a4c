#include "online/party/party_messages.h"

// Not built yet: no migration or voice system takes a message.
void PartyMigration_HandleMessage(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*) {}
bool PartyHost_IsMatchInProgress(const PartyData*) { return false; }
