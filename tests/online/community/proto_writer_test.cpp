// The schema-driven message writer: fields found by name in a small schema, their exact wire
// bytes, wrong types and unknown names skipped, and messages cut at a whole field when full.

#include "online/community/proto_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/com_helpers.h"
#include "online/services/foundation/qv_test_support.h"

namespace {

// One message "event" of these fields, its hash index sorted as the asset's is.
const ProtoField kFields[] = {
    {"flag", PROTO_TYPE_BOOL, 1, 0, 0, nullptr, nullptr},
    {"text", PROTO_TYPE_STRING, 2, 0, 0, nullptr, nullptr},
    {"delta", PROTO_TYPE_SINT64, 3, 0, 0, nullptr, nullptr},
    {"big", PROTO_TYPE_UINT64, 4, 0, 0, nullptr, nullptr},
    {"ratio", PROTO_TYPE_FLOAT, 5, 0, 0, nullptr, nullptr},
    {"blob", PROTO_TYPE_BYTES, 6, 0, 0, nullptr, nullptr},
    {"inner", PROTO_TYPE_MESSAGE, 200, 0, 0, nullptr, nullptr},
    {"zero", PROTO_TYPE_BOOL, 0, 0, 0, nullptr, nullptr},  // a field number the wire has not
};
// The count is also the first index past the fields, which the "stray" entry uses.
constexpr int kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

// The message and the asset hold raw pointers into this object's own vectors and members. A copy
// would still point into the first object, so a Schema has to stay where it was built.
struct Schema {
  std::vector<DDLHashEntry> fieldIndex, messageIndex;
  ProtoMessage message = {};
  ProtoAsset asset = {};
  Schema() {
    for (int i = 0; i < kFieldCount; i++) fieldIndex.push_back({Com_HashString(kFields[i].name, 0), i});
    // An entry whose index lies past the fields, as a damaged asset could hold.
    fieldIndex.push_back({Com_HashString("stray", 0), kFieldCount});
    std::sort(fieldIndex.begin(), fieldIndex.end(), [](auto& a, auto& b) { return a.hash < b.hash; });
    // The pointer into the vector is taken after the last push_back and the sort, since a growing
    // vector may move its entries and leave the pointer dangling.
    message = {"event", kFields, kFieldCount, {fieldIndex.data(), static_cast<int32_t>(fieldIndex.size()), 0}};
    // "ghost" has a hash entry with index 5 while the asset counts one message, so the name is
    // found but its index must be refused.
    messageIndex = {{Com_HashString("event", 0), 0}, {Com_HashString("ghost", 0), 5}};
    std::sort(messageIndex.begin(), messageIndex.end(), [](auto& a, auto& b) { return a.hash < b.hash; });
    asset = {"test.proto", "abc123", &message, 1, {messageIndex.data(), 2, 0}, nullptr, 0, {}};
  }
};

std::string Hex(const uint8_t* bytes, int size) {
  std::string out;
  // Four characters hold a space, two digits and the terminator.
  char two[4];
  for (int i = 0; i < size; i++) {
    snprintf(two, sizeof(two), i ? " %02x" : "%02x", bytes[i]);
    out += two;
  }
  return out;
}

class ProtoWriterTest : public q7test::QvMemoryTest {
 protected:
  // The writer gives up its buffer before the base fixture's TearDown. Left to the destructors,
  // the release would come after it, because gtest destroys the fixture only once TearDown has
  // returned.
  void TearDown() override {
    writer_.encoder.attach(qvReference<qvByteBuffer>(), 0);
    writer_.buffer.reset();
    q7test::QvMemoryTest::TearDown();
  }
  Schema schema_;
  // Zeroed for each test, so a byte that the writer must not touch can be checked afterwards.
  uint8_t memory_[64] = {};
  ProtoWriter writer_ = {};
  // A smaller capacity lets a test fill the message while the memory behind it stays readable.
  // Each call starts a new message at the front of the same memory.
  void Start(uint32_t capacity = sizeof(memory_)) { ProtoWriter_Init(&writer_, &schema_.message, memory_, capacity); }
  // The text covers only the bytes the writer counts as written, so leftovers of an earlier
  // message don't appear.
  std::string Written() { return Hex(memory_, ProtoWriter_GetSize(&writer_)); }
};

TEST_F(ProtoWriterTest, MessagesAndFieldsByName) {
  EXPECT_EQ(Proto_FindMessage(&schema_.asset, "event"), &schema_.message);
  EXPECT_EQ(Proto_FindMessage(&schema_.asset, "nothing"), nullptr);
  EXPECT_EQ(Proto_FindMessage(&schema_.asset, "ghost"), nullptr) << "an index past the messages";
  EXPECT_EQ(Proto_FindMessage(nullptr, "event"), nullptr);
  int index = -1;
  ASSERT_TRUE(Proto_FindField(&schema_.message, "delta", &index));
  // The index is the position in the field array, not the field number: "delta" is third, hence 2,
  // although its number is 3.
  EXPECT_EQ(index, 2);
  // The hash of "stray" is in the index, but it leads to position 8 of 8 fields and is refused.
  EXPECT_FALSE(Proto_FindField(&schema_.message, "stray", &index));
  EXPECT_FALSE(Proto_FindField(&schema_.message, "", &index));
  EXPECT_EQ(Proto_FindAsset(nullptr), nullptr);
}

TEST_F(ProtoWriterTest, EachTypeEncodesItsKeyAndPayload) {
  // The key is the field number shifted left by 3 plus the wire type: 2 and type 2 give 12, 5 and
  // type 5 give 2d. Number 200 gives 1602, which needs two bytes, c2 0c. Signed values are zigzag
  // coded, so -1 becomes 1, 1 becomes 2 and the minimum becomes the largest unsigned value, ten
  // bytes long.
  const struct {
    const char* what;
    bool (*write)(ProtoWriter*);
    const char* bytes;
  } cases[] = {
      {"bool true", [](ProtoWriter* w) { return ProtoWriter_WriteBool(w, "flag", true); }, "08 01"},
      {"bool false", [](ProtoWriter* w) { return ProtoWriter_WriteBool(w, "flag", false); }, "08 00"},
      {"text", [](ProtoWriter* w) { return ProtoWriter_WriteString(w, "text", "abc"); }, "12 03 61 62 63"},
      {"text cut at zero", [](ProtoWriter* w) { return ProtoWriter_WriteString(w, "text", "ab\0cd"); }, "12 02 61 62"},
      {"empty text", [](ProtoWriter* w) { return ProtoWriter_WriteString(w, "text", ""); }, "12 00"},
      {"sint -1", [](ProtoWriter* w) { return ProtoWriter_WriteInt(w, "delta", -1); }, "18 01"},
      {"sint 1", [](ProtoWriter* w) { return ProtoWriter_WriteInt(w, "delta", 1); }, "18 02"},
      {"sint min", [](ProtoWriter* w) { return ProtoWriter_WriteInt(w, "delta", INT64_MIN); },
       "18 ff ff ff ff ff ff ff ff ff 01"},
      {"uint 0", [](ProtoWriter* w) { return ProtoWriter_WriteUInt64(w, "big", 0); }, "20 00"},
      {"uint 300", [](ProtoWriter* w) { return ProtoWriter_WriteUInt64(w, "big", 300); }, "20 ac 02"},
      {"uint max", [](ProtoWriter* w) { return ProtoWriter_WriteUInt64(w, "big", UINT64_MAX); },
       "20 ff ff ff ff ff ff ff ff ff 01"},
      {"float", [](ProtoWriter* w) { return ProtoWriter_WriteFloat(w, "ratio", 1.0f); }, "2d 00 00 80 3f"},
      {"bytes", [](ProtoWriter* w) { return ProtoWriter_WriteBytes(w, "blob", "\x00\xff", 2); }, "32 02 00 ff"},
      {"message, two-byte key", [](ProtoWriter* w) { return ProtoWriter_WriteMessage(w, "inner", "\x08\x01", 2); },
       "c2 0c 02 08 01"},
      {"raw", [](ProtoWriter* w) { return ProtoWriter_WriteRaw(w, "\x08\x01", 2); }, "08 01"},
      // Names made at run time find the fields that literals find.
      {"name in a string", [](ProtoWriter* w) { return ProtoWriter_WriteInt(w, std::string("delta").c_str(), 1); },
       "18 02"},
      {"name in an array",
       [](ProtoWriter* w) {
         // The name lives on the stack and differs in address from any literal, so the lookup has
         // to work from its characters.
         char name[8];
         snprintf(name, sizeof(name), "%s", "big");
         return ProtoWriter_WriteUInt64(w, name, 300);
       },
       "20 ac 02"},
  };
  for (const auto& c : cases) {
    // Every case begins with an empty message, so the bytes compared are its own alone.
    Start();
    EXPECT_TRUE(c.write(&writer_)) << c.what;
    EXPECT_EQ(Written(), c.bytes) << c.what;
  }
}

TEST_F(ProtoWriterTest, UnknownNamesAndOtherTypesWriteNothing) {
  // The type must match the schema exactly, even where the wire form would be the same: text and
  // bytes are both length-prefixed, yet text into "blob" is refused.
  const struct {
    const char* what;
    bool (*write)(ProtoWriter*);
  } cases[] = {
      {"unknown name", [](ProtoWriter* w) { return ProtoWriter_WriteBool(w, "nope", true); }},
      {"int into a bool", [](ProtoWriter* w) { return ProtoWriter_WriteInt(w, "flag", 1); }},
      {"text into bytes", [](ProtoWriter* w) { return ProtoWriter_WriteString(w, "blob", "x"); }},
      {"bytes into a message", [](ProtoWriter* w) { return ProtoWriter_WriteBytes(w, "inner", "x", 1); }},
      {"field number 0", [](ProtoWriter* w) { return ProtoWriter_WriteBool(w, "zero", true); }},
      {"index past the fields", [](ProtoWriter* w) { return ProtoWriter_WriteBool(w, "stray", true); }},
      {"no bytes", [](ProtoWriter* w) { return ProtoWriter_WriteBytes(w, "blob", nullptr, 4); }},
  };
  for (const auto& c : cases) {
    Start();
    EXPECT_FALSE(c.write(&writer_)) << c.what;
    // A size of zero shows that a refused write leaves no key behind without its payload.
    EXPECT_EQ(ProtoWriter_GetSize(&writer_), 0) << c.what;
  }
}

TEST_F(ProtoWriterTest, AFullMessageEndsAtAWholeField) {
  // Six bytes in total: the flag takes 2, the text would need 5 of the 4 left and is refused, and
  // 300 takes 3. One byte remains, so two raw bytes are refused and a single one fills the
  // message.
  Start(6);
  EXPECT_TRUE(ProtoWriter_WriteBool(&writer_, "flag", true));
  EXPECT_FALSE(ProtoWriter_WriteString(&writer_, "text", "abc")) << "5 bytes into 4 left";
  // A refused field doesn't close the message; a later, smaller one is still accepted.
  EXPECT_TRUE(ProtoWriter_WriteUInt64(&writer_, "big", 300));
  EXPECT_FALSE(ProtoWriter_WriteRaw(&writer_, "\x08\x01", 2));
  EXPECT_TRUE(ProtoWriter_WriteRaw(&writer_, "\x08", 1));
  EXPECT_EQ(Written(), "08 01 20 ac 02 08");
  // Index 6 is the first byte past the capacity, still inside the 64-byte array and zero from the
  // start.
  EXPECT_EQ(memory_[6], 0) << "nothing past the capacity";
  // A new message starts over in the buffer.
  Start();
  // Zigzag turns -2 into 3. The expected text holds just this field, so the six bytes from before
  // no longer count.
  EXPECT_TRUE(ProtoWriter_WriteInt(&writer_, "delta", -2));
  EXPECT_EQ(Written(), "18 03");
  // No memory: nothing fits.
  ProtoWriter_Init(&writer_, &schema_.message, nullptr, 16);
  EXPECT_FALSE(ProtoWriter_WriteBool(&writer_, "flag", true));
  EXPECT_EQ(ProtoWriter_GetSize(&writer_), 0);
}

}  // namespace
