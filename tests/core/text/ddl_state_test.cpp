/*
 * Builds one small DDL definition in memory and checks how a DDLState walks it: by member name, by
 * name hash, by array index and along whole paths. Each move takes a source state and fills a
 * target with the member reached, its element index and its bit offset, so most checks compare
 * offsets worked out by hand from the fixture's layout. Refused moves are checked through the text
 * captured by the shared test world, which DDL_TestReset empties before the fixture builds its
 * definition. The later tests cover hash block lookup, definition lookup by name and version, and
 * the installing of the callback table, with definitions of their own where they need them.
 */
#include "core/text/ddl_state.h"

#include <gtest/gtest.h>

#include <string>

#include "ddl_test_support.h"

namespace {

// root: a (uint 16), b (uint 8 at 16), list (4 x uint 8 at 24), color (enum at 56),
// byColor (uint 8 indexed by {red, green} at 60), flag (1 bit), stats (3 x struct {kills 16,
// deaths 16, name string 4 bytes}), late (uint 8, found through the second hash block).
class DDLStateTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so the builder starts empty here, while
  // the log and registry are shared by the whole process and have to be reset.
  void SetUp() override {
    DDL_TestReset();
    colors = builder.AddEnum("colors", {"red", "green"});
    // The struct gets its members before "stats" is added below, because the builder copies its
    // size at that moment: 16 + 16 + 32 = 64 bits per element.
    stat = builder.AddStruct("stat");
    builder.Add(stat, {.name = "kills", .type = DDL_UINT_TYPE, .bits = 16});
    builder.Add(stat, {.name = "deaths", .type = DDL_UINT_TYPE, .bits = 16});
    builder.Add(stat, {.name = "name", .type = DDL_STRING_TYPE, .bits = 32});
    builder.Add(0, {.name = "a", .type = DDL_UINT_TYPE, .bits = 16});
    builder.Add(0, {.name = "b", .type = DDL_UINT_TYPE, .bits = 8});
    builder.Add(0, {.name = "list", .type = DDL_UINT_TYPE, .bits = 8, .arraySize = 4});
    builder.Add(0, {.name = "color", .type = DDL_ENUM_TYPE, .bits = 4, .externalIndex = colors});
    // The enum goes in enumIndex, which makes it the array's index type. For "color" above it goes
    // in externalIndex, which makes it the value's type.
    builder.Add(0, {.name = "byColor",
                    .type = DDL_UINT_TYPE,
                    .bits = 8,
                    .arraySize = 2,
                    .enumIndex = static_cast<uint32_t>(colors)});
    // The single bit puts everything after it off byte boundaries: "stats" starts at bit 77, so
    // the offsets below also hold for unaligned members.
    builder.Add(0, {.name = "flag", .type = DDL_UINT_TYPE, .bits = 1});
    builder.Add(0,
                {.name = "stats", .type = DDL_STRUCT_TYPE, .arraySize = 3, .externalIndex = stat});
    builder.Add(0, {.name = "late", .type = DDL_UINT_TYPE, .bits = 8, .secondBlock = true});
    builder.Add(0, {.name = "_hidden", .type = DDL_UINT_TYPE, .bits = 8});
    def = builder.Build();
    DDL_StateInit(&root, def);
  }

  // Moves from the root and hands back the new state. It uses EXPECT_TRUE because GoogleTest's
  // ASSERT macros can't be used in a function that returns a value; a failed move is reported with
  // its name and the test goes on.
  DDLState Move(const char* name) {
    DDLState to{};
    EXPECT_TRUE(DDL_StateMoveToName(&root, &to, name)) << name;
    return to;
  }

  // Owns everything that def points to, so it has to live as long as def and the states made from
  // it.
  DDLDefBuilder builder{"mp/test.ddl", 3};
  int colors = 0;
  int stat = 0;
  DDLDef* def = nullptr;
  DDLState root{};
};

