// The card sources the menus read, the match cards, the local card and the card materials.
#include "online/community/playercard_sources.h"

#include <cstdio>
#include <cstring>

#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "database/db_stringtable.h"
#include "online/community/clan_members.h"
#include "online/community/friends_list.h"
#include "online/community/recent_players.h"
#include "online/community/social_link.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"

namespace {

constexpr const char* CALLING_CARD_TABLE = "mp/callingcards.csv";
constexpr const char* EMBLEM_TABLE = "mp/emblemsOrBackings.csv";
constexpr int CALLING_CARD_MATERIAL_COLUMN = 1;
constexpr int EMBLEM_MATERIAL_COLUMN = 3;
constexpr int CARD_SLOTS = 2;
constexpr uint32_t TEAM_A = 1, TEAM_B = 2;

// Player-list pages, in the order the first open one is taken.
enum PageKind { PAGE_FRIENDS, PAGE_RECENT, PAGE_PARTY, PAGE_FACEBOOK, PAGE_CLAN, PAGE_COUNT };
// Indexed by PageKind, so both lists must keep the same order.
constexpr const char* PAGE_MENUS[PAGE_COUNT] = {"page_friends", "page_recent", "page_party", "page_facebook",
                                                "page_cobalt_clan"};

// Hooks may be null: each use checks first and falls back to a default. The local card is a single
// one shared by all controllers.
struct PlayerCardSources {
  PlayerCard match[PLAYERCARD_CONTROLLERS][PLAYERCARD_MATCH_CARDS];
  PlayerCard local;
  PlayerCardSourceHooks hooks;
};
PlayerCardSources s_sources;

bool ValidController(int controller) { return controller >= 0 && controller < PLAYERCARD_CONTROLLERS; }

// A null text is copied as an empty one.
void CopyText(char* out, size_t size, const char* in) { I_strncpy(out, in ? in : "", static_cast<int>(size)); }

PlayerCard EmptyCard() {
  PlayerCard card = {};
  card.rank = UINT32_MAX;
  card.prestige = UINT8_MAX;
  return card;
}

// The rank and prestige are 0 here, not the all-ones marks, so this does not read as an empty
// card.
PlayerCard MatchedPlayerCard() {
  PlayerCard card = {};
  CopyText(card.name, sizeof(card.name), Loc_TranslateOrCopy("MP_MATCHEDPLAYER"));
  return card;
}

// Without the hook the answer is false, and party cards and system time are used.
bool InGame() { return s_sources.hooks.isInGame && s_sources.hooks.isInGame(); }

// The lobby party while in use; else the private party while it runs, or when the lobby has
// no one present and the private party is active.
const PartyData* CardParty() {
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  const PartyData* party = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  if (lobby && Party_IsInUse(lobby) && !(Party_CountPresentMembers(lobby) == 0 && Party_IsActive(party))) return lobby;
  // Null when neither party qualifies, so callers must check.
  return party && (Party_IsRunning(party) || Party_IsActive(party)) ? party : nullptr;
}

// Returns true on every path, since the source itself is known; having no card to show is told by
// an empty card in out.
bool PartySource(int controller, int source, int index, PlayerCard* out) {
  *out = EmptyCard();
  if (InGame() || index < 0 || index >= PLAYERCARD_PARTY_SLOTS) return true;
  const PartyData* party = CardParty();
  if (!party) return true;
  const PartyLobbyMember* m = nullptr;
  if (source == PLAYERCARD_SOURCE_PARTY) {
    m = Party_GetMemberAtPosition(party, index);
  } else {
    const int own = Party_GetLocalPlayerTeam(party, controller);
    // Without a place on one of the two teams there is neither an own nor an other team to list.
    if (own != static_cast<int>(TEAM_A) && own != static_cast<int>(TEAM_B)) return true;
    const int team = source == PLAYERCARD_SOURCE_MY_TEAM ? own : (own == static_cast<int>(TEAM_A) ? TEAM_B : TEAM_A);
    m = Party_GetTeamMember(party, controller, team, index);
  }
  if (!m) {
    // A missing member shows as a matched player only in the party list; team lists leave the slot
    // empty.
    if (source == PLAYERCARD_SOURCE_PARTY) *out = MatchedPlayerCard();
    return true;
  }
  *out = m->name[0] ? PlayerCard_FromPartyMember(*m, PlayerCard_Clock()) : MatchedPlayerCard();
  return true;
}

// The page's selected player: his id and the name the page shows for him.
uint64_t PageSelection(int controller, int page, const char** name) {
  *name = "";
  switch (page) {
    case PAGE_FRIENDS: {
      const uint64_t id = FriendsList_GetSelectedId(controller);
      // The persona name is looked up only for a real selection, and a null name becomes an empty
      // text.
      const char* persona = id ? QZSteam_GetFriendPersonaName(id) : nullptr;
      *name = persona ? persona : "";
      return id;
    }
    case PAGE_RECENT:
      *name = RecentPlayers_GetSelectedName(controller);
      return RecentPlayers_GetSelectedId(controller);
    case PAGE_FACEBOOK: {
      const SocialFriend* f = SocialFriends_GetSelected(controller);
      if (f) *name = f->secondName;
      return SocialFriends_GetSelectedId(controller);
    }
    case PAGE_CLAN:
      *name = ClanMembers_GetSelectedName(controller);
      return ClanMembers_GetSelectedPlayerId(controller);
    // Reached for the party page, which has no selection here.
    default:
      return 0;
  }
}

// A local player's live card: his party card when he is a member, else his local card.
bool LocalPlayerCard(int controller, uint64_t playerId, PlayerCard* out) {
  // False sends the caller to the cache; out is written only when true is returned.
  if (!Live_IsLocalXuid(playerId)) return false;
  const PartyData* party = CardParty();
  const int slot = party ? Party_FindMemberByXuid(party, playerId) : -1;
  const PartyLobbyMember* m = slot >= 0 ? Party_GetMember(party, slot) : nullptr;
  if (m && m->name[0]) {
    *out = PlayerCard_FromPartyMember(*m, PlayerCard_Clock());
    return true;
  }
  const PlayerCard* local = PlayerCard_BuildLocal(controller);
  // When the local values could not be read, the built card is still empty, and using it would
  // hide a cached one.
  if (!local->name[0] || local->rank == UINT32_MAX) return false;
  *out = *local;
  return true;
}

const Material* TableMaterial(const char* table, int column, int number) {
  // Sixteen bytes hold the longest int, 11 characters with its sign, and the terminator. The
  // number 12 is looked up as the text "12".
  char key[16];
  snprintf(key, sizeof(key), "%d", number);
  const char* name = StringTable_LookupIfLoaded(table, 0, key, column);
  // An unknown number or an empty cell gives null, so callers must test the material.
  if (!name || !name[0]) return nullptr;
  return static_cast<const Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 1));
}

