/*
 * Takes the lobby's content version through a setting that is missing, off and on: only when on
 * does an update copy the current stamp and raise the changed flag, and a repeated stamp does not
 * raise it.
 */
#include "online/party/party_content_version.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "online/community/content_version.h"

namespace {

TEST(PartyContentVersionTest, TheLobbyTakesTheStampOnlyWithTheOnlineSessionSettingOn) {
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  PartyMatchmakingInfo* info = Party_GetLobbyMatchmakingInfo();
  *info = PartyMatchmakingInfo{};
  Party_UpdateContentVersionStamp();
  EXPECT_EQ(info->contentVersion, 0u) << "the setting is not there";
  // Registered only now, because the first update needs the setting absent.
  Dvar* setting = Dvar_RegisterBool(PARTY_DVAR_ONLINE_SESSION, "", false, 0);
  Party_UpdateContentVersionStamp();
  EXPECT_FALSE(info->changed) << "off by default";
  Dvar_SetBool(setting, true);
  Party_UpdateContentVersionStamp();
  EXPECT_EQ(info->contentVersion, Content_GetVersionStamp());
  EXPECT_TRUE(info->changed);
  info->changed = false;
  Party_UpdateContentVersionStamp();
  EXPECT_FALSE(info->changed) << "the same stamp is no change";
  Dvar_SetBool(setting, false);
}

}  // namespace
