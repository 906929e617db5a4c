// The match cards: each client's card as the server's card command asks for it.
#include "cgame/cg_playercard.h"

#include <cstddef>

#include "cgame/cg_client_info.h"
#include "cgame/cg_client_queries.h"
#include "cgame/cg_globals.h"
#include "client/cl_names.h"
#include "online/community/playercard_sources.h"

namespace {

// The engine has one local client; it reads the client game for every controller.
constexpr int CARD_LOCAL_CLIENT = 0;

// A fixed field that may lack its terminator, cut to the card's room.
void CopyField(char* out, size_t room, const char* field, size_t size) {
  size_t n = 0;
  for (; n < size && n + 1 < room && field[n]; n++) out[n] = field[n];
  out[n] = '\0';
}

}  // namespace

void PlayerCard_FillMatchCard(int controller, int clientNum, int slot) {
  if (slot < 0 || slot >= PLAYERCARD_MATCH_CARDS) return;
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(CARD_LOCAL_CLIENT);
  PlayerCard card = {};
  card.rank = UINT32_MAX;
  card.prestige = UINT8_MAX;
  card.time = static_cast<uint32_t>(CG_GetTime(CARD_LOCAL_CLIENT));
  const CgClientInfo* ci = CG_GetClientInfo(CARD_LOCAL_CLIENT, clientNum);
  if (cg && ci && ci->valid) {
    if (clientNum < PLAYERCARD_MATCH_PLAYERS) {
      const ClientNetInfo& net = cg->netInfo[clientNum];
      card.rank = static_cast<uint32_t>(net.rank);
      card.prestige = static_cast<uint8_t>(net.prestige);
      CopyField(card.name, sizeof(card.name), net.name, sizeof(net.name));
      CopyField(card.memberClanTag, sizeof(card.memberClanTag), net.clanTag, sizeof(net.clanTag));
      card.partyValue = ci->team;
      const CgClientInfo* own = CG_GetClientInfo(CARD_LOCAL_CLIENT, cg->clientNum);
      card.inParty = clientNum == cg->clientNum || (ci->team != 0 && own && ci->team == own->team) ? 1 : 0;
    } else {
      CL_GetClientName(CARD_LOCAL_CLIENT, clientNum - PLAYERCARD_MATCH_PLAYERS, CL_RELATED_CLIENT_NONE, card.name,
                       static_cast<int>(sizeof(card.name)));
    }
  }
  PlayerCard_SetMatchCard(controller, slot, card);
}
