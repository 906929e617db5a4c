// The playlist file and its tables, the rotation through a playlist's weighted entries, and
// applying an entry: a file with errors is refused whole and the tables held before stay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "core/platform/com_error.h"
#include "online/party/playlist.h"

namespace {

// Runs the call and returns the text of the error it dropped with, or an empty string if it
// returned normally. It takes a plain function pointer, so the lambdas passed in cannot capture.
std::string DropText(void (*call)()) {
  ComErrorJumpPoint jump;
  std::string text;
  try {
    call();
  } catch (const ComErrorJump&) {
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    // The text is copied out before the error state is reset.
    text = Com_GetErrorText();
    Com_ResetErrorState();
  }
  return text;
}

// Several values are out of range on purpose, to show what the parser stores instead. The
// playlists are numbered 1 and 7, so that a playlist's number in the file differs from its
// position in the list, and MP_A repeats mp_a in another case.
constexpr const char* kGood =
    "// a small file\n"
    "version 7\n"
    "rule scr_xpscale 2\n"
    "gametype war\n"
    "script war\n"
    "name english \"Team War\"\n"
    "abbrv english TDM\n"
    "teambased\n"
    "rule scr_war_scorelimit 7500\n"
    "gametype dm\n"
    "script dm\n"
    "name english \"Free-for-all\"\n"
    "hardcore\n"
    "playlist 1\n"
    "name english \"Core\"\n"
    "description english \"Two lines\\\\nhere\"\n"
    "image core_img\n"
    "nolooping\n"
    "allowdupes junk after the flag\n"
    "maxparty 30\n"
    "numrounds 0\n"
    "clan 5\n"
    "dlc 0,3\n"
    "rule party_maxplayers 12\n"
    "rule noguests\n"
    "mp_a, war, 3\n"
    "mp_b,dm,1\n"
    "playlist 7\n"
    "MP_A,war,2\n";

// Gives each test fresh dvars and empty playlist tables, so a test sees only the files it parses
// itself.
class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initializer runs once in the process, while the rest of SetUp runs for each test.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    CmdBuf_Init();
    Dvar_Init();
    Dvar_RegisterInt(Dvar_HashName("playlist"), "playlist", 0, 0, 2147483647, 0);
    for (const char* name : {"ui_mapname", "ui_oldmapname", "ui_gametype", "playlist_name", "playlist_image"})
      Dvar_RegisterString(Dvar_HashName(name), name, "", 0);
    for (const char* name : {"g_hardcore", "g_oldschool", "party_teambased", "party_playersCoop"})
      Dvar_RegisterBool(Dvar_HashName(name), name, false, 0);
    // Drops the tables a previous test may have left; TearDown does the same.
    Playlist_SetRecordsForTest(nullptr, 0);
    // Makes draws from rand() repeat from run to run.
    srand(5);
  }
  void TearDown() override {
    Playlist_SetRecordsForTest(nullptr, 0);
    Dvar_Shutdown();
  }
  // Takes the position in the list, not the number written in the file: with kGood, 0 selects
  // playlist 1 and 1 selects playlist 7.
  static void SelectPlaylist(int number) { Dvar_SetIntByHash(Dvar_HashName("playlist"), "playlist", number); }
};

