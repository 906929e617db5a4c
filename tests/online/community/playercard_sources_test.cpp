// The card sources: match cards, the local card, the open player-list page's selection, party
// member cards stored as if downloaded, and the card clock.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/community/playercard_sources.h"
#include "online/community/recent_players.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_user.h"

namespace {

// SetUp installs this id as the signed-in user, so a friend entry or a cached card given the same
// id stands for the local player himself.
constexpr uint64_t kOwnId = 0x42;
// The page hook answers true for the page named here, and null means that no page is open; the
// hook tests the pointer before it compares the text. SetUp clears this and the flag below, so a
// test may leave either one set.
const char* g_openPage = nullptr;
bool g_inGame = false;

// The hook answers for every controller, so an empty card for controller 1 can't come from a
// failed read here. The numeric values after the clan tag all differ, so a value copied into the
// wrong card field shows up in the test.
bool LocalValues(int controller, PlayerCardLocalValues* out) {
  out->rank = 7;
  out->prestige = 2;
  std::strcpy(out->name, controller == 0 ? "Me" : "Other");
  out->useClanTag = 1;
  std::strcpy(out->clanTagText, "TAG");
  out->clanLevel = 12;
  out->emblem = 1500;  // past the emblem limit: reads 0
  out->callingCard = 33;
  out->costumeA = 3;
  out->costumeB = 4;
  out->costumeC = 5;
  out->accountId = 0x5151;
  out->playerDataValue = 9;
  return true;
}

// The sources read state that outlives a test: hooks, cached cards, match cards, the friends and
// recent lists and the signed-in user. SetUp puts the parts it needs into a known condition and
// TearDown empties what the tests filled. The helpers work on controller 0.
class PlayerCardSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_openPage = nullptr;
    g_inGame = false;
    // The hooks are lambdas without captures that read the two globals, so a test changes an
    // answer by assigning a global, without installing the hooks again.
    PlayerCard_SetSourceHooks({LocalValues, [] { return g_inGame; }, [] { return 123456u; },
                               [](const char* name) { return g_openPage && std::strcmp(name, g_openPage) == 0; },
                               [] { return 1; }, [](int) { return 0; }, [] { return 0; }});
    for (int c = 0; c < 4; c++) PlayerCard_SetCachedForTest(c, 0, nullptr);
    PlayerCard_ResetMatchCards(0);
    QZSteam_SetUserForTest(kOwnId, "Me");
    Live_InitLocalUser();
  }
  void TearDown() override {
    PlayerCard_SetSourceHooks({});
    FriendsList_SetForTest(0, nullptr, 0);
    RecentPlayers_Reset(0);
    for (int c = 0; c < 4; c++) PlayerCard_SetCachedForTest(c, 0, nullptr);
    QZSteam_SetUserForTest(0, nullptr);
    zqUser_ResetForTest();
    Live_InitLocalUser();
  }
  // An empty card still counts as an answer here; a source that gives no answer fails the
  // expectation. Sources expected to refuse must therefore call PlayerCard_FromSource directly.
  // EXPECT is needed because a gtest ASSERT can't be used in a function that returns a value.
  static PlayerCard Source(int source, int index) {
    PlayerCard card;
    EXPECT_TRUE(PlayerCard_FromSource(0, source, index, &card)) << source;
    return card;
  }
  // An empty card carries the largest value of its type as rank and prestige, not zero, which
  // keeps it apart from a zeroed card such as CacheCard starts from.
  static void ExpectEmpty(const PlayerCard& card, const std::string& what) {
    EXPECT_EQ(card.time, 0u) << what;
    EXPECT_EQ(card.rank, UINT32_MAX) << what;
    EXPECT_EQ(card.prestige, UINT8_MAX) << what;
    EXPECT_STREQ(card.name, "") << what;
  }
  // Rank is the one field set, so tests use it to tell which cached card came back. The name stays
  // empty, and a name seen later must come from somewhere else.
  static void CacheCard(uint64_t id, uint32_t rank) {
    PlayerCard card = {};
    card.rank = rank;
    PlayerCard_SetCachedForTest(0, id, &card);
  }
  // The list is replaced before the selection is made, because index 0 refers to the entry of the
  // new list.
  static void OneFriend(uint64_t id) {
    FriendEntry f = {};
    f.playerId = id;
    f.state = FRIEND_STATE_OFFLINE;
    FriendsList_SetForTest(0, &f, 1);
    FriendsList_Select(0, 0);
  }
};

