#include "online/party/party.h"
#include "online/party/party_matchmaking.h"
#include "ui/lui/lui_lobby_setup.h"

// Not built yet: the member rows' list resolution, by the lobby's and the private party's
// present members alone.
int LobbyMember_ResolveList(int position) {
  const int lobby = Party_CountPresentMembers(Party_GetLobbyParty());
  if (lobby == 0) {
    // A party not in use counts no members.
    if (position >= 0 && position < Party_CountPresentMembers(Party_GetPrivateParty())) return 2;
    return position == 0 ? 1 : 0;
  }
  return position >= 0 && position < lobby ? 3 : 0;
}