TEST_F(PlaylistTest, GoodFileFillsTables) {
  ASSERT_EQ(0, Playlist_ParseFile(kGood));
  EXPECT_EQ(Playlist_GetVersion(), 7);
  EXPECT_EQ(Playlist_GetCount(), 2);
  // In these two calls "number" is the position counted from 0 and "index" is the number in the
  // file, so position 1 gives 7 and 7 gives back 1.
  EXPECT_EQ(Playlist_GetIndexFromNumber(0, 1), 7);
  EXPECT_EQ(Playlist_GetIndexFromNumber(0, 2), 0);  // past the count: record 0
  EXPECT_EQ(Playlist_GetNumberFromIndex(0, 7), 1);

  const PlaylistRecord* r = Playlist_GetRecord(0, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "Core");
  // The file holds two backslashes before the n. Since Playlist_UnescapeNewlines would keep the
  // first of them, reading the quoted text must already have made them one.
  EXPECT_STREQ(r->description, "Two lines\nhere");
  EXPECT_STREQ(r->image, "core_img");
  EXPECT_EQ(r->flags, PLAYLIST_FLAG_NOLOOPING | PLAYLIST_FLAG_ALLOWDUPES);
  // Out-of-range values are brought into range rather than refused: maxparty 30 becomes 18,
  // numrounds 0 becomes 1 and clan 5 becomes 1.
  EXPECT_EQ(r->maxParty, 18);
  EXPECT_EQ(r->numRounds, 1);
  EXPECT_EQ(r->clan, 1);
  // Each number sets the bit one above it: 0 sets bit 1 and 3 sets bit 4, which makes 18.
  EXPECT_EQ(r->dlcFlags, (1u << 1) | (1u << 4));
  EXPECT_EQ(r->maxPlayers, 12);
  EXPECT_EQ(r->noGuests, 1);
  EXPECT_EQ(r->xpScale, 2);  // the global scale before the block
  // Rules that also fill a field of the record stay in the rule text, each closed by a semicolon.
  EXPECT_STREQ(Playlist_GetRuleText(r->rules), "party_maxplayers 12;noguests;");
  EXPECT_EQ(r->entryCount, 2);

  // Map names are shared, case ignored, in order of first appearance.
  EXPECT_EQ(Playlist_FindMapIndex("MP_B"), 1);
  // An unknown map gives 255, an unknown game type gives -1; the two results need different
  // checks.
  EXPECT_EQ(Playlist_FindMapIndex("mp_c"), 255);
  EXPECT_STREQ(Playlist_GetMapName(0), "mp_a");
  EXPECT_EQ(Playlist_GetMapName(2), nullptr);
  // Playlist 7 writes MP_A but shares the map name stored for mp_a.
  EXPECT_EQ(Playlist_GetEntry(7, 0)->mapIndex, 0);

  const int war = Playlist_FindGametypeIndex("WAR");
  ASSERT_EQ(war, 0);
  EXPECT_EQ(Playlist_FindGametypeIndex("sd"), -1);
  const PlaylistGametype* g = Playlist_GetGametype(war);
  EXPECT_STREQ(g->displayName, "Team War");
  EXPECT_STREQ(g->abbreviation, "TDM");
  EXPECT_EQ(g->teamBased, 1);
  // 255 stands for a game type that names no recipe.
  EXPECT_EQ(g->recipe, 255);
  EXPECT_STREQ(Playlist_GetRuleText(g->rules), "scr_war_scorelimit 7500;");

  // Without categories, the playlists with entries make the top menu.
  const PlaylistCategory* top = Playlist_GetCategory(0);
  ASSERT_EQ(top->itemCount, 2);
  EXPECT_EQ(top->items[0].isCategory, 0u);
  EXPECT_EQ(top->items[0].index, 1);
  EXPECT_EQ(top->items[1].index, 7);
  EXPECT_STREQ(top->name, "MENU_PUBLIC_PLAYLISTS");
}

