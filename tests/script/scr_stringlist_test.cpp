/*
 * Checks the table that turns texts into shared, reference-counted ids, from plain lookups up to
 * table limits and racing threads. Each test starts on an emptied table, takes strings, then
 * compares ids, counts and owner bits, and some read the hash table's raw entries to follow how
 * chains are rearranged. The expected hash and bucket are computed by helpers here, so a wrong
 * hash in the module cannot confirm itself. Many checks depend on the exact order of the calls
 * before them, because lookups and removals also move entries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/memory_test_thread.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "support/expect_error.h"

namespace {

// Gives the tests read access to raw table entries. The tests count strings from zero and expect
// entry 1 to be the first free one, so the reset before each test is required.
class StringListTest : public MainThreadTest {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    SL_ResetForTest();
  }
  static const ScriptStringHashEntry& Entry(uint32_t e) { return SL_GetHashTableForTest()[e]; }
  // One link word packs an entry's state bits together with the index of the next entry. State 0
  // is a free entry, SL_STATE_HEAD a string in its own bucket, and SL_STATE_MOVED a chain member
  // stored in some other entry.
  static uint32_t State(uint32_t e) { return Entry(e).link & SL_STATE_MASK; }
  static uint32_t Next(uint32_t e) { return Entry(e).link & SL_LINK_INDEX_MASK; }
  // The top byte of the block's head holds only the low 8 bits of the size, terminator included.
  static uint32_t SizeByte(uint32_t id) { return static_cast<ScriptString*>(MT_IndexToAddress(id))->head >> 24; }
};

using StringListDeathTest = StringListTest;

// Computed here, not by the module: h * 31 + each byte as a signed number.
uint32_t TextHash(const std::string& text) {
  uint32_t h = 0;
  // The sign extension matters for bytes from 0x80 up: 0xE9 counts as -23, not 233. The sum is
  // kept unsigned, so it wraps instead of overflowing.
  for (char c : text) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h;
}

// The bucket where a text's chain starts. The size includes the terminator, so 254 characters are
// still hashed by content, while 255 characters (size 256) use 256 / 4 = 64 and land in bucket 65.
// The result runs from 1 to 65535; entry 0 is no bucket, as it heads the free list.
uint32_t Bucket(const std::string& text) {
  const size_t size = text.size() + 1;
  return (size < 256 ? TextHash(text) : static_cast<uint32_t>(size / 4)) % 65535 + 1;
}

// An owner bit stands for exactly one reference. Taking a string again for an owner that already
// has its bit adds nothing, while a take with owner 0 adds a reference each time.
TEST_F(StringListTest, EqualTextsShareOneIdAndOwnerBitsHoldOneReferenceEach) {
  const struct {
    const char* label;
    uint32_t first;
    uint32_t second;
    int refs;
    uint32_t owners;
  } cases[] = {
      {"plain twice", 0, 0, 2, 0},
      {"same owner twice", SL_USER_SCRIPT, SL_USER_SCRIPT, 1, SL_USER_SCRIPT},
      {"two owners", SL_USER_SCRIPT, SL_USER_GAME, 2, SL_USER_SCRIPT | SL_USER_GAME},
      {"owner then plain", SL_USER_ZONE, 0, 2, SL_USER_ZONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Nothing is released between the cases, so each needs a text of its own or the counts would
    // add up.
    const std::string text = std::string("shared_") + c.label;
    const uint32_t a = SL_GetString(text.c_str(), c.first);
    const uint32_t b = SL_GetString(text.c_str(), c.second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(SL_GetRefCount(a), c.refs);
    EXPECT_EQ(SL_GetUserMask(a), c.owners);
    EXPECT_STREQ(SL_ConvertToString(a), text.c_str());
    EXPECT_LT(a, 0x40000u);
  }
  // SL_AddUser follows the same rule.
  const uint32_t id = SL_GetString("add_user", SL_USER_ZONE);
  SL_AddUser(id, SL_USER_ZONE);
  EXPECT_EQ(SL_GetRefCount(id), 1);
  SL_AddUser(id, SL_USER_MEMFILE);
  SL_AddUser(id, 0);
  // One reference for the zone bit, one for the memory file bit and one plain; the repeated zone
  // claim added none.
  EXPECT_EQ(SL_GetRefCount(id), 3);
  EXPECT_EQ(SL_GetUserMask(id), SL_USER_ZONE | SL_USER_MEMFILE);
}

TEST_F(StringListTest, LastReferenceFreesTheString) {
  const uint32_t id = SL_GetString("short_lived", 0);
  SL_AddRefToString(id);
  EXPECT_EQ(SL_GetStringCount(), 1u);
  SL_RemoveRefToString(id);
  // A find takes no reference of its own: the single removal after it still frees the string.
  EXPECT_EQ(SL_FindString("short_lived"), id);
  SL_RemoveRefToString(id);
  EXPECT_EQ(SL_FindString("short_lived"), 0u);
  EXPECT_EQ(SL_GetStringCount(), 0u);
  SL_RemoveRefToString(0);  // none: nothing to drop
  // The block went back to the memory tree: a new string of the same class takes it again.
  EXPECT_EQ(SL_GetString("other_lived", 0), id);
}

TEST_F(StringListTest, AccessByIdAndByText) {
  const uint32_t id = SL_GetString("tag_origin", 0);
  const char* text = SL_ConvertToString(id);
  // The text starts 8 bytes into its block, which is how an id can be worked out from a text
  // pointer alone.
  EXPECT_EQ(text, static_cast<const char*>(MT_IndexToAddress(id)) + 8);
  EXPECT_EQ(SL_GetIdFromText(text), id);
  EXPECT_TRUE(SL_IsInMemoryTree(text));
  const char local[] = "tag_origin";
  // The answer depends on where the text lies, not on what it says: an equal text on the stack is
  // not in the tree.
  EXPECT_FALSE(SL_IsInMemoryTree(local));
  EXPECT_EQ(SL_ConvertToString(0), nullptr);
  EXPECT_STREQ(SL_DebugConvertToString(0), "(NULL)");
  EXPECT_EQ(SL_GetStringLen(id), 10);
  EXPECT_EQ(SL_GetStringHash(id), TextHash("tag_origin"));
  EXPECT_EQ(SL_GetStringHash(SL_GetString("\xe9t\xe9", 0)), TextHash("\xe9t\xe9"));  // bytes are signed
}

TEST_F(StringListTest, LongTextsKeepTheLowByteOfTheirSize) {
  // Size 301 hashes as 301 / 4 = 75, as do "K" and every text of size 300 to 303.
  const std::string j = "K";
  const std::string long300(300, 'a');
  ASSERT_EQ(Bucket(j), 76u);
  ASSERT_EQ(Bucket(long300), 76u);
  const uint32_t a = SL_GetString(j.c_str(), 0);
  const uint32_t b = SL_GetString(long300.c_str(), 0);
  const uint32_t c = SL_GetString(std::string(301, 'b').c_str(), 0);
  // 300 characters and the terminator make size 301, and 301 - 256 = 45.
  EXPECT_EQ(SizeByte(b), 45u);
  EXPECT_EQ(SL_GetStringLen(b), 300);
  EXPECT_EQ(SL_GetStringLen(c), 301);
  EXPECT_EQ(SL_GetStringLen(a), 1);
  // Sizes 512 and 513 leave 0 and 1 in the size byte, so these two lengths cross the point where
  // that byte wraps.
  EXPECT_EQ(SL_GetStringLen(SL_GetString(std::string(511, 'c').c_str(), 0)), 511);
  EXPECT_EQ(SL_GetStringLen(SL_GetString(std::string(512, 'c').c_str(), 0)), 512);
  // All three in one chain, each found by its own text.
  EXPECT_EQ(State(76), SL_STATE_HEAD);
  EXPECT_EQ(SL_FindString(j.c_str()), a);
  EXPECT_EQ(SL_FindString(long300.c_str()), b);
  // Same bucket and same size as the 300 letters 'a', so only comparing the text itself can tell
  // that this one is absent.
  EXPECT_EQ(SL_FindString(std::string(300, 'b').c_str()), 0u);
  EXPECT_EQ(SL_FindString(std::string(301, 'b').c_str()), c);
  // A text of the same size byte but another length is another string.
  EXPECT_NE(SL_GetString(std::string(44, 'a').c_str(), 0), b);
}

// "Aa" and "BB" have one hash, so they share one chain.
TEST_F(StringListTest, ChainsMoveHitsToTheirBucketAndGiveEntriesBack) {
  // Both texts hash to 2112 (65 * 31 + 97 and 66 * 31 + 66), which gives bucket 2113.
  const uint32_t bucket = Bucket("Aa");
  ASSERT_EQ(bucket, Bucket("BB"));
  const uint32_t aa = SL_GetString("Aa", 0);
  EXPECT_EQ(Entry(bucket).id, aa);
  EXPECT_EQ(Entry(0).link, 1u);  // the first free entry
  const uint32_t bb = SL_GetString("BB", 0);
  // The newest string takes the bucket; the former one moved to the first free entry.
  EXPECT_EQ(Entry(bucket).id, bb);
  EXPECT_EQ(State(1), SL_STATE_MOVED);
  EXPECT_EQ(Entry(1).id, aa);
  EXPECT_EQ(Next(bucket), 1u);
  // A chain is a ring: its last member links back to the bucket, and a string alone in its bucket
  // links to itself.
  EXPECT_EQ(Next(1), bucket);
  // A hit behind the bucket moves to the front.
  EXPECT_EQ(SL_FindString("Aa"), aa);
  EXPECT_EQ(Entry(bucket).id, aa);
  // The hit swapped the two ids and left the links alone. A string's id is therefore stable, but
  // the entry holding it can change on a mere find.
  EXPECT_EQ(Entry(1).id, bb);
  // Freeing the bucket's string moves the other one in and returns the member entry.
  SL_RemoveRefToString(aa);
  EXPECT_EQ(Entry(bucket).id, bb);
  EXPECT_EQ(Next(bucket), bucket);
  EXPECT_EQ(State(1), 0u);
  // The released entry is again the first one on the free list.
  EXPECT_EQ(Entry(0).link, 1u);
  EXPECT_EQ(SL_FindString("BB"), bb);
  SL_RemoveRefToString(bb);
  EXPECT_EQ(State(bucket), 0u);
  EXPECT_EQ(SL_GetStringCount(), 0u);
}

TEST_F(StringListTest, ABucketHoldingAnotherChainsMemberTakesItBack) {
  // The next steps rely on "" belonging to entry 1, which is also the first entry the free list
  // hands out.
  ASSERT_EQ(Bucket(""), 1u);  // hash 0
  const uint32_t aa = SL_GetString("Aa", 0);
  const uint32_t bb = SL_GetString("BB", 0);
  ASSERT_EQ(Entry(1).id, aa);  // "Aa" moved into entry 1, the bucket of ""
  const uint32_t empty = SL_GetString("", 0);
  EXPECT_EQ(State(1), SL_STATE_HEAD);
  EXPECT_EQ(Entry(1).id, empty);
  // "Aa" went to another free entry with its id unchanged.
  const uint32_t moved = Next(Bucket("Aa"));
  EXPECT_NE(moved, 1u);
  EXPECT_EQ(State(moved), SL_STATE_MOVED);
  // Only the table entry moved. The text stayed in its block, so ids and text pointers already
  // given out remain valid.
  EXPECT_EQ(Entry(moved).id, aa);
  EXPECT_STREQ(SL_ConvertToString(aa), "Aa");
  EXPECT_EQ(SL_FindString("BB"), bb);
  EXPECT_EQ(SL_FindString("Aa"), aa);
  EXPECT_EQ(SL_FindString(""), empty);
}

TEST_F(StringListTest, BinaryRecordsCompareWholeAndFreeByTheirSize) {
  const char first[] = {'a', 'b', 0, 'c', 'd', 0};
  const char second[] = {'a', 'b', 0, 'x', 'y', 0};
  // The two records differ only behind their first zero byte, so a comparison that stopped there
  // would take them for one string.
  const uint32_t a = SL_GetStringOfSize(first, 0, sizeof(first), 12);
  const uint32_t b = SL_GetStringOfSize(second, 0, sizeof(second), 12);
  EXPECT_NE(a, b);
  EXPECT_EQ(SL_GetStringOfSize(first, 0, sizeof(first), 12), a);
  EXPECT_EQ(SL_FindStringOfSize(second, sizeof(second)), b);
  // "ab" has size 3 and the records size 6, so the shared beginning does not make them match.
  EXPECT_EQ(SL_FindString("ab"), 0u);
  EXPECT_EQ(memcmp(SL_ConvertToString(a), first, sizeof(first)), 0);
  // This record was taken twice, so it needs two removals. The size is passed along because a zero
  // inside the record does not mark its end.
  SL_RemoveRefToStringOfSize(a, sizeof(first));
  SL_RemoveRefToStringOfSize(a, sizeof(first));
  SL_RemoveRefToStringOfSize(b, sizeof(second));
  EXPECT_EQ(SL_GetStringCount(), 0u);
}

// A joined text is the string of the whole text: the one SL_GetStringOfSize finds or makes for
// it, with the hash of the whole text up to its first zero byte, whether the join or the whole
// text comes first. Texts with a zero inside are binary records.
TEST_F(StringListTest, JoinedTextsAreTheStringsOfTheirWholeText) {
  const std::string longFirst(200, 'a'), longSecond(100, 'b');
  const struct {
    std::string first;
    std::string second;
  } cases[] = {
      {"", ""},
      {"ab", ""},
      {"", "cd"},
      {"player", "_one"},
      {longFirst, longSecond},
      {std::string(4095, 'x'), std::string(4096, 'y')},
      {std::string("ab\0cd", 5), "ef"},
      {"ab", std::string("cd\0ef", 5)},
      {std::string("\xe9t\xe9", 3), "\xff"},
  };
  for (bool wholeFirst : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.first + "|" + c.second + (wholeFirst ? " (whole first)" : ""));
      // The size is given explicitly so that pieces with a zero inside are taken whole; the added
      // 1 is the terminator that c_str() supplies.
      const uint32_t a = SL_GetStringOfSize(c.first.c_str(), 0, static_cast<int>(c.first.size()) + 1, 8);
      const uint32_t b = SL_GetStringOfSize(c.second.c_str(), 0, static_cast<int>(c.second.size()) + 1, 8);
      const std::string whole = c.first + c.second;
      const int size = static_cast<int>(whole.size()) + 1;
      // 0 stands for "not made beforehand"; the release loop below skips it.
      const uint32_t made = wholeFirst ? SL_GetStringOfSize(whole.c_str(), 0, size, 8) : 0;
      const uint32_t joined = SL_GetJoinedString(a, SL_GetStringLen(a), b, SL_GetStringLen(b), 15);
      EXPECT_EQ(SL_GetStringHash(joined), TextHash(whole.substr(0, whole.find('\0'))));
      EXPECT_EQ(SL_GetStringLen(joined), static_cast<int>(whole.size()));
      EXPECT_EQ(memcmp(SL_ConvertToString(joined), whole.c_str(), static_cast<size_t>(size)), 0);
      EXPECT_EQ(SL_FindStringOfSize(whole.c_str(), size), joined);
      if (wholeFirst) {
        EXPECT_EQ(joined, made);
      }
      // With an empty piece the join gives back an id already held. "ab" and "" yield the string
      // of a, so its count is 2, or 3 if the whole text was made first. With both pieces empty a,
      // b and the join are one string, and the count is 3 or 4.
      EXPECT_EQ(SL_GetRefCount(joined), (wholeFirst ? 2 : 1) + (joined == a) + (joined == b));
      // The same id may stand here several times, once for each reference held. The length is read
      // before each removal, while that reference still keeps the string alive.
      for (uint32_t id : {joined, made, a, b}) {
        if (id) SL_RemoveRefToStringOfSize(id, SL_GetStringLen(id) + 1);
      }
      EXPECT_EQ(SL_GetStringCount(), 0u);
    }
  }
}

TEST_F(StringListTest, OwnerSweeps) {
  // Release: count 3 with owners 0x03 leaves count 2 and owner 0x01.
  const uint32_t kept = SL_GetString("released", SL_USER_SCRIPT);
  SL_AddUser(kept, SL_USER_GAME);
  SL_AddRefToString(kept);
  const uint32_t gone = SL_GetString("script_only", SL_USER_SCRIPT);
  const uint32_t plain = SL_GetString("plain", 0);
  SL_ReleaseUser(SL_USER_SCRIPT);
  EXPECT_EQ(SL_GetRefCount(kept), 2);
  EXPECT_EQ(SL_GetUserMask(kept), SL_USER_GAME);
  EXPECT_EQ(SL_FindString("script_only"), 0u);
  // A string that no owner claimed is left alone by the sweep.
  EXPECT_EQ(SL_GetRefCount(plain), 1);
  (void)gone;

  // The zone change: 0x04 becomes 0x08, the strings still needed are claimed again, 0x08 goes.
  const uint32_t needed = SL_GetString("still_needed", SL_USER_ZONE);
  SL_GetString("not_needed", SL_USER_ZONE);
  SL_TransferUser(SL_USER_ZONE, SL_USER_ZONE_RELEASE);
  EXPECT_EQ(SL_GetRefCount(needed), 1);
  EXPECT_EQ(SL_GetUserMask(needed), SL_USER_ZONE_RELEASE);
  // The new claim has to come before the release. Count 1 rises to 2 and falls back to 1; in the
  // other order the string would be freed in between, as "not_needed" is.
  SL_AddUser(needed, SL_USER_ZONE);
  SL_ReleaseUser(SL_USER_ZONE_RELEASE);
  EXPECT_EQ(SL_FindString("still_needed"), needed);
  EXPECT_EQ(SL_GetRefCount(needed), 1);
  EXPECT_EQ(SL_GetUserMask(needed), SL_USER_ZONE);
  EXPECT_EQ(SL_FindString("not_needed"), 0u);

  // Forced release: the only owner frees whatever the count; with another owner one reference goes.
  const uint32_t forced = SL_GetString("forced", SL_USER_ZONE_FORCED);
  SL_AddRefToString(forced);
  SL_AddRefToString(forced);
  const uint32_t shared = SL_GetString("shared", SL_USER_ZONE_FORCED);
  SL_AddUser(shared, SL_USER_ZONE);
  // "forced" has 3 references, one from its owner and two plain, and goes all the same. "shared"
  // drops from 2 to 1 because the zone still owns it.
  SL_ForceReleaseUser(SL_USER_ZONE_FORCED);
  EXPECT_EQ(SL_FindString("forced"), 0u);
  EXPECT_EQ(SL_GetRefCount(shared), 1);
  EXPECT_EQ(SL_GetUserMask(shared), SL_USER_ZONE);

  SL_ReleaseGameStrings();
  // What remains is the plain reference added at the start of the test.
  EXPECT_EQ(SL_GetRefCount(kept), 1);
  EXPECT_EQ(SL_GetUserMask(kept), 0u);
  SL_GetStringForFixed("fixed");
  SL_ReleaseFixedStrings();
  EXPECT_EQ(SL_FindString("fixed"), 0u);
}

// "" and "C#?" share bucket 1; when a sweep frees the bucket's string, the other one moves
// into the entry just visited and must not be skipped.
TEST_F(StringListTest, SweepVisitsAStringThatMovedIntoItsEntry) {
  // 67 * 961 + 35 * 31 + 63 = 65535, which is 0 modulo 65535, the same as the hash 0 of "".
  ASSERT_EQ(Bucket("C#?"), 1u);
  SL_GetString("", SL_USER_SCRIPT);
  SL_GetString("C#?", SL_USER_SCRIPT);
  // The newer string took the bucket and pushed "" to another entry, so freeing entry 1 brings ""
  // back into it in the middle of the sweep.
  ASSERT_EQ(Entry(1).id, SL_FindString("C#?"));
  SL_ReleaseUser(SL_USER_SCRIPT);
  EXPECT_EQ(SL_FindString(""), 0u);
  EXPECT_EQ(SL_FindString("C#?"), 0u);
  EXPECT_EQ(SL_GetStringCount(), 0u);
}

TEST_F(StringListTest, LowercaseCopies) {
  const uint32_t id = SL_GetLowercaseString("Tag_ORIGIN", 0, MT_TYPE_STRING);
  EXPECT_STREQ(SL_ConvertToString(id), "tag_origin");
  EXPECT_EQ(SL_FindLowercaseString("TAG_origin"), id);
  // Only the lowercase functions fold their argument; the plain find compares it as it is.
  EXPECT_EQ(SL_FindString("TAG_origin"), 0u);
  const std::string longest(8191, 'Q');
  const uint32_t big = SL_GetLowercaseString(longest.c_str(), 0, MT_TYPE_STRING);
  EXPECT_EQ(SL_ConvertToString(big), std::string(8191, 'q'));
  const std::string tooLong(8192, 'q');
  // The exact text is put in the table first, so the 0 from the lowercase find comes from the
  // length limit of 8191 characters and not from a missing string.
  SL_GetString(tooLong.c_str(), 0);
  EXPECT_EQ(SL_FindLowercaseString(tooLong.c_str()), 0u);
  Q7_EXPECT_COM_ERROR(SL_GetLowercaseString(tooLong.c_str(), 0, MT_TYPE_STRING), ERR_DROP,
                      "max string length exceeded: \"qqqq");
}

TEST_F(StringListTest, PrintedValues) {
  const float vector[3] = {1.0f, 2.5f, -3.0f};
  const struct {
    uint32_t id;
    const char* text;
  } cases[] = {
      {SL_GetStringForFloat(0.5f), "0.5"},        {SL_GetStringForFloat(1e10f), "1e+10"},
      {SL_GetStringForFloat(-0.0f), "-0"},        {SL_GetStringForInt(-7), "-7"},
      {SL_GetStringForInt(5), "5"},               {SL_GetStringForVector(vector), "(1, 2.5, -3)"},
  };
  for (const auto& c : cases) EXPECT_STREQ(SL_ConvertToString(c.id), c.text);
}

// Letters become lowercase, backslashes become slashes, runs of slashes shrink to one, and leading
// slashes and control characters disappear. A control character between two slashes does not break
// their run, and a trailing slash is kept.
TEST_F(StringListTest, CanonicalFilenames) {
  const struct {
    const char* name;
    const char* canonical;
  } cases[] = {
      {"\\Maps\\\\MP\\Gametypes\\_War", "maps/mp/gametypes/_war"},
      {"//\\maps//mp/", "maps/mp/"},
      {"maps/\x01mp\t/x", "maps/mp/x"},
      {"maps/\x02/mp", "maps/mp"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(SL_ConvertToString(Scr_CreateCanonicalFilename(c.name)), c.canonical);
  }
  const std::string longest(1023, 'a');
  // The limit applies to the result: these 1024 characters pass because the leading slash is
  // dropped.
  EXPECT_EQ(SL_ConvertToString(Scr_CreateCanonicalFilename(("/" + longest).c_str())), longest);
  // The literal is split after \x1f because the F of "Filename" would otherwise be read as another
  // hex digit. The start and the end of the message are checked separately, as the long name lies
  // between them.
  Q7_EXPECT_COM_ERROR(Scr_CreateCanonicalFilename((longest + "b").c_str()), ERR_DROP,
                      "\x1f" "Filename 'aaaa");
  Q7_EXPECT_COM_ERROR(Scr_CreateCanonicalFilename((longest + "b").c_str()), ERR_DROP,
                      "' exceeds maximum length of 1023");
}

TEST_F(StringListTest, SlotsHoldOneReference) {
  uint32_t slot = 0;
  const uint32_t a = SL_GetString("slot_a", 0);
  Scr_SetString(&slot, a);
  // One reference is the caller's and one the slot's. Setting the same string again must leave
  // both as they are.
  EXPECT_EQ(SL_GetRefCount(a), 2);
  Scr_SetString(&slot, a);
  EXPECT_EQ(SL_GetRefCount(a), 2);
  Scr_SetStringFromText(&slot, "slot_b");
  EXPECT_EQ(SL_GetRefCount(a), 1);
  EXPECT_STREQ(SL_ConvertToString(slot), "slot_b");
  // The slot's own text: its only reference is not dropped before the text is read.
  Scr_SetStringFromText(&slot, SL_ConvertToString(slot));
  EXPECT_STREQ(SL_ConvertToString(slot), "slot_b");
  EXPECT_EQ(SL_GetRefCount(slot), 1);
  Scr_SetString(&slot, 0);
  EXPECT_EQ(slot, 0u);
  // The slot held the only reference, so clearing it freed the string.
  EXPECT_EQ(SL_FindString("slot_b"), 0u);
}

TEST_F(StringListTest, ThreadsInterningTheSameNamesStayBalanced) {
  constexpr int kThreads = 4;
  constexpr int kNames = 500;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; i++) names.push_back("tag_" + std::to_string(i));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; round++) {
        std::vector<uint32_t> ids;
        for (int i = 0; i < kNames; i++) {
          // Each thread starts 97 names further on, so the threads meet the same names in
          // different orders and add and drop them at overlapping times.
          const std::string& name = names[(i + t * 97) % kNames];
          const uint32_t id = SL_GetString(name.c_str(), 0);
          if (name != SL_ConvertToString(id)) wrong++;
          ids.push_back(id);
        }
        // The owner bit is set while this thread still holds its plain reference; after the
        // removals the id might already be freed. Later rounds find the bit set and add nothing,
        // so four strings (tag_0, tag_97, tag_194 and tag_291) stay with one reference each.
        SL_AddUser(ids[0], SL_USER_GAME);
        for (uint32_t id : ids) SL_RemoveRefToString(id);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Only the owner bit's references are left.
  SL_ReleaseGameStrings();
  EXPECT_EQ(SL_GetStringCount(), 0u);
}

// One name taken and dropped by several threads at once keeps falling to 0 while others find
// it again: it must be freed exactly once each time.
TEST_F(StringListTest, ThreadsRacingOnTheLastReference) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 50000; i++) {
        const uint32_t id = SL_GetString("contended", 0);
        if (strcmp(SL_ConvertToString(id), "contended") != 0) wrong++;
        SL_RemoveRefToString(id);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(SL_FindString("contended"), 0u);
  EXPECT_EQ(SL_GetStringCount(), 0u);
}

// Each EXPECT_EXIT body runs in a child process, so a filled table or a used-up count does not
// reach the next check.
TEST_F(StringListDeathTest, TableLimits) {
  EXPECT_EXIT(
      {
        char text[16];
        for (int i = 0; i <= 65535; i++) {
          snprintf(text, sizeof(text), "s%d", i);
          SL_GetString(text, 0);
        }
      },
      ::testing::ExitedWithCode(255), "exceeded maximum number of script strings 65536 \\(see console log");
  // Creation gives 1 reference and the loop 65534 more, which is exactly the limit of 65535. The
  // last SL_GetString asks for one too many.
  EXPECT_EXIT(
      {
        const uint32_t id = SL_GetString("popular", 0);
        for (int i = 1; i < 65535; i++) SL_AddRefToString(id);
        SL_GetString("popular", 0);
      },
      ::testing::ExitedWithCode(255), "exceeded maximum number of references 65535 to script string 'popular'");
  EXPECT_EXIT(SL_GetString(std::string(SL_MAX_SIZE, 'x').c_str(), 0), ::testing::ExitedWithCode(255),
              "MT_GetSize: max allocation size of 131072 bytes exceeded: failed memory allocation of 131072 bytes");
  // Of the 2 bytes given the last is 'b', not a zero.
  EXPECT_EXIT(SL_GetStringOfSize("abc", 0, 2, 12), ::testing::ExitedWithCode(255),
              "script string of 2 bytes does not end in its terminator");
}

TEST_F(StringListTest, StringsOfTheLargestSizeFit) {
  // One character less than SL_MAX_SIZE leaves room for the terminator.
  const std::string longest(SL_MAX_SIZE - 1, 'x');
  const uint32_t id = SL_GetString(longest.c_str(), 0);
  EXPECT_EQ(SL_GetStringLen(id), SL_MAX_SIZE - 1);
  EXPECT_EQ(SL_FindString(longest.c_str()), id);
  // 65535 strings fit at once.
  char text[16];
  // Starting at 1 makes 65534 strings, and the long one still held completes the 65535.
  for (int i = 1; i < 65535; i++) {
    snprintf(text, sizeof(text), "s%d", i);
    SL_GetString(text, 0);
  }
  EXPECT_EQ(SL_GetStringCount(), 65535u);
}

}  // namespace