TEST_F(PlayerCardSourcesTest, MatchCardsAreEmptyPastTheSlotsAndAfterAReset) {
  PlayerCard filled = {};
  filled.rank = 30;
  std::strcpy(filled.name, "Shooter");
  PlayerCard_SetMatchCard(0, 41, filled);
  // Index 41 is the last one that holds a card and 42 is the first past the end, so the two lines
  // pin the limit from both sides.
  EXPECT_EQ(Source(PLAYERCARD_SOURCE_MATCH, 41).rank, 30u);
  ExpectEmpty(Source(PLAYERCARD_SOURCE_MATCH, 42), "index 42");
  ExpectEmpty(Source(PLAYERCARD_SOURCE_MATCH, -1), "index -1");
  PlayerCard_ResetMatchCards(0);
  ExpectEmpty(Source(PLAYERCARD_SOURCE_MATCH, 41), "after the reset");
}

TEST_F(PlayerCardSourcesTest, TheLocalCardTakesThePlayersValuesInBothSlots) {
  const PlayerCard local = Source(PLAYERCARD_SOURCE_CONTROLLER, 0);
  EXPECT_EQ(local.rank, 7u);
  EXPECT_EQ(local.prestige, 2u);
  EXPECT_STREQ(local.name, "Me");
  EXPECT_EQ(local.inParty, 1u);
  EXPECT_EQ(local.partyValue, 0u);
  // The local card puts the tag text in memberClanTag and leaves clanTag empty. A card stored from
  // a party member is read back with its tag in clanTag.
  EXPECT_STREQ(local.clanTag, "");
  EXPECT_STREQ(local.memberClanTag, "TAG");
  EXPECT_EQ(local.clanTagType, 1u);
  EXPECT_EQ(local.clanLevel, 12u);
  for (int slot = 0; slot < 2; slot++) {
    // Emblem 1500 lies past the limit and becomes 0 in both slots, while calling card 33 is within
    // range and is kept in both.
    EXPECT_EQ(local.emblemPatch[slot], 0u) << slot;
    EXPECT_EQ(local.emblemBackground[slot], 33u) << slot;
  }
  EXPECT_EQ(local.accountId, 0x5151u);
  EXPECT_EQ(local.customRankIcon, 9u);
  // Made at the card clock: the client game's time in a game.
  g_inGame = true;
  EXPECT_EQ(Source(PLAYERCARD_SOURCE_CONTROLLER, 0).time, 123456u);
  g_inGame = false;
  // Only the one local client and controller 0 have a local card.
  ExpectEmpty(Source(PLAYERCARD_SOURCE_CONTROLLER, 1), "controller 1");
  ExpectEmpty(Source(PLAYERCARD_SOURCE_LOCAL_CLIENT, 1), "local client 1");
  EXPECT_STREQ(Source(PLAYERCARD_SOURCE_LOCAL_CLIENT, 0).name, "Me");
  EXPECT_STREQ(Source(PLAYERCARD_SOURCE_PARTY_CONTROLLER, 0).name, "Me");
}

TEST_F(PlayerCardSourcesTest, SourcesWithoutACardAreEmptyOrNone) {
  ExpectEmpty(Source(PLAYERCARD_SOURCE_EMPTY, 0), "source 7");
  // Party sources outside the slots, or while in a game, are empty.
  ExpectEmpty(Source(PLAYERCARD_SOURCE_PARTY, 18), "party 18");
  g_inGame = true;
  ExpectEmpty(Source(PLAYERCARD_SOURCE_MY_TEAM, 0), "my team in a game");
  ExpectEmpty(Source(PLAYERCARD_SOURCE_OTHER_TEAM, 0), "other team in a game");
  PlayerCard card;
  // These numbers belong to no source that answers, so the call returns false. That differs from
  // source 7 above, which returns true with an empty card. The local card is never read here.
  for (int source : {6, 10, -1}) EXPECT_FALSE(PlayerCard_FromSource(0, source, 0, &card)) << source;
}

