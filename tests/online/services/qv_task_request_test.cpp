// Service requests as the lobby receives them, and the buffer's room for framing in place.

#include "online/services/qv_task_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_remote_task.h"
#include "online/services/foundation/qv_test_support.h"

namespace {

using q7test::QvHex;

class QvTaskRequestTest : public q7test::QvMemoryTest {};

// The request as sent: its data and the end marker the sender adds.
std::string Wire(qvTaskRequest& request) {
  qvReference<qvTaskByteBuffer> buffer = request.getBuffer();
  buffer->writeNoType();
  return QvHex(*buffer);
}

TEST_F(QvTaskRequestTest, RequestsCarryTheHeaderThenTypedParametersInCallOrder) {
  struct Case {
    const char* name;
    void (*fill)(qvTaskRequest&);
    const char* wire;
  };
  const Case cases[] = {
      {"no parameters", [](qvTaskRequest&) {}, "43030600"},
      {"scalars", [](qvTaskRequest& r) { r.addUInt32(0x11223344); r.addBool(true); r.addUInt64(5); },
       "430306" "0844332211" "0101" "0a0500000000000000" "00"},
      {"string cut to its maximum", [](qvTaskRequest& r) { r.addString("abcdef", 4); }, "430306" "1061626300" "00"},
      {"context name", [](qvTaskRequest& r) { r.addContextName("ctx"); }, "430306" "1063747800" "00"},
      {"blob and empty blob", [](qvTaskRequest& r) { r.addBlob("\x01\x02", 2); r.addBlob(nullptr, 0); },
       "430306" "13" "0802000000" "0102" "13" "0800000000" "00"},
      {"array of two untagged UInt32",
       [](qvTaskRequest& r) { r.beginArray(QV_TYPE_UINT32, 2, 4); r.addUInt32(1); r.addUInt32(2); r.endArray(); r.addUChar8(9); },
       "430306" "6c" "0808000000" "02000000" "01000000" "02000000" "0309" "00"},
  };
  for (const Case& c : cases) {
    qvTaskRequest request(67, 6, 1024, 0x3FFFF);
    c.fill(request);
    EXPECT_TRUE(request.isSendable()) << c.name;
    EXPECT_EQ(Wire(request), c.wire) << c.name;
  }
}

TEST_F(QvTaskRequestTest, FaultyBuildsSpoilTheRequestAndLaterAppendsWriteNothing) {
  struct Case {
    const char* name;
    void (*fill)(qvTaskRequest&);
  };
  qvTaskResult* results[2] = {};
  static qvTaskResult** s_results = results;
  const Case cases[] = {
      {"array of 3 with 2 scalars", [](qvTaskRequest& r) { r.beginArray(QV_TYPE_UINT32, 3, 4); r.addUInt32(1); r.addUInt32(2); r.endArray(); }},
      {"string inside an array", [](qvTaskRequest& r) { r.beginArray(QV_TYPE_UINT32, 1, 4); r.addString("a", 8); }},
      {"nested array", [](qvTaskRequest& r) { r.beginArray(QV_TYPE_UINT32, 1, 4); r.beginArray(QV_TYPE_UINT32, 1, 4); }},
      {"null string", [](qvTaskRequest& r) { r.addString(nullptr, 8); }},
      {"null blob with a length", [](qvTaskRequest& r) { r.addBlob(nullptr, 3); }},
      {"results bound twice", [](qvTaskRequest& r) { r.bindResultPointers(s_results, 2); r.bindResultPointers(s_results, 2); }},
  };
  for (const Case& c : cases) {
    qvTaskRequest request(67, 6, 1024, 0x3FFFF);
    c.fill(request);
    EXPECT_FALSE(request.isSendable()) << c.name;
    const uint32_t size = request.getBuffer()->getDataSize();
    request.addUInt32(7);
    EXPECT_EQ(request.getBuffer()->getDataSize(), size) << c.name;
  }
  // An array still open at the send is refused too.
  qvTaskRequest open(67, 6, 1024, 0x3FFFF);
  open.beginArray(QV_TYPE_UINT32, 1, 4);
  open.addUInt32(1);
  EXPECT_FALSE(open.isSendable());
}

TEST_F(QvTaskRequestTest, TheMaximumBoundsTheRequestWithItsSlackAndGrowthKeepsTheHeaderRoom) {
  // A maximum of 50 is raised to 76: the three header bytes, a tagged UInt32 and the 73 kept
  // free do not fit.
  qvTaskRequest small(67, 6, 1024, 50);
  EXPECT_EQ(small.getBuffer()->getCapacity(), 76u);
  EXPECT_FALSE(small.addUInt32(1));
  EXPECT_FALSE(small.isSendable());

  // Growth in steps of the initial size, the whole block moved: header room before the data
  // and tail room after it stay, the written bytes with them.
  qvTaskRequest request(10, 2, 100, 400);
  qvReference<qvTaskByteBuffer> before = request.getBuffer();
  memset(before->getFrameStart(), 0xEE, QV_TASK_HEADER_ROOM);
  char text[120];
  memset(text, 'x', sizeof(text) - 1);
  text[sizeof(text) - 1] = 0;
  ASSERT_TRUE(request.addString(text, sizeof(text)));
  qvReference<qvTaskByteBuffer> grown = request.getBuffer();
  EXPECT_EQ(grown->getCapacity(), 200u);  // a shortfall of 97 grows by the step of 100
  EXPECT_EQ(grown->getDataStart() - grown->getFrameStart(), static_cast<long>(QV_TASK_HEADER_ROOM));
  EXPECT_EQ(grown->getTailRoom(), QV_TASK_TAIL_ROOM);
  EXPECT_EQ(grown->getFrameStart()[0], 0xEE);
  EXPECT_EQ(QvHex(grown->getData(), 5), "0a03021078");
  // What no growth within the maximum can hold spoils the request.
  EXPECT_FALSE(request.addBlob(text, 300));
  EXPECT_FALSE(request.isSendable());
}

TEST_F(QvTaskRequestTest, AccountIdsAndSerializablesWriteTheirOwnTypedFields) {
  struct Pair : qvSerializable {
    bool serialize(qvByteBuffer& b) override { return b.writeUInt32(1) && b.writeString("abc", 8); }
  };
  Pair pair;
  // A typed UInt32 (5 bytes) and the typed "abc" with its zero (5 bytes).
  EXPECT_EQ(pair.getSerializedSize(), 10u);
  qvTaskRequest request(3, 1, 1024, 0x3FFFF);
  request.addSerializable(pair);
  request.addAccountId(qvAccountId(0x10));
  ASSERT_TRUE(request.isSendable());
  const std::string wire = Wire(request);
  EXPECT_EQ(wire.substr(0, 26), "030301" "0801000000" "1061626300");
  EXPECT_EQ(wire.substr(26, 18), "0a1000000000000000");
}

TEST_F(QvTaskRequestTest, AWindowMustLieInsideTheBlock) {
  qvTaskByteBuffer buffer(16, true);
  uint8_t* block = buffer.getBlock();
  const uint32_t size = buffer.getBlockSize();
  EXPECT_EQ(size, 16u + QV_TASK_HEADER_ROOM + QV_TASK_TAIL_ROOM);
  EXPECT_FALSE(buffer.setWindow(block, 4));
  EXPECT_FALSE(buffer.setWindow(block + 1, size));
  ASSERT_TRUE(buffer.setWindow(block + 10, size - 10));
  EXPECT_EQ(buffer.getCapacity(), size - 10);
  EXPECT_EQ(buffer.getData(), block + 10);
  qvTaskByteBuffer empty(0, true);
  EXPECT_EQ(empty.getFrameStart(), nullptr);
}

}  // namespace
