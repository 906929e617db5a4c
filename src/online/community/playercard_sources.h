#pragma once
// Which card each source of the menus yields: the match's players, the local player, party
// members and the player selected on the open player-list page; the card clock and the emblem
// and calling-card materials.

#include <cstdint>

#include "online/community/playercard.h"

struct Material;
struct PartyLobbyMember;

constexpr int PLAYERCARD_MATCH_CARDS = 42;  // 18 players, then agents
constexpr int PLAYERCARD_MATCH_PLAYERS = 18;
constexpr int PLAYERCARD_PARTY_SLOTS = 18;
constexpr int PLAYERCARD_PREFETCH_IDS = 16;

enum PlayerCardSource : int {
  PLAYERCARD_SOURCE_MATCH = 0,
  PLAYERCARD_SOURCE_LOCAL_CLIENT = 1,
  PLAYERCARD_SOURCE_CONTROLLER = 2,
  PLAYERCARD_SOURCE_PARTY = 3,
  PLAYERCARD_SOURCE_MY_TEAM = 4,
  PLAYERCARD_SOURCE_OTHER_TEAM = 5,
  PLAYERCARD_SOURCE_EMPTY = 7,
  PLAYERCARD_SOURCE_PARTY_CONTROLLER = 8,
  PLAYERCARD_SOURCE_PAGE = 9,
};

// What the local card takes from the player's data and profile.
struct PlayerCardLocalValues {
  uint32_t rank, prestige;
  char name[PLAYER_CARD_NAME_SIZE];
  uint8_t useClanTag;
  char clanTagText[PLAYER_CARD_TAG_SIZE];
  uint16_t clanLevel;
  uint16_t emblem, callingCard;
  uint32_t costumeA, costumeB, costumeC;
  uint64_t accountId;
  uint8_t playerDataValue;
};

// What the engine above lends the sources.
struct PlayerCardSourceHooks {
  bool (*localValues)(int controller, PlayerCardLocalValues* out);
  bool (*isInGame)();
  uint32_t (*gameTime)();
  bool (*isMenuOpen)(const char* name);
  int (*localClientCount)();
  int (*controllerOfLocalClient)(int localClient);
  int (*partyController)();  // the controller the party code keeps
};
void PlayerCard_SetSourceHooks(const PlayerCardSourceHooks& hooks);

// The client game's time while the local client is in a game, else Sys_GetTimeMs.
uint32_t PlayerCard_Clock();
// The controller's own card, rebuilt at each call.
const PlayerCard* PlayerCard_BuildLocal(int controller);
// The selected player of the first open player-list page (the empty card for none).
PlayerCard PlayerCard_ForPage(int controller);
// The card of a source and index; false for a source that has none.
bool PlayerCard_FromSource(int controller, int source, int index, PlayerCard* out);

// Match cards: emptied when the client game starts, filled from the server's commands.
void PlayerCard_ResetMatchCards(int controller);
void PlayerCard_SetMatchCard(int controller, int index, const PlayerCard& card);

// A party member's card, and that card stored in the cache as if downloaded.
PlayerCard PlayerCard_FromPartyMember(const PartyLobbyMember& member, uint32_t time);
void PlayerCard_StoreFromParty(int controller, uint64_t playerId, const PartyLobbyMember* member);

// Materials by number: "mp/emblemsOrBackings.csv" column 3, "mp/callingcards.csv" column 1;
// null when the table or the row is missing.
const Material* PlayerCard_EmblemMaterial(int number);
const Material* PlayerCard_CallingCardMaterial(int number);
// Each client-game frame: keeps the emblems and calling cards of up to 16 players around the
// watched page's centre streamed in.
void PlayerCard_PrefetchImages(int localClient);
