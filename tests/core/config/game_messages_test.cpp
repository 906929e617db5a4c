/*
 * Checks three independent lookups: numbered game messages, surface type names and the texture
 * coordinates of atlas cells. For the messages, the fixture builds the real key table and a small
 * model of it from the same key list, and the tests compare the two entry by entry. Expected entry
 * numbers and expanded texts come from the model, so no hash result is written into the tests.
 * Both tables must receive their keys in the same order, because a key that meets a taken entry
 * moves to a later one. The surface and atlas tests use no fixture and work from plain tables of
 * cases.
 */
#include "core/config/game_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/expect_error.h"

namespace {

// The order matters twice: it decides which of two colliding keys gets the earlier entry, and the
// tests use slots[24] for MP_CONNECTED. The spelling matters as well, since the hash runs over
// these exact characters.
const std::vector<std::string> kKeys = {"KILLSTREAKS_AGENT_MAX",
                                        "KILLSTREAKS_AIR_SPACE_TOO_CROWDED",
                                        "ZOMBIE_CIVILIANS_RESCUE_START",
                                        "ZOMBIE_CIVILIANS_RESCUE_FAIL",
                                        "ZOMBIE_CIVILIANS_RESCUE_SUCCESS",
                                        "MP_FRIENDLY_FIRE_WILL_NOT",
                                        "MP_OBITUARY_NEUTRAL",
                                        "MP_OBITUARY_ENEMY",
                                        "MP_OBITUARY_FRIENDLY",
                                        "KILLSTREAKS_TOO_MANY_DOGS",
                                        "KILLSTREAKS_ALREADY_HAVE_DOG",
                                        "KILLSTREAKS_UNAVAILABLE",
                                        "MP_TOO_MANY_VEHICLES",
                                        "MP_DRONE_PLACEMENT_INVALID",
                                        "MP_AIR_SPACE_TOO_CROWDED",
                                        "MP_TRACKING_DRONE_UNAVAILABLE",
                                        "TRACKING_DRONE_DESTROYED",
                                        "RELEASE DRONE",
                                        "HORDE_ARMORY_TURRET_DENIED",
                                        "HORDE_ARMORY_OFFLINE",
                                        "KILLSTREAKS_HEAVY_EXO_IN_USE",
                                        "KILLSTREAKS_NUKE_ALREADY_INBOUND",
                                        "MP_FRIENDLY_TACTICAL_NUKE",
                                        "MP_ORBITALSUPPORT_IN_USE",
                                        "MP_CONNECTED",
                                        "RANK_PLAYER_WAS_PROMOTED",
                                        "KILLSTREAKS_SENTRY_IN_USE",
                                        "MP_AUTOBALANCE_NEXT_ROUND",
                                        "MP_AUTOBALANCE_SECONDS",
                                        "ZOMBIES_NEED_EXO_SUIT",
                                        "ZOMBIES_TERMINAL_COOLDOWN_SECS",
                                        "MP_UNAVAILABLE_FOR_N",
                                        "MP_UNAVAILABLE_FOR_N_WHEN_NUKE",
                                        "MP_UNAVAILABLE_FOR_N_WHEN_EMP",
                                        "MP_UNAVAILABLE_USING_TURRET",
                                        "MP_UNAVILABLE_IN_LASTSTAND",
                                        "ZOMBIES_EQUIPMENT_FULL",
                                        "ZOMBIES_AMMO_FULL",
                                        "ZOMBIES_REQUIRES_LEVEL_20",
                                        "ZOMBIES_MAX_LEVEL_20",
                                        "ZOMBIES_MAX_LEVEL_25",
                                        "MP_EXPLOSIVES_UNAVAILABLE_FOR_N",
                                        "ZOMBIES_STREAK_LIMIT",
                                        "ZOMBIES_SENTRY_TURRET_MAX",
                                        "ZOMBIE_SQUADMATE_AGENT_MAX",
                                        "ZOMBIE_SQUADMATE_SQUADMATE_REQUEST",
                                        "ZOMBIE_CIVILIANS_SUCCESS_SILVER_END_ROUND",
                                        "ZOMBIE_CIVILIANS_SUCCESS_GOLD_END_ROUND",
                                        "ZOMBIE_CIVILIANS_SUCCESS_END_ROUND",
                                        "ZOMBIE_CIVILIANS_FAIL_END_ROUND",
                                        "ZOMBIE_CIVILIANS_POWER_RESTORED",
                                        "ZOMBIE_BRG_TOXIC_EVENT_STOP",
                                        "MP_PRISON_IN_USE",
                                        "ZOMBIES_PLUS_CREDITS",
                                        "ZOMBIES_NEED_MORE_MONEY",
                                        "GAME_INACTIVEDROPWARNING"};

// The table as the rule builds it: x31 hash over signed bytes, start at h & 1023, linear probe.
struct ModelTable {
  // An empty string marks a free entry, so an empty key can't be stored in the model.
  std::vector<std::string> entries = std::vector<std::string>(1024);
  // Returns the entry the key landed in. Unlike Com_AddGameMessageKey it does not look for an
  // existing copy, so adding a key twice would take two entries. The probe ends only because the
  // tests store far fewer than 1024 keys.
  int Add(const std::string& key) {
    uint32_t h = 0;
    for (char c : key)
      h = h * 31 + static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(c)));
    // 1024 is a power of two, so the mask is the remainder; the same mask below wraps the probe
    // from entry 1023 to 0.
    int e = static_cast<int>(h & 1023);
    while (!entries[e].empty()) e = (e + 1) & 1023;
    entries[e] = key;
    return e;
  }
};

class GameMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real table is rebuilt for each test. Keys left from another test, such as "Aa" and "BB",
    // could otherwise shift the entries away from the model's.
    Com_InitGameMessageKeys();
    for (const std::string& key : kKeys) slots.push_back(model.Add(key));
  }
  std::string Expand(const char* text, int size = 256) {
    // The '#' filling keeps an output that was never written from passing as an empty text.
    std::vector<char> out(static_cast<size_t>(size), '#');
    Com_ExpandGameMessage(text, out.data(), size);
    return out.data();
  }
  ModelTable model;
  std::vector<int> slots;
  // Fatal errors unwind to the checks here even after another test registered the main thread.
  ComErrorJumpPoint jumpPoint_;
};

TEST_F(GameMessageTest, EveryKeyHasItsProbedEntry) {
  // The fixed positions used below, and the 56 in KeyStorageLimits, depend on this count.
  ASSERT_EQ(kKeys.size(), 56u);
  for (size_t i = 0; i < kKeys.size(); i++) {
    EXPECT_EQ(Com_FindGameMessageSlot(kKeys[i].c_str(), 0), slots[i]) << kKeys[i];
  }
  // Stable across runs: a second build gives the same numbers.
  Com_InitGameMessageKeys();
  EXPECT_EQ(Com_FindGameMessageSlot("MP_CONNECTED", 0), slots[24]);
  EXPECT_EQ(Com_FindGameMessageSlot("MP_NOT_A_KEY", 0), -1);
  EXPECT_EQ(Com_FindGameMessageSlot(nullptr, 0), -1);
  // The length bounds hash and comparison: a key followed by more text.
  EXPECT_EQ(Com_FindGameMessageSlot("MP_CONNECTED and more", 12), slots[24]);
}

TEST_F(GameMessageTest, SameStartPositionsTakeConsecutiveEntries) {
  // "Aa" and "BB" share their x31 hash.
  int first = model.Add("Aa");
  // "Aa" gives 65 * 31 + 97 = 2112 and "BB" gives 66 * 31 + 66 = 2112. Both start at 2112 & 1023 =
  // 64, so the second key finds the first one's entry taken and moves on.
  int second = model.Add("BB");
  Com_AddGameMessageKey("Aa");
  Com_AddGameMessageKey("BB");
  EXPECT_EQ(Com_FindGameMessageSlot("Aa", 0), first);
  EXPECT_EQ(Com_FindGameMessageSlot("BB", 0), second);
  EXPECT_EQ(second, (first + 1) & 1023);
  Com_AddGameMessageKey("BB");  // already present: nothing new
  EXPECT_EQ(Com_FindGameMessageSlot("BB", 0), second);
}

TEST_F(GameMessageTest, ExpansionOfNumberedMessages) {
  int connected = slots[24];
  // Whether a key sits in entry 12 depends on the hashes, so the expected text is taken from the
  // model.
  std::string twelve = model.entries[12];  // empty when no key landed there
  // A number between two dashes names an entry, and the text after the second dash follows the
  // key. An empty entry or a number past 1023 gives an empty result, and the rest is dropped too.
  // Text without this form is copied as it is. In "--1-rest" there are no digits between the first
  // two dashes, which reads as entry 0 followed by "1-rest".
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"-" + std::to_string(connected) + "- extra", "MP_CONNECTED extra"},
      {"-" + std::to_string(connected) + "-", "MP_CONNECTED"},
      {"-12-further text", twelve.empty() ? "" : twelve + "further text"},
      {"-abc", "-abc"},
      {"plain text", "plain text"},
      {"", ""},
      {"-1024-rest", ""},
      {"-999999999999999999999-rest", ""},
      {"--1-rest", model.entries[0].empty() ? "" : model.entries[0] + "1-rest"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.text.c_str()), c.expected) << c.text;
  }
  // Every empty entry gives the empty text.
  for (int e = 0; e < 1024; e++) {
    if (model.entries[e].empty()) {
      ASSERT_EQ(Expand(("-" + std::to_string(e) + "-x").c_str()), "") << e;
    }
  }
  // The size includes the terminator: 8 bytes leave room for the 7 characters "MP_CONN", whether
  // the text is expanded or, as below, copied.
  EXPECT_EQ(Expand(("-" + std::to_string(connected) + "- extra").c_str(), 8), "MP_CONN");
  EXPECT_EQ(Expand("copied text", 5), "copi");
}