// Works from cached cards only and requests no download. Just the title slot's two images are
// touched.
void TouchCardMedia(int controller, uint64_t playerId) {
  if (!playerId) return;
  const PlayerCard card = PlayerCard_Get(controller, playerId, "");
  if (card.time == 0) return;  // no version-12 card for the id
  const int slot = PlayerCard_GetTitleSlot();
  if (const Material* m = PlayerCard_EmblemMaterial(card.emblemPatch[slot])) DB_StreamTouchMaterial(m);
  if (const Material* m = PlayerCard_CallingCardMaterial(card.emblemBackground[slot])) DB_StreamTouchMaterial(m);
}

}  // namespace

// The hooks are copied, so the caller's struct may go away but the functions must stay callable.
void PlayerCard_SetSourceHooks(const PlayerCardSourceHooks& hooks) { s_sources.hooks = hooks; }

// Not the clock the cache ages its entries by: PlayerCard_Now does not read game time.
uint32_t PlayerCard_Clock() {
  if (InGame() && s_sources.hooks.gameTime) return s_sources.hooks.gameTime();
  return Sys_GetTimeMs();
}

// Returns a pointer to the one shared card, which the next call overwrites for whichever
// controller, so callers copy it. With a bad controller or no local values, the card is empty
// except for its time and party flag.
const PlayerCard* PlayerCard_BuildLocal(int controller) {
  PlayerCard& card = s_sources.local;
  card = EmptyCard();
  card.time = PlayerCard_Clock();
  card.inParty = 1;
  PlayerCardLocalValues v = {};
  if (!ValidController(controller) || !s_sources.hooks.localValues || !s_sources.hooks.localValues(controller, &v))
    return &card;
  card.rank = v.rank;
  card.prestige = static_cast<uint8_t>(v.prestige);
  CopyText(card.name, sizeof(card.name), v.name);
  card.clanTagType = v.useClanTag;
  CopyText(card.memberClanTag, sizeof(card.memberClanTag), v.clanTagText);
  card.clanLevel = v.clanLevel;
  // The player has one emblem and one calling card, and both slots get them; numbers at or over
  // the limit become 0.
  for (int slot = 0; slot < CARD_SLOTS; slot++) {
    card.emblemPatch[slot] = v.emblem < PLAYERCARD_EMBLEM_LIMIT ? v.emblem : 0;
    card.emblemBackground[slot] = v.callingCard < PLAYERCARD_EMBLEM_LIMIT ? v.callingCard : 0;
  }
  card.head = v.costumeA;
  card.shirt = v.costumeB;
  card.gender = v.costumeC;
  card.accountId = v.accountId;
  card.customRankIcon = v.playerDataValue;
  return &card;
}