// The accessors must answer before a file is taken and for indexes out of range: a null game type,
// an empty short name and a flag of 0.
TEST_F(PlaylistTest, GameTypeAccessorsAndTheAlwaysSearchFlagKeepToTheTakenFile) {
  PlaylistRecord searching = {};
  searching.flags = PLAYLIST_FLAG_ALWAYSSEARCH;
  EXPECT_EQ(Playlist_GetGameTypeCount(), 0);
  EXPECT_EQ(Playlist_GetGameType(0), nullptr);
  // The record has the flag set, but the answer stays false until a file is taken; the same record
  // gives true below.
  EXPECT_FALSE(Playlist_HasFlag4(&searching));  // no playlists taken yet

  ASSERT_EQ(0, Playlist_ParseFile(kGood));
  EXPECT_EQ(Playlist_GetGameTypeCount(), 2);
  struct Case {
    int index;
    bool exists;
    const char* shortName;
    // Follows the teambased line: 1 for war, 0 for dm.
    uint8_t flag;
  } cases[] = {{0, true, "TDM", 1}, {1, true, "", 0}, {2, false, "", 0}, {-1, false, "", 0}, {63, false, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Playlist_GetGameType(c.index) != nullptr, c.exists);
    EXPECT_STREQ(Playlist_GetGameTypeShortName(c.index), c.shortName);
    EXPECT_EQ(Playlist_GetGameTypeFlag(c.index), c.flag);
  }
  EXPECT_STREQ(Playlist_GetGameType(1)->script, "dm");
  EXPECT_TRUE(Playlist_HasFlag4(&searching));
  EXPECT_FALSE(Playlist_HasFlag4(Playlist_GetRecord(0, 1)));  // nolooping and allowdupes only
  EXPECT_FALSE(Playlist_HasFlag4(nullptr));

  // A second file with one game type; a refused third leaves it in force.
  ASSERT_EQ(0, Playlist_ParseFile("gametype sd\nscript sd\nname english S\nplaylist 2\nalwayssearch\nmp_a,sd,1\n"));
  // A new file replaces the tables instead of adding to them: one game type, not three.
  EXPECT_EQ(Playlist_GetGameTypeCount(), 1);
  EXPECT_TRUE(Playlist_HasFlag4(Playlist_GetRecord(0, 2)));
  EXPECT_TRUE(Playlist_IsAlwaysSearch(0, 2));
  EXPECT_NE(0, Playlist_ParseFile("gametype a\ngametype b\nbogus_map,unknown,1\n"));
  // The refused text declared two game types, so a count of 1 shows that nothing of it was kept.
  EXPECT_EQ(Playlist_GetGameTypeCount(), 1);
}