TEST_F(PlayerCardSourcesTest, ThePageCardIsTheOpenPagesSelection) {
  CacheCard(0x77, 40);
  OneFriend(0x77);
  // The recent entry supplies the name "Met", as the card cached for 0x88 has none; the last
  // expectation of this test relies on that.
  RecentPlayers_Add(0, 0x88, "Met");
  CacheCard(0x88, 50);
  RecentPlayers_Select(0, 0);
  struct Case {
    const char* page;
    uint32_t rank;  // UINT32_MAX: the empty card
  };
  const Case cases[] = {
      {nullptr, UINT32_MAX},
      {"page_party", UINT32_MAX},
      {"page_friends", 40},
      {"page_recent", 50},
      {"page_facebook", UINT32_MAX},  // nobody selected there
  };
  // Both lists keep their selection through the whole loop, so the open page alone decides whether
  // rank 40, rank 50 or the empty card comes back.
  for (const Case& c : cases) {
    g_openPage = c.page;
    EXPECT_EQ(Source(PLAYERCARD_SOURCE_PAGE, 0).rank, c.rank) << (c.page ? c.page : "no page");
  }
  g_openPage = "page_recent";
  EXPECT_STREQ(Source(PLAYERCARD_SOURCE_PAGE, 0).name, "Met");
}

TEST_F(PlayerCardSourcesTest, AFriendWhoIsALocalPlayerShowsHisLiveCard) {
  CacheCard(kOwnId, 99);  // an older downloaded card of himself
  OneFriend(kOwnId);
  g_openPage = "page_friends";
  const PlayerCard card = Source(PLAYERCARD_SOURCE_PAGE, 0);
  // Rank 7 comes from LocalValues; 99 would mean that the cached card had won over the live one.
  EXPECT_EQ(card.rank, 7u);
  EXPECT_STREQ(card.name, "Me");
}

TEST_F(PlayerCardSourcesTest, APartyMembersCardIsCachedAsIfDownloaded) {
  PartyLobbyMember m = {};
  std::strcpy(m.name, "Mate");
  m.playerId = 0x99;
  m.rank = 21;
  m.prestige = 3;
  m.patch = 12;
  m.background = 2000;  // past the limit: 0
  m.clanTagType = 1;
  std::strcpy(m.clanTag, "CLN");
  m.clanLevel = 4;
  m.costume[0] = 1;
  m.costume[1] = 2;
  m.costume[2] = 3;
  m.customRankIcon = 6;
  PlayerCard_StoreFromParty(0, m.playerId, &m);
  EXPECT_TRUE(PlayerCard_IsFresh(0, m.playerId));
  // The name passed in wins over the stored "Mate". The other expected values come from the member
  // record.
  const PlayerCard card = PlayerCard_Get(0, m.playerId, "Shown");
  EXPECT_STREQ(card.name, "Shown");
  EXPECT_EQ(card.rank, 21u);
  EXPECT_EQ(card.prestige, 3u);
  EXPECT_EQ(card.emblemPatch[0], 12u);
  EXPECT_EQ(card.emblemBackground[0], 0u);
  EXPECT_STREQ(card.clanTag, "CLN");
  EXPECT_EQ(card.clanTagType, 1u);
  EXPECT_EQ(card.clanLevel, 4u);
  // The costume entries map in reverse of the order checked here: entry 2 is the head, entry 1 the
  // shirt and entry 0 the gender.
  EXPECT_EQ(card.head, 3u);
  EXPECT_EQ(card.shirt, 2u);
  EXPECT_EQ(card.gender, 1u);
  EXPECT_EQ(card.customRankIcon, 6u);
  // Nothing is stored for id 0 or without a member.
  PlayerCard_StoreFromParty(0, 0, &m);
  PlayerCard_StoreFromParty(0, 0x98, nullptr);
  EXPECT_FALSE(PlayerCard_IsFresh(0, 0x98));
}

TEST_F(PlayerCardSourcesTest, TheClockIsTheClientGamesInAGame) {
  EXPECT_NE(PlayerCard_Clock(), 123456u);
  g_inGame = true;
  EXPECT_EQ(PlayerCard_Clock(), 123456u);
}

TEST_F(PlayerCardSourcesTest, MaterialsOfAnUnloadedTableAreNone) {
  EXPECT_EQ(PlayerCard_EmblemMaterial(1), nullptr);
  EXPECT_EQ(PlayerCard_CallingCardMaterial(1), nullptr);
  // Without a watched page nothing is looked up.
  PlayerCard_PrefetchImages(0);
}

}  // namespace
