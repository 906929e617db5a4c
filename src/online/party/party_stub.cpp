#include "online/party/party.h"

// Not built yet: no party exists, so there is nothing to stop or to tell about errors.
PartyData* Party_GetLobbyParty() { return nullptr; }
void Party_Stop(PartyData* party) { (void)party; }
void Party_HandleError(int level) { (void)level; }