// Without categories the playlists are listed. With categories but no TOP, the menu holds category
// B alone: C includes nothing and is left out, and playlist 3 is reached through B. An explicit
// TOP lists its items in the order written.
TEST_F(PlaylistTest, TopMenuFromPlaylistsAndCategories) {
  const struct {
    const char* text;
    std::vector<std::pair<int, int>> items;  // {isCategory, index}
  } cases[] = {
      {"gametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,1\nplaylist 2\nmp_a,war,1\n"
       "playlist 7\nmp_b,war,1\n",
       {{0, 1}, {0, 2}, {0, 7}}},
      {"gametype war\nscript war\nname english W\nplaylist 3\nmp_a,war,1\ncategory B\ninclude 3\n"
       "category C\n",
       {{1, 2}}},
      {"gametype war\nscript war\nname english W\nplaylist 3\nmp_a,war,1\ncategory TOP\ninclude 3, B\n"
       "category B\ninclude 3\n",
       {{0, 3}, {1, 2}}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(0, Playlist_ParseFile(c.text)) << c.text;
    const PlaylistCategory* top = Playlist_GetCategory(0);
    std::vector<std::pair<int, int>> items;
    for (int i = 0; i < top->itemCount; i++) items.push_back({static_cast<int>(top->items[i].isCategory), top->items[i].index});
    EXPECT_EQ(items, c.items) << c.text;
  }
}

// Each malformed text counts its errors, is refused whole, and the tables held stay.
TEST_F(PlaylistTest, BadFilesAreRefusedWhole) {
  // A complete file in itself, so the errors counted come from the text added around it.
  constexpr const char* kBase = "gametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,1\n";
  // The counts also show where parsing stops. A rule inside a category ends it, so the version -1
  // after it adds no second error, while a bad version line lets it go on to count the misplaced
  // script line too. A game type must be declared before an entry uses it, even if it follows
  // later in the file.
  const struct {
    std::string text;
    int errors;
  } cases[] = {
      {"protocol 1\n" + std::string(kBase), 1},  // ends the parse at once
      {std::string(kBase) + "playlist 41\nmp_b,war,1\n", 1},
      {std::string(kBase) + "mp_b,war,0\n", 1},                        // weight 0
      {std::string(kBase) + "mp_b,sd,1\ngametype sd\nscript sd\nname english S\n", 1},  // declared later
      {std::string(kBase) + "mp_b,,1\n", 1},
      {std::string(kBase) + "category Z\nimage x\n", 1},
      {std::string(kBase) + "category T\nimage x\n", 1},            // the 21st category
      {std::string(kBase) + "category TOP\ninclude 1, 41\n", 1},     // no playlist 41
      {std::string(kBase) + "category B\ninclude 3, 5, A\n", 1},       // letters only in the top menu
      {std::string(kBase) + "category B\nrule x 1\nversion -1\n", 1},  // a rule there ends the parse
      {std::string(kBase) + "version -2\nscript outside\n", 2},        // a malformed line; parsing goes on
      {std::string(kBase) + "gametype dm\nplaylist 2\nmp_a,dm,1\n", 2},  // dm has no script nor name
      {"gametype war\nscript war\nname english W\n", 1},                 // no playlist: empty top menu
  };
  // The good file goes first, so that there are tables to lose.
  ASSERT_EQ(0, Playlist_ParseFile(kGood));
  for (const auto& c : cases) {
    EXPECT_EQ(Playlist_ParseFile(c.text.c_str()), c.errors) << c.text;
    // The count alone would prove little, since some of the refused texts also hold two playlists;
    // version 7 occurs only in the good file.
    EXPECT_EQ(Playlist_GetCount(), 2) << c.text;  // still the good file's tables
    EXPECT_EQ(Playlist_GetVersion(), 7);
  }
}

// Each pool is filled to its exact limit, which must succeed, and then by one more, which must
// fail.
TEST_F(PlaylistTest, FullPoolsAreLimitsNotOverflows) {
  std::string text = "gametype war\nscript war\nname english W\nplaylist 1\n";
  for (int i = 0; i < PLAYLIST_MAX_MAPS; i++) text += "mp_" + std::to_string(i) + ",war,1\n";
  ASSERT_EQ(0, Playlist_ParseFile(text.c_str()));
  EXPECT_EQ(Playlist_GetRecord(0, 1)->entryCount, PLAYLIST_MAX_MAPS);
  // A 129th map name is an error and is never stored.
  EXPECT_NE(0, Playlist_ParseFile((text + "mp_extra,war,1\n").c_str()));
  EXPECT_EQ(Playlist_FindMapIndex("mp_extra"), 255);

  std::string entries = "gametype war\nscript war\nname english W\nplaylist 1\n";
  // Repeating one map name fills the entry pool without touching the limit on map names.
  for (int i = 0; i < PLAYLIST_MAX_ENTRIES; i++) entries += "mp_a,war,1\n";
  ASSERT_EQ(0, Playlist_ParseFile(entries.c_str()));
  EXPECT_EQ(Playlist_GetRecord(0, 1)->entryCount, PLAYLIST_MAX_ENTRIES);
  EXPECT_NE(0, Playlist_ParseFile((entries + "mp_a,war,1\n").c_str()));

  std::string types;
  // The loop runs one past the limit. The surplus declaration is the single error: the script and
  // name lines after it add none, and g0 can still be used.
  for (int i = 0; i <= PLAYLIST_MAX_GAMETYPES; i++) types += "gametype g" + std::to_string(i) + "\nscript s\nname english N\n";
  EXPECT_EQ(Playlist_ParseFile((types + "playlist 1\nmp_a,g0,1\n").c_str()), 1);

  // Rule text past the pool ends the parse.
  std::string rules = "gametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,1\n";
  // Each line is 1006 characters long but only 1000 of them are the rule's own text, so the file
  // has to be longer than the pool; the extra 4000 gives that margin.
  const std::string rule = "rule " + std::string(1000, 'x') + "\n";
  while (rules.size() < PLAYLIST_TEXT_POOL_SIZE + 4000) rules += rule;
  // A count of 1, although several rule lines lie past the limit, shows that parsing stopped at
  // the first that did not fit.
  EXPECT_EQ(Playlist_ParseFile(rules.c_str()), 1);
  EXPECT_EQ(Playlist_ParseFile(nullptr), 1);  // nothing at all: no top menu
}

// The later block replaces the earlier one, so the nojip flag is gone and only mp_c remains.
TEST_F(PlaylistTest, SecondBlockOfOneNumberStartsAgain) {
  ASSERT_EQ(0, Playlist_ParseFile(
      "gametype war\nscript war\nname english W\nplaylist 1\nnojip\nmp_a,war,1\nplaylist 2\nmp_b,war,1\n"
      "playlist 1\nmp_c,war,4\n"));
  const PlaylistRecord* r = Playlist_GetRecord(0, 1);
  EXPECT_EQ(r->flags, 0u);
  EXPECT_EQ(r->entryCount, 1);
  // mp_a and mp_b took places 0 and 1 in the shared pool. The entry of the replaced block is not
  // given back, so mp_c lands at 2.
  EXPECT_EQ(r->firstEntry, 2);
  // The entry number counts from the record's first entry, so 0 here means place 2 in the pool.
  EXPECT_EQ(Playlist_GetEntry(1, 0)->weight, 4);
}

// The current language wins over the english fallback whatever their order; others are skipped.
TEST_F(PlaylistTest, NamesInTheCurrentLanguage) {
  int french = -1;
  ASSERT_TRUE(Loc_LanguageFromName("french", &french));
  Dvar_RegisterInt(LOC_DVAR_LANGUAGE, "loc_language", 0, 0, LOC_LANGUAGE_COUNT - 1, 0);
  // Within one language the first name stays, so Un is kept over Deux. German is neither the
  // current language nor the fallback, so Team is stored.
  const struct {
    const char* names;
    int language;
    const char* stored;
  } cases[] = {
      {"name english Team\nname french Equipe\n", french, "Equipe"},
      {"name french Equipe\nname english Team\n", french, "Equipe"},
      {"name english Team\nname french Equipe\n", LOC_LANGUAGE_ENGLISH, "Team"},
      {"name german Mannschaft\nname english Team\n", french, "Team"},
      {"name french Un\nname french Deux\n", french, "Un"},
  };
  for (const auto& c : cases) {
    // Set before parsing, because only one name is stored and the choice is made while the file is
    // read.
    Dvar_SetIntByHash(LOC_DVAR_LANGUAGE, "loc_language", c.language);
    const std::string text = "gametype war\nscript war\n" + std::string(c.names) + "playlist 1\nmp_a,war,1\n";
    ASSERT_EQ(Playlist_ParseFile(text.c_str()), 0) << c.names;
    EXPECT_STREQ(Playlist_GetGametype(0)->displayName, c.stored) << c.names << " in " << c.language;
  }
}

// Only a backslash followed by n turns into a line break. A backslash at the end stays, and of two
// backslashes before an n the first is kept.
TEST_F(PlaylistTest, UnescapeNewlines) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a\\nb\\nc", "a\nb\nc"}, {"\\n", "\n"}, {"no break", "no break"}, {"end\\", "end\\"}, {"\\\\n", "\\\n"}};
  for (const auto& c : cases) {
    // The change is made in place; 16 characters hold the longest input, and the text can only
    // shrink.
    char text[16] = {};
    strcpy(text, c.in);
    Playlist_UnescapeNewlines(text, sizeof(text));
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

// A weight is an exact share, not a chance: weights 3 and 1 make a cycle of four picks with
// exactly three of entry 0 and one of entry 1. Three cycles show that the weights refill once they
// are used up.
TEST_F(PlaylistTest, WeightsGivePicksPerCycle) {
  ASSERT_EQ(0, Playlist_ParseFile("gametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,3\nmp_b,war,1\n"));
  Playlist_ResetRotation(1);
  for (int cycle = 0; cycle < 3; cycle++) {
    int picks[2] = {};
    // -1 means that no entry is current, and true uses up one unit of the picked entry's weight.
    for (int i = 0; i < 4; i++) picks[Playlist_PickEntry(0, -1, true)]++;
    EXPECT_EQ(picks[0], 3);
    EXPECT_EQ(picks[1], 1);
  }
}

TEST_F(PlaylistTest, CandidatesAndCycleEnd) {
  // One entry, no duplicates allowed: it is never its own candidate, so the pick is entry 0.
  ASSERT_EQ(0, Playlist_ParseFile("gametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,2\n"));
  EXPECT_EQ(Playlist_PickEntry(0, 0, true), 0);
  // Same map twice: with one of them current the other is no candidate.
  ASSERT_EQ(0, Playlist_ParseFile(
      "gametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,5\nmp_a,war,5\nmp_b,war,1\n"));
  Playlist_ResetRotation(1);
  // With entry 0 current, both mp_a entries drop out and only the weight 1 of mp_b counts.
  EXPECT_EQ(Playlist_GetTotalWeight(1, 0), 1);
  // Passing false leaves the weight alone, so an entry of weight 1 can be picked five times.
  for (int i = 0; i < 5; i++) EXPECT_EQ(Playlist_PickEntry(0, 0, false), 2);
  // The bytes are numbers of entries already played, not weights left. The 2 uses up the single
  // unit of entry 2, while 255 and 9 name no entry and are skipped.
  Playlist_RestoreRotation(0, std::vector<uint8_t>{2, 255, 9}.data(), 3);
  EXPECT_EQ(Playlist_GetEntry(1, 2)->remaining, 0);
  // Returns what is left: entry 0 goes from 5 to 4, and entry 2, already at 0, stays there.
  EXPECT_EQ(Playlist_ConsumeEntry(0, 0), 4);
  EXPECT_EQ(Playlist_ConsumeEntry(0, 2), 0);
}

TEST_F(PlaylistTest, NoLoopingEndsThePlaylist) {
  ASSERT_EQ(0, Playlist_ParseFile(
      "gametype war\nscript war\nname english W\nplaylist 1\nnolooping\nmp_a,war,1\nmp_b,war,1\n"));
  Playlist_ResetRotation(1);
  const int first = Playlist_PickEntry(0, -1, true);
  const int second = Playlist_PickEntry(0, -1, true);
  EXPECT_NE(first, second);
  // With nothing left, a pick that uses up no weight returns the current entry instead of raising
  // the error below.
  EXPECT_EQ(Playlist_PickEntry(0, second, false), second);
  // The hex escape ends at the P, which is no hex digit, so the text starts with one control
  // character.
  EXPECT_EQ(DropText([] { Playlist_PickEntry(0, -1, true); }), "\x1fPlaylist complete\n");
  // The weights stay at 0 after the error: nolooping prevents the refill.
  EXPECT_EQ(Playlist_GetEntry(1, 0)->remaining + Playlist_GetEntry(1, 1)->remaining, 0);

  // Without any records the pick fails with a different message from that of a finished playlist.
  Playlist_SetRecordsForTest(nullptr, 0);
  EXPECT_NE(DropText([] { Playlist_PickEntry(0, -1, true); }).find("has no entries"), std::string::npos);
}

TEST_F(PlaylistTest, ApplySetsSettingsAndRunsRules) {
  ASSERT_EQ(0, Playlist_ParseFile(kGood));
  SelectPlaylist(0);
  // Gives Playlist_Apply a previous map to move into ui_oldmapname.
  Dvar_SetStringByHash(Dvar_HashName("ui_mapname"), "ui_mapname", "mp_before");
  // Starts as true, so the false checked below must come from Playlist_Apply.
  Dvar_SetBoolByHash(Dvar_HashName("party_playersCoop"), "party_playersCoop", true);
  Playlist_Apply(0, 1);  // mp_b, dm
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("ui_oldmapname")), "mp_before");
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("ui_mapname")), "mp_b");
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("ui_gametype")), "dm");
  EXPECT_TRUE(Dvar_GetBoolByHash(Dvar_HashName("g_hardcore")));
  EXPECT_FALSE(Dvar_GetBoolByHash(Dvar_HashName("party_teambased")));
  EXPECT_FALSE(Dvar_GetBoolByHash(Dvar_HashName("party_playersCoop")));
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("playlist_name")), "Core");
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("playlist_image")), "core_img");
  // Looks up entry 0 of the selected playlist, not the entry just applied, so it gives the names
  // of war and not of dm.
  EXPECT_STREQ(Playlist_GetEntryDisplayName(0, 0), "Team War");
  EXPECT_STREQ(Playlist_GetEntryAbbreviation(0, 0), "TDM");
  // The playlist has entries 0 and 1, so 2 gives null.
  EXPECT_EQ(Playlist_GetEntryDisplayName(0, 2), nullptr);
}