// isValid is cleared first so that the check proves DDL_StateInit sets it. A root state has no
// member and the index -1, which stands for "no element chosen", and it is not a leaf.
TEST_F(DDLStateTest, InitGivesTheRoot) {
  DDLState state;
  state.isValid = 0;
  EXPECT_EQ(DDL_StateInit(&state, def), &state);
  EXPECT_EQ(state.isValid, 1);
  EXPECT_EQ(state.offset, 0u);
  EXPECT_EQ(state.arrayIndex, -1);
  EXPECT_EQ(state.member, nullptr);
  EXPECT_EQ(state.ddlDef, def);
  EXPECT_FALSE(DDL_StateIsLeaf(&state));
  EXPECT_FALSE(DDL_CopyState(nullptr, &state));
  EXPECT_FALSE(DDL_CopyState(&state, nullptr));
}

// The offsets are running sums of the member sizes. For example "color" follows 16 + 8 + 4 * 8 =
// 56 bits, and "late" follows three 64-bit structs after bit 77, at 269.
TEST_F(DDLStateTest, MovesToRootMembersByName) {
  struct Case {
    const char* name;
    uint32_t offset;
  } cases[] = {{"a", 0},        {"b", 16},    {"list", 24},  {"color", 56},
               {"byColor", 60}, {"flag", 76}, {"stats", 77}, {"late", 77 + 3 * 64}};
  for (const Case& c : cases) {
    DDLState to = Move(c.name);
    EXPECT_EQ(to.offset, c.offset) << c.name;
    EXPECT_EQ(to.arrayIndex, -1);
    EXPECT_STREQ(to.member->name, c.name);
    EXPECT_EQ(to.ddlDef, def);
  }
  EXPECT_EQ(DDL_TestWorld().errors, "");
}

// The root has no member, so it shows up as '' in the messages. An enum member counts as a leaf:
// its value names can't be moved into, unlike those of an array indexed by an enum.
TEST_F(DDLStateTest, RefusedNamesLeaveTheTargetAndReport) {
  DDLState leaf = Move("b");
  DDLState color = Move("color");
  struct Case {
    const DDLState* from;
    const char* name;
    std::string message;
  } cases[] = {
      {&root, "_hidden", "DDL: Trying to move from '' into a restricted name '_hidden'.\n"},
      {&root, nullptr, "DDL: Trying to move from '' into an null name.\n"},
      {&root, "missing", "DDL: Could not find 'missing' in 'root'.\n"},
      {&leaf, "x", "DDL: Trying to move into a leaf member. 'b' expected to be a struct.\n"},
      {&color, "red", "DDL: Trying to move into a leaf member. 'color' expected to be a struct.\n"},
  };
  for (const Case& c : cases) {
    DDL_TestWorld().errors.clear();
    // The target starts as a known state, so the check on its member below shows that a refused
    // move did not write to it.
    DDLState to = leaf;
    EXPECT_FALSE(DDL_StateMoveToName(c.from, &to, c.name));
    EXPECT_EQ(to.member, leaf.member);
    EXPECT_EQ(DDL_TestWorld().errors, c.message);
  }
  // An invalid source, a null source and a null target are refused without any message, unlike the
  // cases above.
  DDLState invalid = root;
  invalid.isValid = 0;
  DDL_TestWorld().errors.clear();
  DDLState to{};
  EXPECT_FALSE(DDL_StateMoveToName(&invalid, &to, "a"));
  EXPECT_FALSE(DDL_StateMoveToName(nullptr, &to, "a"));
  EXPECT_FALSE(DDL_StateMoveToName(&root, nullptr, "a"));
  EXPECT_EQ(DDL_TestWorld().errors, "");
  // The loop clears only the error text, not the channels, so the five entries are the five
  // refused moves above, one print each.
  EXPECT_EQ(DDL_TestWorld().channels, std::vector<int>(5, DDL_PRINT_CHANNEL));
}

