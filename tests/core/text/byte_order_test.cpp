/*
 * Fills g_byteOrder with Swap_Init and checks its entries on a little-endian host, where the big
 * ones reverse the bytes.
 */
#include "core/text/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ByteOrder, LittleEndianHostTable) {
  Swap_Init();
  EXPECT_EQ(g_byteOrder.bigShort(0x1234), 0x3412);
  EXPECT_EQ(g_byteOrder.bigShort(static_cast<int16_t>(0x80FF)), static_cast<int16_t>(0xFF80));
  EXPECT_EQ(g_byteOrder.bigUShort(0xABCD), 0xCDAB);
  EXPECT_EQ(g_byteOrder.bigLong(0x11223344), 0x44332211);
  EXPECT_EQ(g_byteOrder.littleLong64(0x0102030405060708LL), 0x0102030405060708LL);
  EXPECT_EQ(g_byteOrder.bigLong64(0x0102030405060708LL), 0x0807060504030201LL);
  // The float entries reinterpret the bits and convert no value: 0x3F800000 is the pattern of
  // 1.0f.
  EXPECT_EQ(g_byteOrder.floatFromBits(0x3F800000u), 1.0f);
  EXPECT_EQ(g_byteOrder.floatToBits(-2.0f), 0xC0000000u);
}

}  // namespace
