// The user information the client sends: the settings that carry the user-information bit, then
// the user's own keys, which the client's start hands to the settings' info strings.
#include "client/cl_userinfo.h"

#include <gtest/gtest.h>

#include <string>

#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/config/dvar_info.h"
#include "core/platform/com_init.h"
#include "core/text/info_string.h"

namespace {

TEST(ClientUserInfoTest, TheClientsStartAddsTheUserKeys) {
  static const bool s_ready = (Dvar_Init(), Com_InitDvars(), CL_InitClient(), true);
  (void)s_ready;
  Dvar_RegisterString(0x55555555, "", "fov", DVAR_USERINFO);
  const char* info = Dvar_InfoString(0, DVAR_USERINFO);
  EXPECT_STREQ(Info_ValueForKey(info, 0x55555555), "fov");
  EXPECT_STREQ(Info_ValueForKey(info, 0xEF268943), "0000000000000000");  // xuid
  EXPECT_STREQ(Info_ValueForKey(info, 0xED9B7D63), "0");                 // guest
  EXPECT_STREQ(Info_ValueForKey(info, 0xE939BB28), "0");                 // natType
  EXPECT_STREQ(Info_ValueForKey(info, 0x2B6047BD), "0");                 // rank
  EXPECT_STREQ(Info_ValueForKey(info, 0xACE0D86E), "0|0|0|0|");          // costume
  // The gamer profile the client's start loaded.
  EXPECT_STREQ(Info_ValueForKey(info, 0x2861799B), GamerProfile_GetAutoMantle(0) ? "1" : "0");
  // The party-host key needs its gate variable and an online game.
  EXPECT_EQ(std::string(info).find("0xCF5E30AB"), std::string::npos);
  // The server's info strings carry none of them.
  EXPECT_STREQ(Info_ValueForKey(Dvar_InfoString(0, DVAR_SERVERINFO), 0xEF268943), "");
}

}  // namespace