// Before an index is chosen the state covers the whole array, 4 * 8 = 32 bits. Afterwards it
// covers one 8-bit element, while DDL_GetMemberBitSize still gives the whole member's 32.
TEST_F(DDLStateTest, ArrayIndexMoves) {
  DDLState list = Move("list");
  EXPECT_TRUE(DDL_StateIsUnindexedArray(&list));
  EXPECT_TRUE(DDL_StateIsArray(&list));
  EXPECT_FALSE(DDL_StateIsLeaf(&list));
  EXPECT_EQ(DDL_StateGetBitSize(&list), 32);
  DDLState element{};
  ASSERT_TRUE(DDL_StateMoveToIndex(&list, &element, 3));
  EXPECT_EQ(element.offset, 24u + 24u);
  EXPECT_EQ(element.arrayIndex, 3);
  EXPECT_TRUE(DDL_StateIsPlainArrayElement(&element));
  EXPECT_TRUE(DDL_StateIsLeaf(&element));
  EXPECT_EQ(DDL_StateGetBitSize(&element), 8);
  EXPECT_EQ(DDL_GetMemberBitSize(&element), 32);

  // One past the end and one below the start. The target begins at element 3 and must still be
  // there after the refusal.
  for (int bad : {4, -1}) {
    DDL_TestWorld().errors.clear();
    DDLState to = element;
    EXPECT_FALSE(DDL_MoveToIndex(&list, &to, bad));
    EXPECT_EQ(to.arrayIndex, 3);
    EXPECT_EQ(DDL_TestWorld().errors, "DDL: Array index overflow: 'list[" + std::to_string(bad) +
                                          "]' in mp/test.ddl. Array size is 4.\n");
  }
  // The root is not an array, so even index 0 is refused.
  EXPECT_FALSE(DDL_StateMoveToIndex(&root, &element, 0));
}

// An array of 4 elements of 8 bits at data offset 16.
TEST(DDLStateArrayTest, IndexThreeOfAnArrayAtSixteenIsAtForty) {
  DDL_TestReset();
  DDLDefBuilder builder("mp/x.ddl", 1);
  builder.Add(0, {.name = "pad", .type = DDL_UINT_TYPE, .bits = 16});
  builder.Add(0, {.name = "arr", .type = DDL_UINT_TYPE, .bits = 8, .arraySize = 4});
  DDLState state;
  DDL_StateInit(&state, builder.Build());
  // Source and target are the same state here, so a move has to work in place. The offset goes 0,
  // then 16, then 16 + 3 * 8 = 40.
  ASSERT_TRUE(DDL_MoveToName(&state, &state, "arr"));
  ASSERT_TRUE(DDL_StateMoveToIndex(&state, &state, 3));
  EXPECT_EQ(state.offset, 40u);
}

// On an array indexed by an enum, a name picks the element whose index is that enum value. "green"
// is value 1, so the offset is 60 + 1 * 8 = 68. Such an array is not reported as a plain unindexed
// one.
TEST_F(DDLStateTest, EnumIndexedArrayMovesByValueName) {
  DDLState byColor = Move("byColor");
  EXPECT_TRUE(DDL_StateIsUnindexedEnumArray(&byColor));
  EXPECT_FALSE(DDL_StateIsUnindexedArray(&byColor));
  EXPECT_FALSE(DDL_StateIsLeaf(&byColor));
  EXPECT_EQ(DDL_StateGetBitSize(&byColor), 16);
  DDLState green{};
  ASSERT_TRUE(DDL_StateMoveToName(&byColor, &green, "green"));
  EXPECT_EQ(green.arrayIndex, 1);
  EXPECT_EQ(green.offset, 68u);
  EXPECT_TRUE(DDL_StateIsEnumArrayElement(&green));
  EXPECT_TRUE(DDL_StateIsLeaf(&green));

  DDLState to = green;
  EXPECT_FALSE(DDL_StateMoveToName(&byColor, &to, "blue"));
  EXPECT_EQ(to.arrayIndex, 1);
  // The message gives the hash of the missing name as an unsigned decimal, not the name itself.
  EXPECT_EQ(DDL_TestWorld().errors,
            "DDL: Enum Index '" + std::to_string(Com_HashString("blue", 0)) + "' not found.\n");
}