// An entry whose game type names a recipe loads it through the match rules; one that cannot be
// loaded is an invalid playlist. Entries without a recipe put the rules out of use.
TEST_F(PlaylistTest, ARecipeEntryLoadsItsRulesOrIsAnInvalidPlaylist) {
  // Static because the hook lambdas capture nothing and can still reach a static local. It
  // outlives the test body, so it is cleared before use.
  static struct {
    int loads, controller, recipe;
    std::string gametype;
    bool ok;
    int outOfUse;
  } s_seen;
  s_seen = {};
  Playlist_SetRulesHooks({[](int controller, const char* gametype, int recipe) {
                            s_seen.loads++;
                            s_seen.controller = controller;
                            s_seen.gametype = gametype;
                            s_seen.recipe = recipe;
                            return s_seen.ok;
                          },
                          [](bool on) { s_seen.outOfUse += on ? 0 : 1; }});
  // Inserts a recipe line into the war block; 11 is the length of "script war" with its line
  // break.
  const std::string file = std::string(kGood).replace(std::string(kGood).find("script war\n"), 11, "script war\nrecipe 4\n");
  ASSERT_EQ(0, Playlist_ParseFile(file.c_str()));
  SelectPlaylist(0);
  s_seen.ok = true;
  Playlist_Apply(2, 0);  // mp_a, war: recipe 4
  EXPECT_EQ(s_seen.loads, 1);
  EXPECT_EQ(s_seen.controller, 2);
  EXPECT_EQ(s_seen.gametype, "war");
  EXPECT_EQ(s_seen.recipe, 4);
  // Loading a recipe must not put the rules out of use as well.
  EXPECT_EQ(s_seen.outOfUse, 0);
  Playlist_Apply(0, 1);  // mp_b, dm: no recipe
  EXPECT_EQ(s_seen.outOfUse, 1);
  // From here the loader reports failure, which has to end in a dropped error rather than a match
  // without its rules.
  s_seen.ok = false;
  EXPECT_EQ(DropText([] { Playlist_Apply(0, 0); }), "Invalid playlist\n");
  // Clears the hooks for the last check and for the tests that follow, since s_seen belongs to
  // this test.
  Playlist_SetRulesHooks({});
  EXPECT_EQ(DropText([] { Playlist_Apply(0, 0); }), "Invalid playlist\n") << "no match rules to load into";
}

}  // namespace
