/*
 * Checks how lobby error codes become names in a caller's buffer: known codes, gaps between them
 * and values past the end, then buffers too small, of size zero or null.
 */
#include "online/platform/zq_lobby_error_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The buffer is filled with 'x' first, so a name written without its terminator would compare
// unequal instead of passing on leftover zeros.
std::string NameOf(uint32_t code) {
  char buffer[96];
  memset(buffer, 'x', sizeof(buffer));
  zqLobbyErrorCode_GetName(code, buffer, sizeof(buffer));
  return buffer;
}

TEST(ZqLobbyErrorCodeTest, NamesByCode) {
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0, "QV_NO_ERROR"},
      {1, "QV_TOO_MANY_TASKS"},
      {5, "QV_START_TASK_FAILED"},
      {117, "QV_LOBBY_METHOD_DISABLED"},
      {700, "QV_AUTH_NO_ERROR"},  // the authentication service's success
      {714, "QV_AUTH_ACCOUNT_LOCKED"},
      {799, "QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR_RATE_LIMITED"},
      {3612, "QV_TWITTER_ACCOUNT_ALREADY_REGISTERED"},  // inside the Facebook block
      {14199, "QV_SI_ERROR"},
      {19107, "QV_MAX_ERROR_CODE"},
      // Gaps, and past the end marker.
      {6, "Unknown qvLobbyErrorCode"},
      {402, "Unknown qvLobbyErrorCode"},
      {706, "Unknown qvLobbyErrorCode"},
      {19108, "Unknown qvLobbyErrorCode"},
      {0xFFFFFFFFu, "Unknown qvLobbyErrorCode"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(c.code), c.name) << c.code;
}

TEST(ZqLobbyErrorCodeTest, BufferBounds) {
  char buffer[16];
  memset(buffer, 'x', sizeof(buffer));
  // The size includes the terminator: 8 leaves room for seven characters, so "QV_NO_ERROR" is cut
  // to "QV_NO_E" and the byte at index 8 must stay untouched.
  zqLobbyErrorCode_GetName(0, buffer, 8);
  EXPECT_STREQ(buffer, "QV_NO_E");
  EXPECT_EQ(buffer[8], 'x') << "written past the size";

  memset(buffer, 'x', sizeof(buffer));
  // Room for the terminator alone gives an empty string.
  zqLobbyErrorCode_GetName(0, buffer, 1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');

  memset(buffer, 'x', sizeof(buffer));
  zqLobbyErrorCode_GetName(0, buffer, 0);
  EXPECT_EQ(buffer[0], 'x') << "a size of 0 writes nothing";
  zqLobbyErrorCode_GetName(0, nullptr, 16);  // must not crash
}

}  // namespace