TEST_F(DDLStateTest, MovesByHash) {
  DDLState to{};
  ASSERT_TRUE(DDL_StateMoveToNameHash(&root, &to, Com_HashString("late", 0)));
  EXPECT_STREQ(to.member->name, "late");
  // No restricted-name check by hash.
  ASSERT_TRUE(DDL_MoveToNameHash(&root, &to, Com_HashString("_hidden", 0)));
  EXPECT_STREQ(to.member->name, "_hidden");

  DDL_TestWorld().errors.clear();
  // A hash of 0 is treated as a null name and gets the same message as one.
  EXPECT_FALSE(DDL_StateMoveToNameHash(&root, &to, 0));
  EXPECT_EQ(DDL_TestWorld().errors, "DDL: Trying to move from '' into an null name.\n");
  DDL_TestWorld().errors.clear();
  EXPECT_FALSE(DDL_StateMoveToNameHash(&root, &to, 12345u));
  EXPECT_EQ(DDL_TestWorld().errors, "DDL: Could not find '12345' in 'root'.\n");
}

// "stats" leads to bit 77, "2" skips two 64-bit structs and "kills" is at the struct's start,
// which gives 77 + 128 + 0 = 205.
TEST_F(DDLStateTest, MoveToPathThroughAnArrayOfStructs) {
  const char* parts[] = {"stats", "2", "kills"};
  DDLState to{};
  ASSERT_TRUE(DDL_MoveToPath(&root, &to, 3, parts));
  EXPECT_STREQ(to.member->name, "kills");
  EXPECT_EQ(to.offset, 77u + 2 * 64);
  EXPECT_TRUE(DDL_StateIsLeaf(&to));

  // A path part on an unindexed array is an index, whatever it says.
  const char* named[] = {"stats", "deaths"};
  // "deaths" is not a number and is read as index 0, so the path ends on the first struct element,
  // not on the member of that name.
  ASSERT_TRUE(DDL_MoveToPath(&root, &to, 2, named));
  EXPECT_EQ(to.arrayIndex, 0);
  EXPECT_EQ(to.member->type, DDL_STRUCT_TYPE);
  // A move by name from the unindexed array reaches the member of the first element.
  DDLState stats = Move("stats");
  ASSERT_TRUE(DDL_StateMoveToName(&stats, &to, "deaths"));
  EXPECT_EQ(to.offset, 77u + 16);

  // A path without parts succeeds, accepts a null list and leaves the target equal to the start,
  // here the root with no member.
  EXPECT_TRUE(DDL_MoveToPath(&root, &to, 0, nullptr));
  EXPECT_EQ(to.member, nullptr);
}

// The warning names the part that failed, not the whole path, and adds the index when that part
// was used as one. The "%s%n" case checks that a part is printed as plain text and not read as a
// format.
TEST_F(DDLStateTest, MoveToPathFailuresWarn) {
  struct Case {
    std::vector<const char*> parts;
    std::string warning;
  } cases[] = {
      {{"stats", "7", "kills"}, "DDL_MoveToPath: Failed to move to path: 7 using index 7\n"},
      {{"stats", "1", "%s%n"}, "DDL_MoveToPath: Failed to move to path: %s%n\n"},
      {{"nothing"}, "DDL_MoveToPath: Failed to move to path: nothing\n"},
  };
  for (const Case& c : cases) {
    DDL_TestWorld().warnings.clear();
    DDLState to{};
    EXPECT_FALSE(DDL_MoveToPath(&root, &to, static_cast<int>(c.parts.size()), c.parts.data()));
    EXPECT_EQ(DDL_TestWorld().warnings, c.warning);
  }
}