TEST_F(GameMessageTest, KeyStorageLimits) {
  // One character over the limit. The refused key must not use up a place, or the loop below would
  // hit the count limit early.
  Q7_EXPECT_COM_ERROR(Com_AddGameMessageKey(std::string(64, 'K').c_str()), ERR_FATAL,
                      "longer than 63 characters");
  // SetUp has stored 56 keys already, so this fills the storage exactly. The names must differ,
  // because a key already present adds nothing.
  for (int i = 0; i < GAME_MESSAGE_KEY_MAX_COUNT - 56; i++) {
    Com_AddGameMessageKey(("EXTRA_" + std::to_string(i)).c_str());
  }
  Q7_EXPECT_COM_ERROR(Com_AddGameMessageKey("ONE_TOO_MANY"), ERR_FATAL,
                      "GAME_MESSAGE_KEY_MAX_COUNT");
}

TEST(SurfaceTypeTest, NamesAndIndexes) {
  // Case does not matter, and unknown, empty and null names give -1. Index 0 is a real result,
  // reached from both "default" and "clipmissile", so callers must test for -1 and not for zero.
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"GLASS", 9},       {"glass", 9}, {"default", 0},  {"DEFAULT", 0},
               {"clipmissile", 0}, {"bark", 1},  {"cushion", 52}, {"wood_debris", 51},
               {"nothing", -1},    {"", -1},     {nullptr, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Com_SurfaceTypeFromName(c.name), c.index) << (c.name ? c.name : "(null)");
  }
  // The round trip also proves that the 52 names are distinct: if two indexes shared a name, one
  // of them would come back as the other.
  for (int i = 1; i <= 52; i++) {
    EXPECT_EQ(Com_SurfaceTypeFromName(Com_GetSurfaceTypeName(i)), i);
  }
  EXPECT_STREQ(Com_GetSurfaceTypeName(0), "default");
  EXPECT_STREQ(Com_GetSurfaceTypeName(53), "default");
  EXPECT_STREQ(Com_GetSurfaceTypeName(-1), "default");
  EXPECT_STREQ(Com_GetSurfaceTypeName(9), "glass");
  EXPECT_STREQ(Com_GetSurfaceTypeName(30), "slush");
}

TEST(AtlasCellTest, CellCoordinates) {
  // Cell 5 of 4 columns and 2 rows lies in column 5 % 4 = 1 and row 5 / 4 = 1, so u = 1/4 and v =
  // 1/2. The width and height are 1/4 and 1/2. Note the order u, w, v, h: each position is
  // followed by its extent. The values are exact binary fractions, so they can be compared for
  // equality.
  struct Case {
    uint32_t cell, columns, rows;
    float u, w, v, h;
  } cases[] = {{5, 4, 2, 0.25f, 0.25f, 0.5f, 0.5f},
               {0, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f},
               {7, 8, 8, 0.875f, 0.125f, 0.0f, 0.125f},
               {9, 8, 8, 0.125f, 0.125f, 0.125f, 0.125f}};
  for (const Case& c : cases) {
    float u, w, v, h;
    Com_AtlasCellUV(c.cell, c.columns, c.rows, &u, &w, &v, &h);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(h, c.h);
    // For a power of two the count of trailing zero bits is its logarithm, for example 4 gives 2
    // and 1 gives 0. It is undefined for 0, so zero columns are tested apart from this loop.
    uint32_t columnBits = static_cast<uint32_t>(__builtin_ctz(c.columns));
    uint32_t rowBits = static_cast<uint32_t>(__builtin_ctz(c.rows));
    float pu, pw, pv, ph;
    Com_AtlasCellUVPow2(c.cell, columnBits, rowBits, &pu, &pw, &pv, &ph);
    EXPECT_EQ(pu, c.u);
    EXPECT_EQ(pw, c.w);
    EXPECT_EQ(pv, c.v);
    EXPECT_EQ(ph, c.h);
  }
  float u, w, v, h;
  Com_AtlasCellUV(3, 0, 0, &u, &w, &v, &h);  // a damaged atlas: one cell, no division by zero
  EXPECT_EQ(w, 1.0f);
  // With one column the cell number is also the row, 3 / 1 = 3; v is not brought back into the
  // range 0 to 1.
  EXPECT_EQ(v, 3.0f);
}

}  // namespace
