/*
 * Builds two versions of one data definition and checks that a buffer written under the older one
 * opens under the newer one, or is refused with a known message. The fixture registers both
 * versions and owns one buffer large enough for either; tests fill it through a version 1 context,
 * then open the same bytes with version 2. Conversion rewrites that buffer in place, so tests of
 * refused conversions keep a copy and compare it afterwards. Messages collect as text in a shared
 * test world, which the fixture resets first and which the loops over cases clear on each turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/ddl_buffer.h"
#include "ddl_test_support.h"

namespace {

// Both versions carry the same four header sections, because the tests read or damage each of
// them: code version, user flags, reserve bytes and checksum.
constexpr uint8_t kFlags =
    DDL_FLAG_CODEVERSION | DDL_FLAG_USERFLAGS | DDL_FLAG_RESERVE | DDL_FLAG_DDLCHECKSUM;

// Keeps the range of each reported write in call order. The userData passed along with this
// callback must point to a vector of pairs that outlives the context using it.
void CountWrites(DDLContext*, void* userData, uint32_t offset, uint32_t count) {
  auto* seen = static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(userData);
  seen->push_back({offset, count});
}

// Version 1 and version 2 of "mp/conv.ddl": members kept, widened, moved, removed, added, an
// enum reordered, an array shrunk, a struct grown, a type changed.
class DDLConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset has to come before the registration at the end, since definitions and messages
    // live outside the fixture.
    DDL_TestReset();
    // The returned index is how members refer to the enum: through enumIndex when it names the
    // elements of an array, through externalIndex when it is the type of the value itself.
    int colors1 = v1b.AddEnum("colors", {"red", "green", "blue"});
    int inner1 = v1b.AddStruct("inner");
    v1b.Add(inner1, {.name = "x", .type = DDL_UINT_TYPE, .bits = 8});
    v1b.Add(inner1, {.name = "y", .type = DDL_UINT_TYPE, .bits = 8});
    v1b.Add(0, {.name = "keep", .type = DDL_UINT_TYPE, .bits = 8});
    v1b.Add(0, {.name = "widen", .type = DDL_UINT_TYPE, .bits = 4});
    v1b.Add(0, {.name = "gone", .type = DDL_UINT_TYPE, .bits = 8});
    v1b.Add(0, {.name = "byColor",
                .type = DDL_UINT_TYPE,
                .bits = 8,
                .arraySize = 3,
                .enumIndex = static_cast<uint32_t>(colors1)});
    v1b.Add(0, {.name = "list", .type = DDL_UINT_TYPE, .bits = 8, .arraySize = 4});
    v1b.Add(0, {.name = "nested", .type = DDL_STRUCT_TYPE, .externalIndex = inner1});
    v1b.Add(0, {.name = "stats", .type = DDL_STRUCT_TYPE, .arraySize = 2, .externalIndex = inner1});
    v1b.Add(0, {.name = "name", .type = DDL_STRING_TYPE, .bits = 48});
    v1b.Add(0, {.name = "kind", .type = DDL_ENUM_TYPE, .bits = 2, .externalIndex = colors1});
    v1b.Add(0, {.name = "changes", .type = DDL_UINT_TYPE, .bits = 8});
    // Twelve signed bits span -2048 to 2047, so the -300 stored later fits. Version 2 has 20 bits,
    // and the value stays negative only if the sign is extended while copying.
    v1b.Add(0, {.name = "score", .type = DDL_INT_TYPE, .bits = 12, .limitSize = 12});
    v1b.Add(0, {.name = "_secret", .type = DDL_UINT_TYPE, .bits = 8});
    v1 = v1b.Build();

    // red moves from index 0 to 2 and blue from 2 to 0, while green disappears and yellow is new.
    // An array copied by position instead of by name would therefore give wrong values in byColor.
    int colors2 = v2b.AddEnum("colors", {"blue", "yellow", "red"});
    int inner2 = v2b.AddStruct("inner");
    v2b.Add(inner2, {.name = "y", .type = DDL_UINT_TYPE, .bits = 8});
    v2b.Add(inner2, {.name = "z", .type = DDL_UINT_TYPE, .bits = 8});
    // In version 1 this member is first and 8 bits wide; here it is last and 16 bits wide. It must
    // be found by name and read with the old width but written with the new one.
    v2b.Add(inner2, {.name = "x", .type = DDL_UINT_TYPE, .bits = 16});
    v2b.Add(0, {.name = "added", .type = DDL_UINT_TYPE, .bits = 8});
    v2b.Add(0, {.name = "widen", .type = DDL_UINT_TYPE, .bits = 16});
    v2b.Add(0, {.name = "keep", .type = DDL_UINT_TYPE, .bits = 8});
    v2b.Add(0, {.name = "byColor",
                .type = DDL_UINT_TYPE,
                .bits = 8,
                .arraySize = 3,
                .enumIndex = static_cast<uint32_t>(colors2)});
    v2b.Add(0, {.name = "list", .type = DDL_UINT_TYPE, .bits = 8, .arraySize = 2});
    v2b.Add(0, {.name = "nested", .type = DDL_STRUCT_TYPE, .externalIndex = inner2});
    v2b.Add(0, {.name = "stats", .type = DDL_STRUCT_TYPE, .arraySize = 2, .externalIndex = inner2});
    v2b.Add(0, {.name = "name", .type = DDL_STRING_TYPE, .bits = 48});
    v2b.Add(0, {.name = "kind", .type = DDL_ENUM_TYPE, .bits = 2, .externalIndex = colors2});
    // Name and width match version 1 and only the type differs, so a value lost here is lost
    // because of the type.
    v2b.Add(0, {.name = "changes", .type = DDL_INT_TYPE, .bits = 8});
    v2b.Add(0, {.name = "score", .type = DDL_INT_TYPE, .bits = 20, .limitSize = 20});
    v2b.Add(0, {.name = "_secret", .type = DDL_UINT_TYPE, .bits = 8});
    v2 = v2b.Build();
    DDL_TestRegister("mp/conv.ddl", {v2, v1});
    // The buffer holds version 1 data first and version 2 data after conversion, so it must fit
    // the larger of the two layouts.
    size = std::max(v1->byteSize, v2->byteSize);
    buffer.assign(size, 0);
  }

  // Writes one value through a dotted path such as "byColor.red", resolved against the definition
  // of the context. The function returns void because fatal gtest assertions need that; a failed
  // one leaves this helper but does not end the calling test.
  void Set(DDLContext* context, const char* path, uint32_t value) {
    std::vector<std::string> parts = Split(path);
    std::vector<const char*> raw;
    // These are pointers into the strings of parts, so parts must stay alive and unchanged until
    // the path has been walked.
    for (const std::string& p : parts) raw.push_back(p.c_str());
    DDLState root, state;
    DDL_StateInit(&root, context->def);
    ASSERT_TRUE(DDL_MoveToPath(&root, &state, static_cast<int>(raw.size()), raw.data())) << path;
    ASSERT_TRUE(DDL_SetUInt(&state, context, value)) << path;
  }

  // Resolves a dotted path for reading. It returns a value and so cannot use a fatal assertion: a
  // path that does not resolve is recorded as a failure and the state is still returned, which is
  // why it starts zeroed.
  DDLState At(const DDLContext* context, const char* path) {
    std::vector<std::string> parts = Split(path);
    std::vector<const char*> raw;
    for (const std::string& p : parts) raw.push_back(p.c_str());
    DDLState root, state{};
    DDL_StateInit(&root, context->def);
    EXPECT_TRUE(DDL_MoveToPath(&root, &state, static_cast<int>(raw.size()), raw.data())) << path;
    return state;
  }

  static std::vector<std::string> Split(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path;; p++) {
      // The terminator takes the same branch as a dot, so the last part is pushed before the loop
      // ends: "stats.1.x" gives "stats", "1" and "x". An empty path gives one empty part.
      if (*p == '.' || !*p) {
        parts.push_back(part);
        part.clear();
        if (!*p) break;
      } else {
        part += *p;
      }
    }
    return parts;
  }

  // A buffer of version 1 with every member set.
  void WriteVersionOne() {
    DDLContext old{};
    ASSERT_TRUE(DDL_BufferInit(buffer.data(), size, v1, &old, nullptr, nullptr));
    Set(&old, "keep", 7);
    // 13 fits the four bits of version 1, whose largest value is 15.
    Set(&old, "widen", 13);
    Set(&old, "gone", 99);
    Set(&old, "byColor.red", 1);
    Set(&old, "byColor.green", 2);
    Set(&old, "byColor.blue", 3);
    for (int i = 0; i < 4; i++) Set(&old, ("list." + std::to_string(i)).c_str(), 10 + i);
    Set(&old, "nested.x", 5);
    Set(&old, "nested.y", 6);
    Set(&old, "stats.1.x", 4);
    // Index 1 is green in version 1 but yellow in version 2.
    Set(&old, "kind", 1);
    Set(&old, "changes", 44);
    DDLState score = At(&old, "score");
    ASSERT_TRUE(DDL_SetInt(&score, &old, -300));
    DDLState name = At(&old, "name");
    ASSERT_TRUE(DDL_SetString(&name, &old, "bob"));
    DDLState root, secret;
    DDL_StateInit(&root, v1);
    // This member is reached by the hash of its name, not by a path as the others are.
    ASSERT_TRUE(DDL_StateMoveToNameHash(&root, &secret, Com_HashString("_secret", 0)));
    ASSERT_TRUE(DDL_SetUInt(&secret, &old, 77));
    ASSERT_TRUE(DDL_SetReserveByte(&old, 0, 9));
    ASSERT_TRUE(DDL_SetReserveByte(&old, 1, 8));
    // The two flags get opposite values, so a test that reads them back can tell a copied flag
    // from one that was set anew.
    ASSERT_TRUE(DDL_SetUserFlag(&old, 3, true));
    ASSERT_TRUE(DDL_SetUserFlag(&old, 0, false));
  }

  // The builders differ in version (1 and 2), reserve bytes (2 and 3) and checksum (111 and 222),
  // so header contents show which definition wrote them. gtest creates a new fixture for each
  // test, so both start empty every time.
  DDLDefBuilder v1b{"mp/conv.ddl", 1, kFlags, 2, 1, 111};
  DDLDefBuilder v2b{"mp/conv.ddl", 2, kFlags, 3, 1, 222};
  DDLDef* v1 = nullptr;
  DDLDef* v2 = nullptr;
  int size = 0;
  std::vector<uint8_t> buffer;
};

TEST_F(DDLConvertTest, OpeningOlderDataConvertsByName) {
  WriteVersionOne();
  DDL_TestWorld().errors.clear();
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferOpenExisting(buffer.data(), size, v2, &context, CountWrites, &writes));
  EXPECT_EQ(context.def, v2);
  EXPECT_EQ(DDL_GetBufferVersion(&context), 2);
  struct Expect {
    const char* path;
    uint32_t value;
  } expected[] = {{"keep", 7},         {"widen", 13},         {"added", 0},    {"byColor.red", 1},
                  {"byColor.blue", 3}, {"byColor.yellow", 0}, {"list.0", 10},  {"list.1", 11},
                  {"nested.x", 5},     {"nested.y", 6},       {"nested.z", 0}, {"stats.1.x", 4},
                  {"stats.0.x", 0},    {"kind", 1},           {"changes", 0}};
  for (const Expect& e : expected) {
    DDLState state = At(&context, e.path);
    EXPECT_EQ(DDL_GetUInt(&state, &context), e.value) << e.path;
  }
  DDLState score = At(&context, "score");
  EXPECT_EQ(DDL_GetInt(&score, &context), -300);
  DDLState name = At(&context, "name");
  EXPECT_STREQ(DDL_GetString(&name, &context), "bob");
  DDLState kind = At(&context, "kind");
  EXPECT_STREQ(DDL_GetEnumName(&kind, &context), "yellow");  // enum values copy by index
  DDLState root, secret;
  DDL_StateInit(&root, v2);
  ASSERT_TRUE(DDL_StateMoveToNameHash(&root, &secret, Com_HashString("_secret", 0)));
  // 77 was stored, and the member has the same type and width in both versions, yet it is expected
  // to read as zero after conversion.
  EXPECT_EQ(DDL_GetUInt(&secret, &context), 0u);

  uint8_t reserve[3];
  for (int i = 0; i < 3; i++) EXPECT_TRUE(DDL_GetReserveByte(&context, i, &reserve[i]));
  // The two old reserve bytes carry over, and the third, which only version 2 has, must be zero.
  EXPECT_EQ(std::vector<uint8_t>(reserve, reserve + 3), std::vector<uint8_t>({9, 8, 0}));
  bool flag0 = false, flag3 = false;
  EXPECT_TRUE(DDL_GetUserFlag(&context, 0, &flag0));
  EXPECT_TRUE(DDL_GetUserFlag(&context, 3, &flag3));
  // Flag 0 was stored as false and is still expected to be true here, so a conversion that copied
  // the flag bits unchanged would fail this test.
  EXPECT_TRUE(flag0);
  EXPECT_TRUE(flag3);
  uint32_t checksum = 0;
  EXPECT_TRUE(DDL_GetStoredChecksum(v2, &context, &checksum));
  EXPECT_EQ(checksum, 222u);
  ASSERT_FALSE(writes.empty());
  // The last reported write must cover the whole new layout, from offset 0 and counted in bits.
  // Earlier reports are not checked.
  EXPECT_EQ(writes.back(), std::make_pair(0u, static_cast<uint32_t>(v2->bitSize)));
  EXPECT_EQ(DDL_TestWorld().warnings,
            "DDL: Buffer version is 1, ddl version is 2 [mp/conv.ddl]. Attempting conversion.\n");
  EXPECT_EQ(DDL_TestWorld().infos, "DDL: Conversion from v1 to v2 completed [mp/conv.ddl]\n");
}

TEST_F(DDLConvertTest, AnArchiveCompanionHoldsOlderVersions) {
  DDL_TestRegister("mp/conv.ddl", {v2});
  // Cuts the link to version 1, so the older definition can be found only under the archive name.
  v2->next = nullptr;
  DDL_TestRegister("mp/conv_archive.ddl", {v1});
  WriteVersionOne();
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferOpenExisting(buffer.data(), size, v2, &context, nullptr, nullptr));
  DDLState keep = At(&context, "keep");
  EXPECT_EQ(DDL_GetUInt(&keep, &context), 7u);
}

TEST_F(DDLConvertTest, UnknownStoredVersionsAreRefused) {
  for (int version : {9, 0}) {
    DDL_TestWorld().warnings.clear();
    WriteVersionOne();
    // The first byte of the buffer holds the stored version, as the expected warning shows by
    // repeating the number put here. Neither 9 nor 0 is registered.
    buffer[0] = static_cast<uint8_t>(version);
    std::vector<uint8_t> before = buffer;
    DDLContext context{};
    EXPECT_FALSE(DDL_BufferOpenExisting(buffer.data(), size, v2, &context, nullptr, nullptr));
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(DDL_TestWorld().warnings,
              "DDL: Buffer version is " + std::to_string(version) +
                  ", ddl version is 2 [mp/conv.ddl]. Attempting conversion.\n"
                  "DDL: Conversion failed. Could not find a definition for buffer version " +
                  std::to_string(version) + " [mp/conv.ddl]\n");
  }
}

TEST_F(DDLConvertTest, ConversionFailuresLeaveTheBuffer) {
  WriteVersionOne();
  std::vector<uint8_t> before = buffer;
  // The context is filled by hand, so no opening step runs first and the conversion call alone
  // produces the messages.
  DDLContext context{buffer.data(), size, v1, nullptr, nullptr};
  std::vector<uint8_t> scratch(size);
  struct Case {
    uint8_t* scratch;
    int scratchSize;
    std::string message;
  } cases[] = {
      {nullptr, size, "DDL Convert: No scratch buffer provided.\n"},
      {scratch.data(), size - 1,
       "DDL Convert: Scratch buff too small. Was " + std::to_string(size - 1) + ", needs to be " +
           std::to_string(size) + ".\n"},
  };
  for (const Case& c : cases) {
    DDL_TestWorld().errors.clear();
    EXPECT_FALSE(DDL_ConvertBuffer(&context, v2, c.scratch, c.scratchSize));
    EXPECT_EQ(DDL_TestWorld().errors, c.message);
    EXPECT_EQ(buffer, before);
    // A refused conversion must also leave the context on the old definition, or later reads would
    // apply the new layout to old bytes.
    EXPECT_EQ(context.def, v1);
  }
  // Here the scratch buffer is large enough and the data buffer is one byte short for version 2,
  // so only the length of the data buffer can cause the refusal.
  DDLContext small{buffer.data(), v2->byteSize - 1, v1, nullptr, nullptr};
  DDL_TestWorld().errors.clear();
  EXPECT_FALSE(DDL_BufferConvert(&small, v2, scratch.data(), size));
  EXPECT_EQ(DDL_TestWorld().errors, "DDL Convert: Buffer must be " + std::to_string(v2->byteSize) +
                                        " bytes for the conversion. It was " +
                                        std::to_string(v2->byteSize - 1) + " bytes.\n");
}

// Old data over a damaged definition (a struct that contains itself through two members) is
// not converted: the walk stops where a sound definition never gets and the buffer stays.
TEST_F(DDLConvertTest, SelfContainingOldDefinitionIsRefused) {
  // Versions 7 and 8 are handed straight to the conversion and are not registered, so no lookup by
  // stored version takes part.
  DDLDefBuilder oldb("mp/conv.ddl", 7, kFlags, 2, 1, 777);
  DDLDefBuilder newb("mp/conv.ddl", 8, kFlags, 2, 1, 888);
  DDLDef* loop = DDL_TestBuildSelfContaining(&oldb);
  DDLDef* next = DDL_TestBuildSelfContaining(&newb);
  std::vector<uint8_t> data(size, 0);
  DDLContext context;
  ASSERT_TRUE(DDL_BufferInit(data.data(), size, loop, &context, nullptr, nullptr));
  const std::vector<uint8_t> before = data;
  std::vector<uint8_t> scratch(size);
  DDL_TestWorld().errors.clear();
  EXPECT_FALSE(DDL_BufferConvert(&context, next, scratch.data(), size));
  const std::string& errors = DDL_TestWorld().errors;
  const std::string refusal =
      "DDL Convert: 'mp/conv.ddl' visits more members than its data holds; not converted.\n";
  // Other errors may come before the refusal, so only the end of the text is compared. The size
  // check must come first: with a shorter text the subtraction would wrap around and substr would
  // throw.
  ASSERT_GE(errors.size(), refusal.size());
  EXPECT_EQ(errors.substr(errors.size() - refusal.size()), refusal);
  EXPECT_EQ(data, before);
  EXPECT_EQ(context.def, loop);
}

// Stored data of an older, larger layout in a buffer sized for the newer one is refused
// rather than read past its end.
TEST_F(DDLConvertTest, OldLayoutLargerThanTheBufferIsRefused) {
  DDLDefBuilder bigb("mp/conv.ddl", 3, kFlags, 2, 1, 333);
  // 400 elements of 8 bits need 400 bytes, far more than the whole of version 2.
  bigb.Add(0, {.name = "keep", .type = DDL_UINT_TYPE, .bits = 8, .arraySize = 400});
  DDLDef* big = bigb.Build();
  DDL_TestRegister("mp/conv.ddl", {v2, big});
  std::vector<uint8_t> stored(big->byteSize);
  DDLContext old{};
  ASSERT_TRUE(DDL_BufferInit(stored.data(), big->byteSize, big, &old, nullptr, nullptr));
  // Keeps the header and the start of the data, so the stored version still reads as 3 and its
  // definition is found, but most of the array is gone.
  std::vector<uint8_t> cut(stored.begin(), stored.begin() + v2->byteSize);
  DDLContext context{};
  EXPECT_FALSE(DDL_BufferOpenExisting(cut.data(), v2->byteSize, v2, &context, nullptr, nullptr));
  EXPECT_NE(DDL_TestWorld().warnings.find("DDL: Conversion failed\n"), std::string::npos);
}

TEST_F(DDLConvertTest, HeaderChecksOnOpen) {
  DDLContext fresh{};
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), size, v2, &fresh, nullptr, nullptr));
  // Both pointers lead into the buffer itself, so writing through them changes the stored header
  // that the next open reads.
  uint8_t* code = DDL_GetHeaderSection(DDL_SECTION_CODEVERSION, &fresh);
  uint8_t* checksum = DDL_GetHeaderSection(DDL_SECTION_DDLCHECKSUM, &fresh);
  ASSERT_TRUE(code && checksum);

  code[0] = 6;
  DDLContext context{};
  EXPECT_FALSE(DDL_BufferOpenExisting(buffer.data(), size, v2, &context, nullptr, nullptr));
  EXPECT_EQ(DDL_TestWorld().errors,
            "DDL: Could not create buffer - code version is 6 when 5 was expected [mp/conv.ddl]\n");
  // The code version must be valid again, otherwise the next open would stop there and not reach
  // the checksum.
  code[0] = 5;

  // The bytes 1, 0, 0, 0 are read as the number 1, lowest byte first. Unlike a wrong code version,
  // a wrong checksum only warns: the open succeeds and puts 222 back into the header.
  checksum[0] = 1;
  checksum[1] = checksum[2] = checksum[3] = 0;
  ASSERT_TRUE(DDL_BufferOpenExisting(buffer.data(), size, v2, &context, nullptr, nullptr));
  EXPECT_EQ(DDL_TestWorld().warnings,
            "DDL: file checksum mismatch - DDL FILE MODIFIED WITHOUT CHANGING THE VERSION NUMBER. "
            "Checksum was 1 when 222 was expected [mp/conv.ddl]\n");
  EXPECT_EQ(checksum[0], 222);
}

TEST_F(DDLConvertTest, BindingRefusesMissingAndShortBuffers) {
  DDLContext context{};
  // Each case spoils one argument and leaves the others usable, so the message belongs to that
  // argument. Creating and opening share the text for a missing buffer but word a short one
  // differently.
  struct Case {
    bool create;
    uint8_t* buffer;
    int size;
    DDLContext* context;
    std::string message;
  } cases[] = {
      {true, nullptr, size, &context,
       "DDL: Buffer creation failed - invalid byte buffer [mp/conv.ddl]\n"},
      {true, buffer.data(), size, nullptr,
       "DDL: Buffer creation failed - invalid byte buffer [mp/conv.ddl]\n"},
      {true, buffer.data(), v2->byteSize - 1, &context,
       "DDL: Buffer creation failed - ddl def needs " + std::to_string(v2->byteSize) +
           " bytes but buffer is " + std::to_string(v2->byteSize - 1) + " bytes [mp/conv.ddl]\n"},
      {false, nullptr, size, &context,
       "DDL: Buffer creation failed - invalid byte buffer [mp/conv.ddl]\n"},
      {false, buffer.data(), 1, &context,
       "DDL: Buffer creation failed - buffers should be " + std::to_string(v2->byteSize) +
           " bytes but was 1 [mp/conv.ddl]\n"},
  };
  for (const Case& c : cases) {
    DDL_TestWorld().errors.clear();
    bool bound = c.create ? DDL_CreateBuffer(c.buffer, c.size, v2, c.context, nullptr, nullptr)
                          : DDL_OpenBuffer(c.buffer, c.size, v2, c.context, nullptr, nullptr);
    EXPECT_FALSE(bound);
    EXPECT_EQ(DDL_TestWorld().errors, c.message);
  }
}

// Round trip: a buffer written through one context reads back the same through a reopened one.
TEST_F(DDLConvertTest, SameVersionReopensUnchanged) {
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), size, v2, &context, nullptr, nullptr));
  // 0xBEEF needs all 16 bits that version 2 gives this member and would not fit the four of
  // version 1.
  Set(&context, "widen", 0xBEEF);
  Set(&context, "stats.1.z", 200);
  Set(&context, "byColor.yellow", 17);
  std::vector<uint8_t> written = buffer;
  DDLContext reopened{};
  ASSERT_TRUE(DDL_BufferOpenExisting(buffer.data(), size, v2, &reopened, nullptr, nullptr));
  // Opening data of the current version must not touch a single byte, header included.
  EXPECT_EQ(buffer, written);
  DDLState widen = At(&reopened, "widen");
  DDLState z = At(&reopened, "stats.1.z");
  DDLState yellow = At(&reopened, "byColor.yellow");
  EXPECT_EQ(DDL_GetUInt(&widen, &reopened), 0xBEEFu);
  EXPECT_EQ(DDL_GetUInt(&z, &reopened), 200u);
  EXPECT_EQ(DDL_GetUInt(&yellow, &reopened), 17u);
}

}  // namespace