// Each value is read according to the state reached so far: on a plain unindexed array it is an
// index, otherwise a name hash. So {stats, 1, deaths} gives 77 + 64 + 16 = 157.
TEST_F(DDLStateTest, MoveByIndicesTakesIndexesAndHashes) {
  uint32_t values[] = {Com_HashString("stats", 0), 1, Com_HashString("deaths", 0)};
  DDLState to{};
  ASSERT_TRUE(DDL_MoveToPathByIndices(&root, &to, 3, values));
  EXPECT_EQ(to.offset, 77u + 64 + 16);
  DDLState v{};
  // The variadic form takes the same values as separate unsigned arguments, hence the "u"
  // suffixes. Index 3 fails just below because "stats" has three elements.
  ASSERT_TRUE(DDL_MoveToIndicesV(&root, &v, 3, values[0], 2u, values[2]));
  EXPECT_EQ(v.offset, 77u + 128 + 16);
  EXPECT_FALSE(DDL_MoveToIndicesV(&root, &v, 2, values[0], 3u));
  // An array indexed by an enum takes the hash of a value name, not a number.
  uint32_t enumPath[] = {Com_HashString("byColor", 0), Com_HashString("green", 0)};
  ASSERT_TRUE(DDL_MoveToPathByIndices(&root, &to, 2, enumPath));
  EXPECT_EQ(to.arrayIndex, 1);
}

// An unsigned member of one bit counts as a bool. A struct element is an array element but no
// leaf, since its members can still be entered.
TEST_F(DDLStateTest, MemberPredicates) {
  DDLState flag = Move("flag");
  DDLState color = Move("color");
  DDLState stats = Move("stats");
  DDLState element{};
  ASSERT_TRUE(DDL_StateMoveToIndex(&stats, &element, 1));
  EXPECT_TRUE(DDL_IsBoolMember(&flag));
  EXPECT_FALSE(DDL_IsBoolMember(&color));
  EXPECT_EQ(DDL_GetMemberType(&color), static_cast<int>(DDL_ENUM_TYPE));
  EXPECT_FALSE(DDL_StateIsLeaf(&element));  // a struct element
  EXPECT_TRUE(DDL_StateIsPlainArrayElement(&element));
  EXPECT_EQ(DDL_StateGetBitSize(&element), 64);
  EXPECT_TRUE(DDL_IsRestrictedName("_x"));
  EXPECT_FALSE(DDL_IsRestrictedName("x_"));
}

// A failed name lookup gives an empty string and an error, not null. The enum has values 0 and 1,
// so 2 and -1 are both illegal.
TEST_F(DDLStateTest, EnumValueNames) {
  DDLState color = Move("color");
  DDLState b = Move("b");
  EXPECT_STREQ(DDL_GetEnumValueName(&color, 1), "green");
  EXPECT_STREQ(DDL_GetEnumValueName(&color, 2), "");
  EXPECT_STREQ(DDL_GetEnumValueName(&color, -1), "");
  EXPECT_STREQ(DDL_GetEnumValueName(&b, 0), "");
  EXPECT_EQ(DDL_TestWorld().errors,
            "DDL: Attempted to read an illegal enum value.\n"
            "DDL: Attempted to read an illegal enum value.\n"
            "DDL: Attempted to read a non enum (b) as an enum.\n");
  EXPECT_EQ(DDL_FindEnumValue(def, colors, Com_HashString("red", 0)), 0);
  EXPECT_EQ(DDL_FindEnumValue(def, colors, Com_HashString("blue", 0)), -1);
  // The definition holds one enum, so enum index 7 is out of range and gives the same -1 as an
  // unknown name.
  EXPECT_EQ(DDL_FindEnumValue(def, 7, Com_HashString("red", 0)), -1);
}