PlayerCard PlayerCard_ForPage(int controller) {
  int page = PAGE_COUNT;
  // The loop ends at the first open page in PageKind order, so friends win over recent players if
  // both are open.
  for (int p = 0; p < PAGE_COUNT && page == PAGE_COUNT; p++) {
    if (s_sources.hooks.isMenuOpen && s_sources.hooks.isMenuOpen(PAGE_MENUS[p])) page = p;
  }
  // With no page open, or the party page open, the card is empty.
  if (page == PAGE_COUNT || page == PAGE_PARTY) return EmptyCard();
  const char* name = "";
  const uint64_t id = PageSelection(controller, page, &name);
  PlayerCard card;
  if (LocalPlayerCard(controller, id, &card)) return card;
  return PlayerCard_Get(controller, id, name ? name : "");
}

// False means only that the source number is unknown. A bad index or an absent player still
// returns true, with an empty card in out.
bool PlayerCard_FromSource(int controller, int source, int index, PlayerCard* out) {
  *out = EmptyCard();
  switch (source) {
    case PLAYERCARD_SOURCE_MATCH:
      if (ValidController(controller) && index >= 0 && index < PLAYERCARD_MATCH_CARDS)
        *out = s_sources.match[controller][index];
      return true;
    case PLAYERCARD_SOURCE_LOCAL_CLIENT: {
      const int clients = s_sources.hooks.localClientCount ? s_sources.hooks.localClientCount() : 1;
      // Only local client 0 can have a card, and only while at least one client is counted.
      if (index >= 0 && index < 1 && index < clients) {
        const int c = s_sources.hooks.controllerOfLocalClient ? s_sources.hooks.controllerOfLocalClient(index) : 0;
        *out = *PlayerCard_BuildLocal(c);
      }
      return true;
    }
    case PLAYERCARD_SOURCE_CONTROLLER:
      // Only controller 0 is accepted here, unlike the party controller source, which passes on
      // what its hook returns.
      if (index >= 0 && index < 1) *out = *PlayerCard_BuildLocal(index);
      return true;
    case PLAYERCARD_SOURCE_PARTY:
    case PLAYERCARD_SOURCE_MY_TEAM:
    case PLAYERCARD_SOURCE_OTHER_TEAM:
      return PartySource(controller, source, index, out);
    case PLAYERCARD_SOURCE_EMPTY:
      return true;
    case PLAYERCARD_SOURCE_PARTY_CONTROLLER:
      *out = *PlayerCard_BuildLocal(s_sources.hooks.partyController ? s_sources.hooks.partyController() : 0);
      return true;
    case PLAYERCARD_SOURCE_PAGE:
      *out = PlayerCard_ForPage(controller);
      return true;
    default:
      return false;
  }
}

// Zeroed cards would read as real ones at rank 0, so the empty marks are written into each.
void PlayerCard_ResetMatchCards(int controller) {
  if (!ValidController(controller)) return;
  for (PlayerCard& card : s_sources.match[controller]) card = EmptyCard();
}

// An index or controller out of range is ignored.
void PlayerCard_SetMatchCard(int controller, int index, const PlayerCard& card) {
  if (ValidController(controller) && index >= 0 && index < PLAYERCARD_MATCH_CARDS) s_sources.match[controller][index] = card;
}

