/*
 * Dumps the members of a buffer as "path = value" lines and compares the text with what is
 * expected, for sound, very deep and self-containing definitions. The fixture builds one
 * definition with a member of many types, binds a zeroed buffer to it and lets tests fill the
 * values before dumping. Output arrives piece by piece through a callback that appends to a
 * string, and the returned total must match the length of that text. The limit tests build their
 * own definitions, so they reset the shared test world themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/ddl_buffer.h"
#include "ddl_test_support.h"

namespace {

// Checks that the reported length is that of the terminated text, then appends. Because it only
// appends, a string used for a second dump has to be cleared first.
void Collect(const char* line, int length, void* userData) {
  EXPECT_EQ(static_cast<int>(strlen(line)), length);
  static_cast<std::string*>(userData)->append(line, static_cast<size_t>(length));
}

class DDLDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DDL_TestReset();
    int colors = builder.AddEnum("colors", {"red", "green"});
    int stat = builder.AddStruct("stat");
    builder.Add(stat, {.name = "kills", .type = DDL_UINT_TYPE, .bits = 8});
    builder.Add(stat, {.name = "_private", .type = DDL_UINT_TYPE, .bits = 8});
    builder.Add(0, {.name = "count", .type = DDL_BYTE_TYPE, .bits = 8});
    builder.Add(0, {.name = "neg", .type = DDL_INT_TYPE, .bits = 8, .limitSize = 8});
    builder.Add(0, {.name = "small", .type = DDL_SHORT_TYPE, .bits = 16});
    builder.Add(0, {.name = "big", .type = DDL_UINT64_TYPE, .bits = 64});
    builder.Add(0, {.name = "ratio", .type = DDL_FLOAT_TYPE, .bits = 32});
    // Two fraction bits give steps of 0.25, so the 1.5 stored later is exactly six steps and
    // prints without rounding.
    builder.Add(0, {.name = "fix", .type = DDL_FIXEDPOINT_TYPE, .bits = 8, .fractionBits = 2});
    builder.Add(0, {.name = "title", .type = DDL_STRING_TYPE, .bits = 32});
    builder.Add(0, {.name = "mode", .type = DDL_ENUM_TYPE, .bits = 2, .externalIndex = colors});
    builder.Add(0, {.name = "byColor",
                    .type = DDL_UINT_TYPE,
                    .bits = 4,
                    .arraySize = 2,
                    .enumIndex = static_cast<uint32_t>(colors)});
    builder.Add(0,
                {.name = "stats", .type = DDL_STRUCT_TYPE, .arraySize = 2, .externalIndex = stat});
    // Padding has a name but holds no value, and the expected dumps have no line for it.
    builder.Add(0, {.name = "gap", .type = DDL_PAD_TYPE, .bits = 3});
    builder.Add(0, {.name = "_hidden", .type = DDL_UINT_TYPE, .bits = 8});
    def = builder.Build();
    buffer.assign(def->byteSize, 0);
    // The context works on the memory of the vector, so the vector must not be resized from here
    // on.
    ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, nullptr, nullptr));
  }

  // Takes the path already split into parts, array elements given as text: an index such as "1" or
  // an enum name such as "red".
  DDLState At(std::vector<const char*> path) {
    DDLState root, state{};
    DDL_StateInit(&root, def);
    EXPECT_TRUE(DDL_MoveToPath(&root, &state, static_cast<int>(path.size()), path.data()));
    return state;
  }

  void Fill() {
    DDLState s;
    // The assignment inside the call stores the result of At in s, which provides an address to
    // pass; the address of the returned temporary could not be taken directly.
    ASSERT_TRUE(DDL_SetByte(&(s = At({"count"})), &context, 200));
    ASSERT_TRUE(DDL_SetInt(&(s = At({"neg"})), &context, -5));
    ASSERT_TRUE(DDL_SetShort(&(s = At({"small"})), &context, -2));
    ASSERT_TRUE(DDL_SetUInt64(&(s = At({"big"})), &context, ~0ull));
    ASSERT_TRUE(DDL_SetFloat(&(s = At({"ratio"})), &context, 0.25f));
    ASSERT_TRUE(DDL_SetFixedFloat(&(s = At({"fix"})), &context, 1.5f));
    ASSERT_TRUE(DDL_SetString(&(s = At({"title"})), &context, "ab"));
    ASSERT_TRUE(DDL_SetEnum(&(s = At({"mode"})), &context, "green"));
    ASSERT_TRUE(DDL_SetUInt(&(s = At({"byColor", "red"})), &context, 3));
    ASSERT_TRUE(DDL_SetUInt(&(s = At({"stats", "1", "kills"})), &context, 9));
    DDLState hidden;
    DDLState root;
    DDL_StateInit(&root, def);
    ASSERT_TRUE(DDL_StateMoveToNameHash(&root, &hidden, Com_HashString("_hidden", 0)));
    // A nonzero value, so its absence from the dump cannot be put down to the skipping of zeros.
    ASSERT_TRUE(DDL_SetUInt(&hidden, &context, 1));
  }

  DDLDefBuilder builder{"mp/dump.ddl", 1, DDL_FLAG_CODEVERSION};
  const DDLDef* def = nullptr;
  std::vector<uint8_t> buffer;
  DDLContext context{};
};

TEST_F(DDLDumpTest, SkipZeroOfAFreshBufferWritesNothing) {
  std::string text;
  EXPECT_EQ(DDL_WriteMembersAsText(&context, Collect, true, &text), 0);
  EXPECT_EQ(text, "");
}

TEST_F(DDLDumpTest, EveryLeafByPath) {
  Fill();
  // With skipping off, zeros such as byColor.green are listed too, but _hidden and
  // stats.N._private still do not appear. Elements of an enum-indexed array are shown by name,
  // those of other arrays by number.
  const std::string all =
      "count = 200\n"
      "neg = -5\n"
      "small = -2\n"
      "big = 18446744073709551615\n"
      "ratio = 0.250000\n"
      "fix = 1.500000\n"
      "title = ab\n"
      "mode = green\n"
      "byColor.red = 3\n"
      "byColor.green = 0\n"
      "stats.0.kills = 0\n"
      "stats.1.kills = 9\n";
  std::string text;
  EXPECT_EQ(DDL_WriteMembersAsText(&context, Collect, false, &text), static_cast<int>(all.size()));
  EXPECT_EQ(text, all);

  std::string skipped;
  DDL_WriteMembersAsText(&context, Collect, true, &skipped);
  // Compared with the full text, just the two zero lines are gone: byColor.green and
  // stats.0.kills.
  EXPECT_EQ(skipped,
            "count = 200\nneg = -5\nsmall = -2\nbig = 18446744073709551615\nratio = 0.250000\n"
            "fix = 1.500000\ntitle = ab\nmode = green\nbyColor.red = 3\nstats.1.kills = 9\n");
}

TEST_F(DDLDumpTest, NegativeZeroIsAZero) {
  DDLState ratio = At({"ratio"});
  // Negative zero has its sign bit set, so its stored bits are not all zero. The skip must judge
  // the value and not the raw bits, or this would print a line.
  ASSERT_TRUE(DDL_SetFloat(&ratio, &context, -0.0f));
  std::string text;
  EXPECT_EQ(DDL_WriteMembersAsText(&context, Collect, true, &text), 0);
}

// A path longer than the dump path is reported, the rest of the dump goes on.
TEST(DDLDumpLimitsTest, OverlongPathsAndCyclesStop) {
  DDL_TestReset();
  DDLDefBuilder builder("mp/deep.ddl", 1);
  std::vector<std::string> names;
  // Twenty names of 60 characters, joined by dots and followed by ".leaf", make a path of 1200 +
  // 19 + 5 = 1224 characters.
  for (int i = 0; i < 20; i++) names.push_back(std::string(60, static_cast<char>('a' + i)));
  int inner = builder.AddStruct("level19");
  builder.Add(inner, {.name = "leaf", .type = DDL_UINT_TYPE, .bits = 8});
  // Builds from the inside out, because a member needs the index of a struct that already exists.
  // Each turn wraps the previous struct in a new one, and names[0] is left for the root member.
  for (int i = 18; i >= 0; i--) {
    int outer = builder.AddStruct("level");
    builder.Add(outer,
                {.name = names[i + 1].c_str(), .type = DDL_STRUCT_TYPE, .externalIndex = inner});
    inner = outer;
  }
  builder.Add(0, {.name = names[0].c_str(), .type = DDL_STRUCT_TYPE, .externalIndex = inner});
  builder.Add(0, {.name = "after", .type = DDL_UINT_TYPE, .bits = 8});
  const DDLDef* def = builder.Build();
  std::vector<uint8_t> buffer(def->byteSize);
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, nullptr, nullptr));
  std::string text;
  // Ten is the length of "after = 0\n": the deep leaf adds nothing, and the member behind it is
  // still written.
  EXPECT_EQ(DDL_WriteMembersAsText(&context, Collect, false, &text), 10);
  EXPECT_EQ(text, "after = 0\n");
  EXPECT_NE(DDL_TestWorld().errors.find(
                "Unable to write member as text because maximum path length has been exceeded: "),
            std::string::npos);

  // A struct that holds itself ends at the nesting limit.
  DDLDefBuilder cyclic("mp/cycle.ddl", 1);
  int self = cyclic.AddStruct("self");
  // With a single member of its own type the struct forms a chain, not a tree, so the walk stays
  // short and reaches v afterwards.
  cyclic.Add(self, {.name = "c", .type = DDL_STRUCT_TYPE, .externalIndex = self});
  cyclic.Add(0, {.name = "c", .type = DDL_STRUCT_TYPE, .externalIndex = self});
  cyclic.Add(0, {.name = "v", .type = DDL_UINT_TYPE, .bits = 8});
  DDLDef* cycle = cyclic.Build();
  std::vector<uint8_t> cycleBuffer(cycle->byteSize);
  ASSERT_TRUE(
      DDL_BufferInit(cycleBuffer.data(), cycle->byteSize, cycle, &context, nullptr, nullptr));
  text.clear();
  EXPECT_EQ(DDL_WriteMembersAsText(&context, Collect, false, &text), 6);
  EXPECT_EQ(text, "v = 0\n");
  uint8_t scratch[64];
  // A copy is converted to the definition it already has, which must succeed within 64 bytes of
  // scratch even though the struct contains itself.
  DDLContext copy = context;
  EXPECT_TRUE(DDL_BufferConvert(&copy, cycle, scratch, sizeof(scratch)));
}

// A struct that contains itself through two members would take 2^33 visits: the dump stops
// once it has visited more members than the data could hold, and says so.
TEST(DDLDumpDamagedTest, SelfContainingStructStops) {
  DDL_TestReset();
  DDLDefBuilder builder("mp/loop.ddl", 1);
  DDLDef* def = DDL_TestBuildSelfContaining(&builder);
  std::vector<uint8_t> buffer(def->byteSize, 0);
  DDLContext context;
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, nullptr, nullptr));
  std::string text;
  // Zero skipping is off, so the empty result comes from the stop and not from the zeroed data.
  EXPECT_EQ(DDL_WriteMembersAsText(&context, Collect, false, &text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(DDL_TestWorld().errors,
            "DDL: 'mp/loop.ddl' visits more members than its data holds; the dump stops.\n");
}

}  // namespace