// Bisection over a block of many entries finds every one and nothing else.
TEST(DDLHashBlockTest, FindsEveryEntry) {
  DDL_TestReset();
  DDLDefBuilder builder("mp/many.ddl", 1);
  // The builder keeps only the character pointers. A deque leaves its strings in place as it
  // grows, so the earlier pointers stay valid; a vector could move them.
  std::deque<std::string> names;
  for (int i = 0; i < 37; i++) {
    names.push_back("member" + std::to_string(i));
    builder.Add(0, {.name = names.back().c_str(), .type = DDL_UINT_TYPE, .bits = 3});
  }
  const DDLDef* def = builder.Build();
  for (int i = 0; i < 37; i++) {
    // The block is sorted by hash, so the position of an entry differs from its member index. The
    // lookup has to return the index stored in the entry.
    int index = DDL_FindRootMemberByName(def, names[i].c_str());
    ASSERT_EQ(index, i) << names[i];
  }
  EXPECT_EQ(DDL_FindRootMemberByName(def, "member37"), -1);
  // A null block and a block with no entries both give "not found", so callers need no check
  // before searching.
  EXPECT_EQ(DDL_FindMemberInBlock(nullptr, 1), -1);
  HashIndexBlock empty{nullptr, 0, 0};
  EXPECT_EQ(DDL_FindMemberInBlock(&empty, 0), -1);
}

// Of two definitions with the highest version the first in the chain wins, d5 over d5b. Version 1
// isn't in the chain of "mp/x.ddl" but is found in the one registered under the "_archive" name.
TEST(DDLDefinitionTest, LatestAndVersionLookups) {
  DDL_TestReset();
  DDLDefBuilder v2("mp/x.ddl", 2), v5("mp/x.ddl", 5), v5b("mp/x.ddl", 5), v1("mp/x.ddl", 1);
  DDLDef* d2 = v2.Build();
  DDLDef* d5 = v5.Build();
  DDLDef* d5b = v5b.Build();
  DDLDef* d1 = v1.Build();
  DDL_TestRegister("mp/x.ddl", {d2, d5, d5b});
  DDL_TestRegister("mp/x_archive.ddl", {d1});
  EXPECT_EQ(DDL_GetLatestDefByName("mp/x.ddl"), d5);
  EXPECT_EQ(DDL_GetLatestDefByName("mp/none.ddl"), nullptr);
  EXPECT_EQ(DDL_GetDefByVersion("mp/x.ddl", 2), d2);
  EXPECT_EQ(DDL_GetDefByVersion("mp/x.ddl", 1), d1);
  EXPECT_EQ(DDL_GetDefByVersion("mp/x.ddl", 3), nullptr);
  EXPECT_EQ(DDL_GetDefByVersion("mp/x.ddl", 0), nullptr);
  EXPECT_TRUE(DDL_DefExists("mp/x_archive.ddl"));
  EXPECT_FALSE(DDL_DefExists("mp/y.ddl"));
  // The hash multiplies by 31 and adds each character: (97 * 31 + 98) * 31 + 99 = 96354.
  EXPECT_EQ(DDL_HashName("abc"), 96354u);
}

TEST(DDLDefinitionTest, NotReadyFindsNothing) {
  DDL_TestReset();
  DDLDefBuilder v1("mp/x.ddl", 1);
  DDL_TestRegister("mp/x.ddl", {v1.Build()});
  DDLCallbacks callbacks = DDL_TestCallbacks(false);
  // Replaces the usual check that says yes to any name, so the lookups below fail even though the
  // asset is registered.
  callbacks.isReady = [](const char*) { return false; };
  DDL_Init(&callbacks);
  EXPECT_EQ(DDL_FindDdlAsset("mp/x.ddl"), nullptr);
  EXPECT_FALSE(DDL_DefExists("mp/x.ddl"));
}

// The first call installs a table without print functions, so the next has nothing earlier to
// print through and stays silent. The third runs over a table that has them and announces itself.
TEST(DDLDefinitionTest, InitAnnouncesOnlyOverAnEarlierPrint) {
  DDLCallbacks none = DDL_TestCallbacks(false);
  DDL_Init(&none);
  DDL_TestWorld().infos.clear();
  DDLCallbacks prints = DDL_TestCallbacks(true);
  EXPECT_TRUE(DDL_Init(&prints));
  EXPECT_EQ(DDL_TestWorld().infos, "");
  EXPECT_TRUE(DDL_Init(&prints));
  EXPECT_EQ(DDL_TestWorld().infos, "Initializing DDL system\n");
}

}  // namespace