// Builds a card from the party's live record. The caller chooses the time: the card sources pass
// the current clock, and PlayerCard_GetForPlayer passes 0.
PlayerCard PlayerCard_FromPartyMember(const PartyLobbyMember& m, uint32_t time) {
  PlayerCard card = {};
  card.time = time;
  CopyText(card.name, sizeof(card.name), m.name);
  card.rank = m.rank;
  card.prestige = static_cast<uint8_t>(m.prestige);
  card.partyValue = m.team;
  card.inParty = Party_IsPlayerInParty(m.playerId) ? 1 : 0;
  for (int slot = 0; slot < CARD_SLOTS; slot++) {
    // The limit is tested before narrowing to 16 bits, as a larger number could otherwise wrap to
    // a valid one.
    card.emblemPatch[slot] = m.patch < PLAYERCARD_EMBLEM_LIMIT ? static_cast<uint16_t>(m.patch) : 0;
    card.emblemBackground[slot] = m.background < PLAYERCARD_EMBLEM_LIMIT ? static_cast<uint16_t>(m.background) : 0;
  }
  card.clanTagType = m.clanTagType;
  CopyText(card.clanTag, sizeof(card.clanTag), m.clanTag);
  // The record has one tag, so both tag fields get the same text.
  CopyText(card.memberClanTag, sizeof(card.memberClanTag), m.clanTag);
  // Clamped to the field's range: -5 becomes 0 and 70000 becomes 65535.
  card.clanLevel = m.clanLevel < 0 ? 0 : m.clanLevel > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(m.clanLevel);
  // The costume parts run opposite to the card's fields: 2 is the head, 1 the shirt and 0 the
  // gender.
  card.head = m.costume[2];
  card.shirt = m.costume[1];
  card.gender = m.costume[0];
  card.customRankIcon = m.customRankIcon;
  return card;
}

// Encoding drops the name, team and party flag, so a later lookup has to supply the name. The
// stored entry counts as fresh, which keeps the id out of the download queue for the cache
// lifetime.
void PlayerCard_StoreFromParty(int controller, uint64_t playerId, const PartyLobbyMember* member) {
  if (!member || playerId == 0) return;
  PlayerCardBlob blob;
  PlayerCard_Encode(PlayerCard_FromPartyMember(*member, PlayerCard_Clock()), &blob);
  PlayerCard_Store(controller, playerId, &blob);
}

const Material* PlayerCard_EmblemMaterial(int number) {
  return TableMaterial(EMBLEM_TABLE, EMBLEM_MATERIAL_COLUMN, number);
}

const Material* PlayerCard_CallingCardMaterial(int number) {
  return TableMaterial(CALLING_CARD_TABLE, CALLING_CARD_MATERIAL_COLUMN, number);
}

// Touches the images of cards around the watched row so that they are streamed in before the
// player scrolls to them. It works on a copy of the watch and changes nothing in the cache.
void PlayerCard_PrefetchImages(int localClient) {
  // Without the hook the client number is taken as the controller number.
  const int controller =
      s_sources.hooks.controllerOfLocalClient ? s_sources.hooks.controllerOfLocalClient(localClient) : localClient;
  if (!ValidController(controller)) return;
  PlayerCardWatch w = PlayerCard_GetWatch(controller);
  // For this page the row, length and id source come from the live friend list and not from the
  // stored watch.
  if (w.page == PLAYERCARD_PAGE_FACEBOOK) {
    w.centre = static_cast<int>(SocialFriends_GetList(controller)->selected);
    w.length = static_cast<int>(SocialFriends_GetCount(controller));
    w.idAt = SocialFriends_IdAt;
  }
  if (w.page == PLAYERCARD_PAGE_NONE || w.length <= 0 || !w.idAt) return;
  const int n = w.length;
  // Clamped again because the stored centre may belong to a longer page.
  const int c = w.centre < 0 ? 0 : w.centre >= n ? n - 1 : w.centre;
  TouchCardMedia(controller, w.idAt(controller, c));
  int forward = c, backward = c;
  // Walks outwards as the download queue does: with 6 rows and row 5 selected, the order is 5, 0,
  // 4, 1, 3, 2. The selected row counts towards the limit, so visited starts at 1.
  for (int visited = 1; visited < n && visited < PLAYERCARD_PREFETCH_IDS; visited++) {
    if (visited % 2) {
      forward = (forward + 1) % n;
      TouchCardMedia(controller, w.idAt(controller, forward));
    } else {
      backward = (backward + n - 1) % n;
      TouchCardMedia(controller, w.idAt(controller, backward));
    }
  }
}
