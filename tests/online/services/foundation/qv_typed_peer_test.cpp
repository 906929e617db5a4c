// What the client writes typed, the test services' serialisation (tools/testpeers/qvtyped.py)
// reads value by value and writes again; the client reads the services' bytes back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "qv_test_support.h"

namespace {

using q7test::QvBytes;
using q7test::QvHex;
using q7test::QvRunTestPeer;

class QvTypedPeerTest : public q7test::QvMemoryTest {};

// One row of the test. The service may print several lines for one write, since an account id is
// two values. The readers return true only if both the read and the comparison succeed.
struct Exchange {
  std::function<bool(qvByteBuffer&)> write;
  std::vector<std::string> seen;  // the service's reading of it
  std::function<bool(qvByteBuffer&)> readBack;
};

TEST_F(QvTypedPeerTest, EveryValueKindCrossesBothWays) {
  // The blob starts with a zero byte, which would end it at once if it were handled as text.
  const uint8_t blob[] = {0x00, 0x01, 0xFE};
  const uint32_t numbers[] = {7, 8, 9};
  // The values are picked to show mistakes: the UInt64 has eight different bytes, so a swapped
  // order is seen, and -1.25 is exact in binary, so it can be compared with ==. The largest UInt32
  // is a special case: it is written as a number but comes back as the NaN type.
  const Exchange exchanges[] = {
      {[](qvByteBuffer& b) { return b.writeBool(true); }, {"Bool true"},
       [](qvByteBuffer& b) { bool v = false; return b.readBool(v) && v; }},
      {[](qvByteBuffer& b) { return b.writeChar8(-5); }, {"Char8 -5"},
       [](qvByteBuffer& b) { int8_t v = 0; return b.readChar8(v) && v == -5; }},
      {[](qvByteBuffer& b) { return b.writeUChar8(250); }, {"UChar8 250"},
       [](qvByteBuffer& b) { uint8_t v = 0; return b.readUChar8(v) && v == 250; }},
      {[](qvByteBuffer& b) { return b.writeInt16(-300); }, {"Int16 -300"},
       [](qvByteBuffer& b) { int16_t v = 0; return b.readInt16(v) && v == -300; }},
      {[](qvByteBuffer& b) { return b.writeUInt16(65000); }, {"UInt16 65000"},
       [](qvByteBuffer& b) { uint16_t v = 0; return b.readUInt16(v) && v == 65000; }},
      {[](qvByteBuffer& b) { return b.writeInt32(-123456); }, {"Int32 -123456"},
       [](qvByteBuffer& b) { int32_t v = 0; return b.readInt32(v) && v == -123456; }},
      {[](qvByteBuffer& b) { return b.writeUInt32(5); }, {"UInt32 5"},
       [](qvByteBuffer& b) { uint32_t v = 0; return b.readUInt32(v) && v == 5; }},
      {[](qvByteBuffer& b) { return b.writeInt64(-1); }, {"Int64 -1"},
       [](qvByteBuffer& b) { int64_t v = 0; return b.readInt64(v) && v == -1; }},
      {[](qvByteBuffer& b) { return b.writeUInt64(0x1122334455667788ull); }, {"UInt64 1234605616436508552"},
       [](qvByteBuffer& b) { uint64_t v = 0; return b.readUInt64(v) && v == 0x1122334455667788ull; }},
      {[](qvByteBuffer& b) { return b.writeFloat32(-1.25f); }, {"Float32 -1.25"},
       [](qvByteBuffer& b) { float v = 0; return b.readFloat32(v) && v == -1.25f; }},
      {[](qvByteBuffer& b) { return b.writeString("lobby", 16); }, {"String lobby"},
       [](qvByteBuffer& b) { char v[16] = {}; return b.readString(v, sizeof(v)) && strcmp(v, "lobby") == 0; }},
      {[](qvByteBuffer& b) { return b.writeString("", 16); }, {"String "},
       [](qvByteBuffer& b) { char v[4] = "x"; return b.readString(v, sizeof(v)) && v[0] == 0; }},
      {[&](qvByteBuffer& b) { return b.writeBlob(blob, 3); }, {"Blob 0001fe"},
       [](qvByteBuffer& b) {
         // The bytes go through QvHex so that the zero byte is compared like the others.
         uint8_t v[3] = {};
         uint32_t size = 3;
         return b.readBlob(v, size) && size == 3 && QvHex(v, 3) == "0001fe";
       }},
      {[](qvByteBuffer& b) { return b.writeUInt32(0xFFFFFFFFu); }, {"NaN"},
       [](qvByteBuffer& b) { return b.readDataType(QV_TYPE_NAN); }},
      {[](qvByteBuffer& b) { return b.writeNoType(); }, {"NoType"},
       [](qvByteBuffer& b) { return b.readDataType(QV_TYPE_NOTYPE); }},
      {[&](qvByteBuffer& b) {
         // Once the start or an element fails, no further element is written, but the array is
         // still ended before the result is returned.
         bool ok = b.writeArrayStart(QV_TYPE_UINT32, 3, 4);
         for (uint32_t n : numbers) ok = ok && b.writeUInt32(n);
         b.writeArrayEnd();
         return ok;
       },
       {"Array UInt32 7 8 9"},
       [](qvByteBuffer& b) {
         uint32_t count = 0;
         uint32_t v[3] = {};
         // The count is checked before the elements are read, because v has room for just three.
         const bool ok = b.readArrayStart(QV_TYPE_UINT32, count) && count == 3 && b.readUInt32(v[0]) &&
                         b.readUInt32(v[1]) && b.readUInt32(v[2]);
         b.readArrayEnd();
         return ok && v[0] == 7 && v[1] == 8 && v[2] == 9;
       }},
      {[](qvByteBuffer& b) { return qvAccountId(5, "steam").serialize(b); }, {"UInt64 5", "String steam"},
       [](qvByteBuffer& b) {
         // The id crosses as a UInt64 followed by a String, so this one reader takes up two of the
         // service's lines.
         qvAccountId id;
         return id.deserialize(b) && id == qvAccountId(5, "steam");
       }},
  };
  qvByteBuffer written(512, true);
  std::vector<std::string> expected;
  // Everything goes into one buffer without gaps, so a failed write would shift all that follows.
  // The test stops at the first one.
  for (const Exchange& e : exchanges) {
    ASSERT_TRUE(e.write(written));
    expected.insert(expected.end(), e.seen.begin(), e.seen.end());
  }
  const std::string hex = QvHex(written);
  // The service gets the buffer as one line of hex. It prints a line for each value it read and
  // then a last line, "= " and the hex of its own writing.
  const std::vector<std::string> answer = QvRunTestPeer("qvtyped.py", "", hex + "\n");
  // The one extra line is that last one. This check has to come first: if the service printed
  // nothing, the indexing and back() below would read from an empty vector.
  ASSERT_EQ(answer.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(answer[i], expected[i]) << i;
  // The services write the same values as the same bytes.
  ASSERT_EQ(answer.back(), "= " + hex);

  // Skips the two characters "= " in front of the hex.
  const std::vector<uint8_t> theirs = QvBytes(answer.back().substr(2));
  qvByteBuffer received(theirs.data(), static_cast<uint32_t>(theirs.size()), true);
  // Each reader carries on where the one before it stopped, so they must run in the order of the
  // writes.
  for (size_t i = 0; i < sizeof(exchanges) / sizeof(exchanges[0]); i++) EXPECT_TRUE(exchanges[i].readBack(received)) << i;
  // The read position must be exactly at the end: the readers together used every byte the service
  // wrote.
  EXPECT_EQ(received.getReadPointer(), received.getData() + theirs.size());
}

}  // namespace
