// The engine's own frame run in this process as a client of a listen server process: while it
// connects and loads the map, its loading screen's fraction rises and never falls; once it plays,
// the night-vision HUD icon that the client game touches every frame has its three parts from
// the game folder's image pack, each with the bytes of its part file, read by the stream step
// between zone loads (none of them is a part the zone load reads at once); a lower texture
// quality drops its last part and the full one streams it again while the match runs; and the
// icon's part 0 keeps the most urgent priority of a material used this frame.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_screen_update.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_assettypes.h"
#include "database/db_pools.h"
#include "database/db_progress.h"
#include "database/db_registry.h"
#include "database/db_stream_local.h"
#include "render/resources/r_image_stream.h"
#include "server/sv_test_client.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/stream_log.h"

namespace {


constexpr const char* kStreamedImage = "hud_icon_nvg";
constexpr int kStreamedParts = 3;

using q7test::Check;

uint32_t PartFileCrc(int level) {
  const std::string path = std::string(Q7_SOURCE_DIR) + "/content/zones/src/gfx/stream/" + kStreamedImage + "_" +
                           std::to_string(level) + ".bin";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

int StreamScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::BeginStreamLog();
  q7test::StartEngineInProcess("q7stream", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");

  // The loading screen: the fraction it shows while the client connects and loads.
  // The screen updates at most once each 33 ms while loading: a load that ends sooner may
  // show no advance at all, one that spans updates must.
  float shown = 0.0f;
  bool fell = false;
  uint32_t loadingFrom = 0, loadingTo = 0;
  const bool active = q7test::RunEngineFramesUntil(
      [&]() {
        const float now = DB_GetLoadProgress();
        if (now < shown) fell = true;
        shown = now;
        const int state = CL_GetConnectionState(0);
        if (state >= CA_LOADING && state < CA_ACTIVE) {
          if (!loadingFrom) loadingFrom = Sys_GetTimeMs();
          loadingTo = Sys_GetTimeMs();
        }
        return state == CA_ACTIVE;
      },
      q7test::kEngineStartPatienceMs);
  Check(active, "the client plays on the listen server");
  Check(!fell, "the loading fraction never falls");
  Check(shown <= 1.0f, "the loading fraction stays within 1 (" + std::to_string(shown) + ")");
  if (loadingTo - loadingFrom > 3 * CL_SCREEN_UPDATE_MS_LOADING) {
    Check(shown > 0.0f, "the loading screen advanced its fraction (" + std::to_string(shown) + ")");
  }

  // The HUD icon of the client game's list, streamed while the match runs.
  const void* image = DB_FindXAssetHeader(ASSET_TYPE_IMAGE, kStreamedImage, 0);
  Check(image != nullptr, "the zones hold the streamed HUD icon");
  if (image && active) {
    const uint32_t index = DB_GetImageIndex(image);
    Check(DB_StreamGetTargetPart(index) == kStreamedParts - 1, "the icon's wanted level is its last part");
    auto part = [index](int level) { return static_cast<uint32_t>(level) * DB_STREAM_IMAGE_SLOTS + index; };
    auto resident = [&](int levels) {
      for (int level = 0; level < kStreamedParts; level++) {
        if (DB_StreamIsPartLoaded(part(level)) != (level < levels)) return false;
      }
      return true;
    };
    // Whether the renderer took the part with its file's bytes after the first uploads.
    const q7test::StreamLog* renderer = &q7test::GetStreamLog();
    auto uploaded = [&](int level, int after) {
      for (int i = after; i < renderer->uploadCount && i < q7test::StreamLog::kCapacity; i++) {
        if (renderer->uploads[i].part == part(level) && renderer->uploads[i].crc == PartFileCrc(level)) return true;
      }
      return false;
    };
    Check(q7test::RunEngineFramesUntil([&]() { return resident(kStreamedParts); }, q7test::kEngineStartPatienceMs),
          "the icon's parts up to its wanted level are resident");
    for (int level = 0; level < kStreamedParts; level++) {
      Check(g_stream.locations[index][level].file == 1, "part " + std::to_string(level) + " lies in imagefile1.pak");
      Check(!DB_StreamIsPartWanted(part(level)), "part " + std::to_string(level) + " waits for the stream step");
      Check(uploaded(level, 0), "part " + std::to_string(level) + " reached the renderer with its file's bytes");
    }
    // The player lowers the world texture quality by two of its three steps, which leaves the
    // icon (three parts of the four an image may have) one part short of its last, and raises it
    // again while the match runs: the last part leaves, and the frames' stream steps read it from
    // the pack again.
    Dvar_SetIntByHash(DB_DVAR_STREAM_DROP_WORLD, "", 2);
    Check(q7test::RunEngineFramesUntil([&]() { return resident(kStreamedParts - 1); }, q7test::kEngineStartPatienceMs),
          "a lower texture quality drops the last part");
    const int uploads = renderer->uploadCount;
    Dvar_SetIntByHash(DB_DVAR_STREAM_DROP_WORLD, "", 0);
    Check(q7test::RunEngineFramesUntil([&]() { return resident(kStreamedParts); }, q7test::kEngineStartPatienceMs),
          "the full texture quality streams the last part again");
    Check(uploaded(kStreamedParts - 1, uploads), "the last part was read from the pack again during the match");
    // Touched by the client game's frame and collected at the frame's end: the most urgent part 0.
    Com_Frame();
    Com_Frame();
    Check(g_stream.priority[part(0)] == -0.0015f,
          "the touched icon's part 0 priority (" + std::to_string(g_stream.priority[part(0)]) + ")");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}


}  // namespace

TEST(EngineStreamRunTest, AClientLoadsWithItsLoadingFractionAndStreamsItsHudIconWhilePlaying) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(StreamScenario), ::testing::ExitedWithCode(0), "");
}
