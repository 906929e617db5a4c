#include "core/config/dvar_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/text/info_string.h"
#include "config_test_fixture.h"

namespace {

class DvarInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
    Dvar_Init();
  }
  void TearDown() override {
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
  }
};

TEST_F(DvarInfoTest, PairsOfTheMaskedVariables) {
  Dvar_RegisterInt(0x11111111, "", 7, 0, 10, DVAR_SERVERINFO);
  Dvar_RegisterString(0x22222222, "", "two words", DVAR_SERVERINFO | DVAR_ARCHIVE);
  Dvar_RegisterInt(0x33333333, "", 3, 0, 10, DVAR_ARCHIVE);
  Dvar_RegisterBool(0x44444444, "", true, DVAR_SERVERINFO_BIG);

  const char* info = Dvar_InfoString(0, DVAR_SERVERINFO);
  EXPECT_STREQ(Info_ValueForKey(info, 0x11111111), "7");
  EXPECT_STREQ(Info_ValueForKey(info, 0x22222222), "two words");
  EXPECT_STREQ(Info_ValueForKey(info, 0x33333333), "");
  EXPECT_STREQ(Info_ValueForKey(info, 0x44444444), "");
  EXPECT_EQ(std::string(info).find("0x11111111"), 1u);
  // No user keys without the user-information bit.
  EXPECT_STREQ(Info_ValueForKey(info, 0xEF268943), "");

  const char* big = Dvar_InfoStringBig(DVAR_SERVERINFO_BIG);
  EXPECT_STREQ(Info_ValueForKey(big, 0x44444444), "1");
  EXPECT_STREQ(Info_ValueForKey(big, 0x11111111), "");
}

// The server thread and the main thread build their strings at the same time: each gets
// the pairs of its own mask, in a buffer the other does not write.
TEST_F(DvarInfoTest, TwoThreadsBuildTheirOwnStrings) {
  Dvar_RegisterInt(0x11111111, "", 1, 0, 10, DVAR_SERVERINFO);
  Dvar_RegisterInt(0x22222222, "", 2, 0, 10, DVAR_SYSTEMINFO);
  std::atomic<int> wrong{0};
  auto build = [&wrong](uint32_t mask, uint32_t key, const char* value, uint32_t other) {
    for (int i = 0; i < 3000; i++) {
      const char* info = Dvar_InfoString(0, mask);
      if (strcmp(Info_ValueForKey(info, key), value) != 0 || Info_ValueForKey(info, other)[0]) wrong++;
    }
  };
  std::thread server(build, DVAR_SERVERINFO, 0x11111111u, "1", 0x22222222u);
  build(DVAR_SYSTEMINFO, 0x22222222u, "2", 0x11111111u);
  server.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The user's own keys are written by the builder the client hands in: after the variables'
// pairs, for the local client asked for, and only for the user-information bit.
TEST_F(DvarInfoTest, UserInformationEndsWithTheHandedInBuilder) {
  static int s_calledFor;
  s_calledFor = -1;
  Dvar_SetUserInfoBuilder([](char* info, int localClient) {
    s_calledFor = localClient;
    Info_SetValueForKey(info, 0x66666666, "user");
  });
  Dvar_RegisterString(0x55555555, "", "fov", DVAR_USERINFO | DVAR_SERVERINFO);
  std::string info = Dvar_InfoString(1, DVAR_USERINFO);
  EXPECT_EQ(s_calledFor, 1);
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), 0x55555555), "fov");
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), 0x66666666), "user");
  EXPECT_LT(info.find("0x55555555"), info.find("0x66666666"));

  s_calledFor = -1;
  info = Dvar_InfoString(0, DVAR_SERVERINFO);
  EXPECT_EQ(s_calledFor, -1);
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), 0x66666666), "");
  Dvar_SetUserInfoBuilder(nullptr);
  info = Dvar_InfoString(0, DVAR_USERINFO);
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), 0x55555555), "fov");
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), 0x66666666), "");
}

}  // namespace
