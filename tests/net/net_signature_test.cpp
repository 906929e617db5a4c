/*
 * Checks that the platform signature repeats within a run, that the migration buffer goes through
 * free, allocate, refill and free again, and that the fill check finds a single wrong byte.
 */
#include "net/net_signature.h"

#include <gtest/gtest.h>

namespace {

TEST(NetPlatformSignature, StaysTheSame) {
  EXPECT_EQ(NET_GetPlatformSignature(), NET_GetPlatformSignature());
}

TEST(NetMigrationBuffer, HandedOutFilledAndTakenBack) {
  // Freed first, so the checks start from the empty state whatever ran before.
  NET_FreeMigrationBuffer();
  EXPECT_EQ(NET_GetMigrationBuffer(), nullptr);
  EXPECT_EQ(NET_GetMigrationBufferSize(), 0u);

  NET_AllocMigrationBuffer();
  uint8_t* buffer = NET_GetMigrationBuffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(NET_GetMigrationBufferSize(), 0x1A7000u);
  EXPECT_TRUE(Com_IsMemFilled(buffer, 0x1A7000, 0xAA));

  // A used buffer is filled again by the next allocation.
  buffer[0x1A6FFF] = 1;
  // Index 0x1A6FFF is the last of the 0x1A7000 bytes, so a check that stopped one byte short would
  // still report it filled.
  EXPECT_FALSE(Com_IsMemFilled(buffer, 0x1A7000, 0xAA));
  NET_AllocMigrationBuffer();
  EXPECT_TRUE(Com_IsMemFilled(buffer, 0x1A7000, 0xAA));

  NET_FreeMigrationBuffer();
  EXPECT_EQ(NET_GetMigrationBuffer(), nullptr);
  EXPECT_EQ(NET_GetMigrationBufferSize(), 0u);
}

TEST(NetMemFilled, Cases) {
  // Starting at bytes + 1 skips the 7 and leaves three equal bytes.
  const uint8_t bytes[] = {7, 9, 9, 9};
  struct Case {
    const char* name;
    const uint8_t* data;
    int length;
    uint8_t byte;
    bool filled;
  };
  const Case cases[] = {
      {"length 1 compares only the first byte", bytes, 1, 7, true},
      {"first byte differs", bytes, 1, 9, false},
      {"a later byte differs", bytes, 4, 7, false},
      {"all equal", bytes + 1, 3, 9, true},
      {"all equal to each other but not to the byte", bytes + 1, 3, 8, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Com_IsMemFilled(c.data, c.length, c.byte), c.filled) << c.name;
}

}  // namespace
