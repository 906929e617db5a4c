#include "online/community/content_version.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "online/community/ffotd.h"
#include "online/community/patch_streamer.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"

namespace {

TEST(ContentVersionTest, StampsFromStatusWordAndVersionByte) {
  const struct {
    const char* name;
    uint32_t status, version;
    bool top;
    uint32_t stamp;
  } cases[] = {
      {"status 32767, none loaded online", 32767, 254, true, 0xFFFE243Au},
      {"server stamp of status 5", 5, CONTENT_BUILD_NUMBER & 0xFF, false, 0x0526243Au},
      {"patching off, not applicable", 32764, 255, true, 0xFCFF243Au},
      {"only the low 7 status bits", 0x80 | 3, 1, true, 0x8301243Au},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Content_MakeStamp(c.status, c.version, c.top), c.stamp);
  }
  EXPECT_EQ(CONTENT_BUILD_NUMBER & 0xFF, 38u);
}

TEST(ContentVersionTest, TheVersionByteFollowsOnlinePlay) {
  // Patching is off here (status 32764, 124 in the stamp) and no fast file of the day loads.
  Dvar_Init();
  Dvar_RegisterBool(PATCH_DVAR_DISABLED, "", true, 0);
  Live_SetSystemLink(false);
  Live_SetOnlineGame(false);
  EXPECT_EQ(Content_GetVersionStamp(), 0xFCFF243Au) << "offline: it does not apply";
  Live_SetOnlineGame(true);
  EXPECT_EQ(Content_GetVersionStamp(), 0xFCFE243Au) << "online: none is loaded";
  EXPECT_EQ(Content_GetVersionStampOffline(), 0xFCFF243Au);
  Live_SetSystemLink(true);
  EXPECT_EQ(Content_GetVersionStamp(), 0xFCFF243Au) << "system link: it does not apply";
  Live_SetSystemLink(false);
  Live_SetOnlineGame(false);
  EXPECT_EQ(Content_GetServerStamp(), 0x7C26243Au);
  // Patching on with no manifest stored: status 32767.
  Dvar_SetBoolByHash(PATCH_DVAR_DISABLED, "", false);
  PatchStreamer_Reset();
  EXPECT_EQ(Content_GetVersionStampOffline(), 0xFFFF243Au);
  Dvar_Shutdown();
}

}  // namespace
