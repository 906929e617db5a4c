// The engine online with the three test services: the patch check goes to the content server
// (publisher-file listings over the lobby), ends when the service lists no manifest, and with it
// the online content counts as ready, so the data-centre ping starts probing once the listen
// server's network runs.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "online/community/disk_cache.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_online_services.h"
#include "support/engine_zone.h"
#include "support/jpeg_encode.h"
#include "support/private_game_folder.h"
#include "support/tga_shot.h"

namespace {

using q7test::EngineProcess;

constexpr int kConnectPatienceMs = 60000;

// A data centre on 127.0.0.1: a UDP socket that counts the engine's ping probes.
class ProbeCatcher {
 public:
  ProbeCatcher() {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      m_port = ntohs(a.sin_port);
    }
  }
  ~ProbeCatcher() {
    if (m_fd >= 0) close(m_fd);
  }
  uint16_t port() const { return m_port; }
  // True once a probe (0xFF, then the magic 0x00010001) arrived within the patience.
  bool WaitForProbe(int patienceMs) {
    pollfd p = {m_fd, POLLIN, 0};
    while (poll(&p, 1, patienceMs) == 1) {
      uint8_t buf[64];
      const ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
      const uint8_t magic[4] = {0x01, 0x00, 0x01, 0x00};
      if (n >= 5 && buf[0] == 0xFF && memcmp(buf + 1, magic, 4) == 0) return true;
    }
    return false;
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

class EngineOnlineContentTest : public q7test::EngineOnlineServicesTest {
 protected:
  void SetUp() override {
    EngineOnlineServicesTest::SetUp();
    ASSERT_NE(dataCentre.port(), 0);
    // The publisher's key/value files, empty; the country file may stay missing.
    ASSERT_EQ(lobby.Control("{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {}, \"mm_tu1\": {}, \"qos_tu1\": {}}}"),
              "{\"ok\": true}");
  }
  std::vector<std::string> Arguments() const {
    return OnlineArguments({"+set", "dsping_dc_0", "7,test,127.0.0.1:" + std::to_string(dataCentre.port()), "+set",
                            "g_gametype", "war", "+map", "mp_testmap", "+unattended"});
  }
  std::string Arrived() { return lobby.Control("{\"cmd\": \"arrived\"}"); }

  ProbeCatcher dataCentre;
};

// The screen pixels of the picture's colour (220, 40, 200), and the box around them.
struct PictureBox {
  uint32_t count = 0, left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
};

PictureBox FindPicture(const q7test::Shot& shot) {
  PictureBox box;
  for (uint32_t y = 0; y < shot.height; y++) {
    for (uint32_t x = 0; x < shot.width; x++) {
      const uint8_t* p = shot.At(x, y);
      if (std::abs(p[0] - 220) > 12 || std::abs(p[1] - 40) > 12 || std::abs(p[2] - 200) > 12) continue;
      box.count++;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

std::string Hex(const std::string& text) {
  std::string hex;
  for (unsigned char c : text) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  return hex;
}

// The manifest is listed by name (content streaming, task 3) twice, the second time as the
// retry; neither lists a file, so the check ends failed and the pings go out.
TEST_F(EngineOnlineContentTest, AnUnlistedManifestEndsThePatchCheckAndTheDataCentrePingStarts) {
  EngineProcess engine("online_content", Arguments());
  ASSERT_TRUE(engine.Started());
  const std::string listing = "320303";
  const std::string manifest = Hex("patch_manifest");
  auto listings = [&] {
    const std::string arrived = Arrived();
    int count = 0;
    for (size_t at = arrived.find(listing); at != std::string::npos; at = arrived.find(listing, at + 1)) {
      const size_t end = arrived.find('"', at);
      if (arrived.substr(at, end - at).find(manifest) != std::string::npos) count++;
    }
    return count;
  };
  q7test::WaitUntil([&] { return listings() >= 2 || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_GE(listings(), 2) << Arrived();
  EXPECT_TRUE(dataCentre.WaitForProbe(kConnectPatienceMs)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

// A PUT of the body to the storage host; true on its 2xx answer.
bool PutFile(uint16_t port, const std::string& name, const std::vector<uint8_t>& body) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  std::string request = "PUT /files/" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  request.append(body.begin(), body.end());
  bool sent = true;
  for (size_t at = 0; sent && at < request.size();) {
    const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
    sent = n > 0;
    at += sent ? static_cast<size_t>(n) : 0;
  }
  char answer[32] = {};
  const ssize_t got = sent ? recv(fd, answer, sizeof(answer) - 1, MSG_WAITALL) : 0;
  close(fd);
  return got >= 12 && answer[9] == '2';
}

// The image of the day, turned on by the publisher's settings: the lobby lists and describes
// it, the storage host serves it, and the picture goes to "iotd_image" without a refusal.
TEST_F(EngineOnlineContentTest, TheImageOfTheDayIsDownloadedFromTheStorageHostAndShownOnTheMainMenu) {
  q7test::TestService storage{"storage_host.py"};
  ASSERT_NE(storage.port(), 0);
  constexpr int kWidth = 256, kHeight = 128;
  std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
  for (size_t p = 0; p < rgb.size(); p += 3) rgb[p] = 220, rgb[p + 1] = 40, rgb[p + 2] = 200;
  const std::vector<uint8_t> jpeg = q7test::EncodeJpeg(rgb, kWidth, kHeight, q7test::JpegForm{});
  ASSERT_TRUE(PutFile(storage.port(), "iotd-english.jpg", jpeg));
  ASSERT_EQ(storage.Control("{\"cmd\": \"clear\"}"), "{\"ok\": true}");  // forgets the PUT
  ASSERT_EQ(lobby.Control("{\"cmd\": \"publisher_files\", \"set\": {\"iotd-english.jpg\": {\"id\": 4242, "
                          "\"size\": " + std::to_string(jpeg.size()) + ", \"category\": 100, \"url\": \"http://" +
                          storage.address() + "/files/iotd-english.jpg\"}}}"),
            "{\"ok\": true}");
  ASSERT_EQ(lobby.Control("{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {\"major\": 1, \"text\": "
                          "\"{\\\"0x40013426\\\": 1}\"}}}"),
            "{\"ok\": true}");
  q7test::PrivateGameFolder game("online_iotd");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  EngineProcess engine("online_iotd", OnlineArguments({}), q7test::EngineStdout::kFile, {}, build);
  ASSERT_TRUE(engine.Started());
  auto fetched = [&] {
    return storage.Control("{\"cmd\": \"arrived\"}").find("/files/iotd-english.jpg") != std::string::npos;
  };
  ASSERT_TRUE(q7test::WaitUntil([&] { return fetched() || !engine.Running(); }, kConnectPatienceMs, 50) && fetched())
      << Arrived() << engine.Stderr();
  // The lobby was asked for the listing by name and for the file's description by its id.
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find(Hex("iotd-english.jpg")), std::string::npos) << arrived;
  EXPECT_NE(arrived.find("32030a0a92100000"), std::string::npos) << arrived;
  EXPECT_EQ(engine.Stdout().find("refused"), std::string::npos) << engine.Stdout();
  // The main menu shows the picture in the image's rectangle beside its entries.
  const std::filesystem::path path = game.Main() / "screenshots" / "iotd.tga";
  q7test::Shot shot;
  PictureBox box;
  ASSERT_TRUE(q7test::WaitUntil(
      [&] {
        if (!engine.Running() || !q7test::RequestScreenshot(engine, "iotd", path)) return true;
        return q7test::ReadShotPixels(path, &shot) && (box = FindPicture(shot)).count > 0;
      },
      30000, 20) && box.count > 0)
      << "the picture never showed\n" << engine.Stderr();
  // The image's 256 x 128 units at (640, 202) of a root 720 units high, and only there.
  const double unit = shot.height / 720.0;
  EXPECT_NEAR(box.left, 640 * unit, 2 * unit);
  EXPECT_NEAR(box.top, 202 * unit, 2 * unit);
  EXPECT_NEAR(box.right - box.left + 1, 256 * unit, 2 * unit);
  EXPECT_NEAR(box.bottom - box.top + 1, 128 * unit, 2 * unit);
  EXPECT_GE(box.count, static_cast<uint32_t>(250 * unit * 122 * unit));
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The finished entry of that name in a table of contents the engine wrote (0 when the file is
// torn, mid-write, or holds no such entry): its kind.
uint32_t FinishedEntryKind(const std::filesystem::path& toc, const char* name) {
  const std::vector<uint8_t> bytes = ReadAll(toc);
  if (bytes.size() != sizeof(DiskCacheToc)) return 0;
  auto table = std::make_unique<DiskCacheToc>();
  memcpy(table.get(), bytes.data(), sizeof(DiskCacheToc));
  if (table->entryCount < 0 || table->entryCount > DISKCACHE_MAX_ENTRIES) return 0;
  for (int i = 0; i < table->entryCount; i++) {
    const DiskCacheEntry& e = table->entries[i];
    if (!e.pending && strncmp(e.name, name, sizeof(e.name)) == 0) return e.kind;
  }
  return 0;
}

// #702 PrintToConsole, shown with developer_script.
const char* const kPatchedMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushString "the patched zone runs"
  CallBuiltin1 #702
  Pop
  End
)";

// The test map's zone with that script, packed by the patch tool as a file to apply at the next
// start, served by the storage host and listed by the lobby with its manifest. A fault: a
// manifest whose signature does not verify, or a patch listed longer than it is.
class EnginePatchDownloadTest : public EngineOnlineContentTest {
 protected:
  enum class Fault { kNone, kBadSignature, kListedTooLong };

  void ServePatch(Fault fault) {
    const std::string zone = folder.BuildMapScriptZone(kPatchedMapScript);
    ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
    const std::filesystem::path out = folder.Dir() / "patch";
    const std::string pack = std::string(Q7_PATCHTOOL) + " " + Q7_SOURCE_DIR +
                             "/tools/patchtool/keys/patch_manifest_private.der " + out.string() + " 1 " + zone +
                             ":r > " + (folder.Dir() / "patchtool.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0) << "patchtool failed, see " << (folder.Dir() / "patchtool.txt");
    std::vector<uint8_t> manifest = ReadAll(out / "patch_manifest_pc_1.4.txt");
    const std::vector<uint8_t> patched = ReadAll(out / "patch_common_mp.ff");
    ASSERT_FALSE(manifest.empty());
    ASSERT_FALSE(patched.empty());
    if (fault == Fault::kBadSignature) {
      const std::string text(manifest.begin(), manifest.end());
      const size_t digit = text.find("\"signature\":\"") + 20;
      manifest[digit] = manifest[digit] == '0' ? '1' : '0';
    }
    const size_t listed = patched.size() + (fault == Fault::kListedTooLong ? 4096 : 0);
    ASSERT_NE(storage.port(), 0);
    ASSERT_TRUE(PutFile(storage.port(), "patch_manifest_pc_1.4.txt", manifest));
    ASSERT_TRUE(PutFile(storage.port(), "patch_common_mp.ff", patched));
    ASSERT_EQ(storage.Control("{\"cmd\": \"clear\"}"), "{\"ok\": true}");
    const std::string url = "http://" + storage.address() + "/files/";
    ASSERT_EQ(lobby.Control("{\"cmd\": \"publisher_files\", \"set\": {"
                            "\"patch_manifest_pc_1.4.txt\": {\"id\": 5101, \"size\": " +
                            std::to_string(manifest.size()) + ", \"url\": \"" + url +
                            "patch_manifest_pc_1.4.txt\"}, \"patch_common_mp.ff\": {\"id\": 5102, \"size\": " +
                            std::to_string(listed) + ", \"url\": \"" + url + "patch_common_mp.ff\"}}}"),
              "{\"ok\": true}");
    build.gameDir = game.Dir();
  }
  // A failed patch check ends (the data-centre ping, which waits for it, starts) with nothing
  // staged.
  void ExpectNothingStaged(bool patchFetched) {
    EngineProcess engine("patch_online", Arguments(), q7test::EngineStdout::kFile, {}, build);
    ASSERT_TRUE(engine.Started());
    EXPECT_TRUE(dataCentre.WaitForProbe(kConnectPatienceMs)) << engine.Stderr();
    EXPECT_TRUE(Fetched("patch_manifest_pc_1.4.txt"));
    EXPECT_EQ(Fetched("patch_common_mp.ff"), patchFetched) << storage.Control("{\"cmd\": \"arrived\"}");
    EXPECT_EQ(Staged(), 0u);
    EXPECT_EQ(Live(), 0u);
    EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  }
  bool Fetched(const std::string& name) {
    return storage.Control("{\"cmd\": \"arrived\"}").find("/files/" + name) != std::string::npos;
  }
  uint32_t Staged() { return FinishedEntryKind(game.Main() / "toc0.dcache", "patch_common_mp.ff"); }
  uint32_t Live() { return FinishedEntryKind(game.Main() / "toc1.dcache", "patch_common_mp.ff"); }
  // The next start, offline, on the test map.
  std::unique_ptr<EngineProcess> Restart() {
    return std::make_unique<EngineProcess>(
        "patch_restart",
        std::vector<std::string>{"+set", "developer_script", "1", "+set", "g_gametype", "war", "+map", "mp_testmap",
                                 "+unattended"},
        q7test::EngineStdout::kFile, std::vector<std::string>{}, build);
  }

  q7test::TestZoneFolder folder{"patch_download"};
  q7test::TestService storage{"storage_host.py"};
  q7test::PrivateGameFolder game{"patch_download"};
  q7test::EngineBuild build;
};

// The engine online downloads the manifest and the zone into cache 0 and waits for a restart;
// the next start moves the zone into cache 1, and the map loads it from there (no zone of that
// name is on disk).
TEST_F(EnginePatchDownloadTest, APatchedZoneIsDownloadedAndAfterARestartLoadedFromTheCache) {
  ServePatch(Fault::kNone);
  {
    EngineProcess engine("patch_online", OnlineArguments({}), q7test::EngineStdout::kFile, {}, build);
    ASSERT_TRUE(engine.Started());
    auto staged = [&] { return Staged() == DCKIND_LIVE; };
    ASSERT_TRUE(q7test::WaitUntil([&] { return staged() || !engine.Running(); }, kConnectPatienceMs, 50) && staged())
        << storage.Control("{\"cmd\": \"arrived\"}") << Arrived() << engine.Stderr();
    EXPECT_EQ(Live(), 0u) << "nothing changes while the game runs";
    EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  }
  const std::unique_ptr<EngineProcess> engine = Restart();
  ASSERT_TRUE(engine->Started());
  EXPECT_TRUE(q7test::OutputHas(*engine, "the patched zone runs", q7test::kEngineStartPatienceMs))
      << engine->Stdout() << engine->Stderr();
  EXPECT_EQ(Live(), DCKIND_LIVE);
  EXPECT_EQ(Staged(), 0u) << "the staged copy is gone";
  EXPECT_EQ(engine->Quit(q7test::kEngineQuitPatienceMs), 0) << engine->Stderr();
}

TEST_F(EnginePatchDownloadTest, AManifestWhoseSignatureFailsFetchesNoPatch) {
  ServePatch(Fault::kBadSignature);
  ExpectNothingStaged(false);
}

TEST_F(EnginePatchDownloadTest, APatchShorterThanListedIsNotStaged) {
  ServePatch(Fault::kListedTooLong);
  ExpectNothingStaged(true);
}

}  // namespace
