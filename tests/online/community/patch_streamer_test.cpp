// The patch streamer over the disk caches, a signed manifest and a scripted content server:
// what the work list makes of each cache state, the download of a manifest and its files with
// the menus they open, and the start-up pass that applies staged work.

#include "online/community/patch_streamer.h"

#include <memory>
#include <string>
#include <vector>

#include "content_server_fake.h"
#include "online/community/disk_cache_fixture.h"
#include "online/community/manifest_signing.h"
#include "online/community/publisher_file_streamer.h"

namespace {

struct FileSpec {
  std::string name = {};
  uint32_t mode = 3;
  uint32_t sizeRaw = 0;
  uint32_t sizeEnc = 0;
  uint32_t sizeCmp = 0;
  uint32_t restart = 0;
  uint32_t isDormant = 0;
  std::string rawHash = {};
  std::string encHash = {};
  std::string zipHash = {};
  std::string key = {};
};

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string hex;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    snprintf(pair, sizeof(pair), "%02x", bytes[i]);
    hex += pair;
  }
  return hex;
}

std::string Sha256Hex(const std::vector<uint8_t>& data) {
  uint8_t digest[32];
  hash_state md;
  sha256_init(&md);
  sha256_process(&md, data.data(), static_cast<unsigned long>(data.size()));
  sha256_done(&md, digest);
  return Hex(digest, 32);
}

std::string ManifestText(const std::vector<FileSpec>& files, int version, int dataVersion,
                         const std::string& signature) {
  std::string t = "{\"count\":" + std::to_string(files.size()) + ",\"manifestver\":" + std::to_string(version) +
                  ",\"dataverff\":" + std::to_string(dataVersion) + ",\"purgeCache\":0";
  for (size_t i = 0; i < files.size(); ++i) {
    const FileSpec& f = files[i];
    t += ",\"entry" + std::to_string(i) + "\":{\"name\":\"" + f.name + "\",\"mode\":" + std::to_string(f.mode) +
         ",\"version\":7,\"sizeRaw\":" + std::to_string(f.sizeRaw) + ",\"sizeEnc\":" + std::to_string(f.sizeEnc) +
         ",\"sizeCmp\":" + std::to_string(f.sizeCmp) + ",\"restart\":" + std::to_string(f.restart) +
         ",\"minTU\":0,\"isDormant\":" + std::to_string(f.isDormant) + ",\"rawHash\":\"" + f.rawHash +
         "\",\"encHash\":\"" + f.encHash + "\",\"zipHash\":\"" + f.zipHash + "\",\"key\":\"" + f.key + "\"}";
  }
  return t + ",\"signature\":\"" + signature + "\"}";
}

std::string SignedManifest(const std::vector<FileSpec>& files, int version = 12, int dataVersion = 66) {
  auto record = std::make_unique<PatchManifestRecord>();
  if (!PatchManifest_Parse(ManifestText(files, version, dataVersion, std::string(512, '0')).c_str(), record.get())) {
    return "";
  }
  return ManifestText(files, version, dataVersion, Key().Sign(*record));
}

std::vector<std::string> s_menus;
std::vector<std::string> s_notices;
uint32_t s_now = 1000;

const PatchStreamerUi k_ui = {
    [](const char* menu) { s_menus.push_back(std::string("open ") + menu); },
    [](const char* menu) { s_menus.push_back(std::string("leave ") + menu); },
    [] { return true; },
    [](const char* text) { s_notices.push_back(text); },
};

class PatchStreamerTest : public DiskCacheTest {
 protected:
  void SetUp() override {
    DiskCacheTest::SetUp();
    Dvar_RegisterString(PATCH_MANIFEST_DVAR_NAME, "", "", 0);
    Dvar_RegisterInt(PATCH_DVAR_MANIFEST_CATEGORY, "", 0, 0, 0x7FFFFFFF, 0);
    Dvar_RegisterInt(PUBLISHERFILES_DVAR_TIMEOUT, "", 30000, 0, 0x7FFFFFFF, 0);
    Dvar_RegisterInt(PATCH_DVAR_CHECK_MINUTES, "", 5, 5, 30000, 0);
    Dvar_RegisterBool(PATCH_DVAR_NO_PERIODIC_CHECK, "", false, 0);
    Dvar_RegisterBool(PATCH_DVAR_DISABLED, "", false, 0);
    g_fakeServer = {};
    s_menus.clear();
    s_notices.clear();
    s_now = 1000;
    PublisherFiles_SetContentServerForTest(&k_fakeContentServer, [] { return s_now; });
    PatchStreamer_SetUiForTest(&k_ui, [] { return s_now; });
    PublisherFiles_Reset();
    PatchStreamer_Reset();
    Key();
  }
  void TearDown() override {
    PublisherFiles_Reset();
    PatchStreamer_Reset();
    PatchStreamer_SetUiForTest(nullptr, nullptr);
    PublisherFiles_SetContentServerForTest(nullptr, nullptr);
    DiskCacheTest::TearDown();
  }
  // A whole file with its digest, as a finished download leaves it.
  static bool PutFile(int cache, uint64_t id, const std::vector<uint8_t>& data, uint32_t kind, const char* name) {
    return Put(cache, id, data, kind, name) &&
           DiskCache_FinishEntry(cache, id, kind, static_cast<uint32_t>(data.size()));
  }
  static bool StoreManifest(const std::string& text, uint64_t id = 900) {
    return DiskCache_WriteEntry(1, id, DCKIND_MANIFEST, "patch_manifest_pc_1.4.txt", 25, 0, 1, 2, false,
                                static_cast<uint32_t>(text.size()), text.data());
  }
  // Answers the streamer's current listing and streams the bytes as the file.
  static void Serve(uint64_t id, const std::string& name, const std::vector<uint8_t>& bytes, uint32_t stamp = 1) {
    PublisherFiles_Frame();
    ASSERT_NE(g_fakeServer.list.info, nullptr);
    qvContentFileInfo* info = g_fakeServer.list.info;
    info->fileId = id;
    info->fileSize = static_cast<uint32_t>(bytes.size());
    info->firstStamp = stamp;
    info->secondStamp = 2;
    snprintf(info->fileName, sizeof(info->fileName), "%s", name.c_str());
    *g_fakeServer.list.resultCount = 1;
    g_fakeServer.list.onSuccess(0, g_fakeServer.list.category);
    if (g_fakeServer.download.onData && g_fakeServer.download.fileId == id) {
      g_fakeServer.download.onData(bytes.data(), static_cast<uint32_t>(bytes.size()), 0,
                                   static_cast<uint32_t>(bytes.size()), id);
      g_fakeServer.download.onDone(0, id, static_cast<uint32_t>(bytes.size()));
    }
    g_fakeServer.list = {};
    g_fakeServer.download = {};
  }
  static void ServeManifest(const std::string& text, uint32_t stamp = 1) {
    Serve(900, "patch_manifest_pc_1.4.txt", std::vector<uint8_t>(text.begin(), text.end()), stamp);
  }
  static bool Reconcile(const std::string& text) {
    auto record = std::make_unique<PatchManifestRecord>();
    if (!PatchManifest_Parse(text.c_str(), record.get())) return false;
    return PatchStreamer_Reconcile(PatchStreamer_Get(), record.get(), false);
  }
};

// What the work list makes of one manifest entry and what the caches hold.
TEST_F(PatchStreamerTest, WorkListDecisions) {
  const std::vector<uint8_t> plain = Pattern(3000, 1);
  const std::string raw = Sha256Hex(plain);
  const std::string key(96, '1');
  struct Case {
    const char* what;
    FileSpec file;
    int putCache;  // -1: nothing cached
    uint32_t putKind;
    uint32_t action;
    uint32_t cache;
    uint32_t kind;
  };
  const Case cases[] = {
      {"plain, no restart", {"z.ff", 3, 3000, 0, 0, 0, 0, raw}, -1, 0, PATCH_ACTION_DOWNLOAD, 1, DCKIND_LIVE},
      {"plain, restart", {"z.ff", 3, 3000, 0, 0, 1, 0, raw}, -1, 0, PATCH_ACTION_DOWNLOAD, 0, DCKIND_LIVE},
      {"encrypted without key", {"z.ff", 3, 3000, 3008, 0, 0, 0, raw, raw}, -1, 0, PATCH_ACTION_DOWNLOAD, 1,
       DCKIND_ENCRYPTED},
      {"encrypted with key", {"z.ff", 3, 3000, 3008, 0, 0, 0, raw, raw, "", key}, -1, 0, PATCH_ACTION_DOWNLOAD, 0,
       DCKIND_ENCRYPTED},
      {"compressed", {"z.ff", 3, 3000, 0, 900, 0, 0, raw, "", raw}, -1, 0, PATCH_ACTION_DOWNLOAD, 0,
       DCKIND_COMPRESSED},
      {"live and current", {"z.ff", 3, 3000, 0, 0, 0, 0, raw}, 1, DCKIND_LIVE, PATCH_ACTION_NONE, 1, DCKIND_LIVE},
      {"asleep, now awake", {"z.ff", 3, 3000, 0, 0, 0, 0, raw}, 1, DCKIND_DORMANT, PATCH_ACTION_WAKE, 1,
       DCKIND_DORMANT},
      {"live, now dormant", {"z.ff", 3, 3000, 0, 0, 0, 1, raw}, 1, DCKIND_LIVE, PATCH_ACTION_SLEEP, 1, DCKIND_LIVE},
      {"staged plain", {"z.ff", 3, 3000, 0, 0, 1, 0, raw}, 0, DCKIND_LIVE, PATCH_ACTION_PROMOTE, 0, DCKIND_LIVE},
      {"staged compressed", {"z.ff", 3, 3000, 0, 900, 0, 0, "", "", raw}, 0, DCKIND_COMPRESSED,
       PATCH_ACTION_DECOMPRESS, 0, DCKIND_COMPRESSED},
      {"staged encrypted", {"z.ff", 3, 3000, 3008, 0, 0, 0, "", raw, "", key}, 0, DCKIND_ENCRYPTED,
       PATCH_ACTION_DECRYPT, 0, DCKIND_ENCRYPTED},
      {"another name is no copy", {"y.ff", 3, 3000, 0, 0, 0, 0, raw}, -1, 0, PATCH_ACTION_DOWNLOAD, 1, DCKIND_LIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskCache_Reset(0);
    DiskCache_Reset(1);
    PatchStreamer_Reset();
    if (c.putCache >= 0) {
      ASSERT_TRUE(PutFile(c.putCache, 5, plain, c.putKind, "z.ff"));
    }
    ASSERT_TRUE(Reconcile(SignedManifest({c.file})));
    const Online_PatchStreamer* st = PatchStreamer_Get();
    ASSERT_EQ(st->workCount, 1);
    EXPECT_EQ(st->work[0].action, c.action);
    EXPECT_EQ(st->work[0].cache, c.cache);
    EXPECT_EQ(st->work[0].entry.kind, c.kind);
    EXPECT_EQ(st->manifestReady, 1u);
  }
  // A cached patch file the manifest does not list is to go; a live dormant file stays as it is.
  DiskCache_Reset(1);
  ASSERT_TRUE(PutFile(1, 5, plain, DCKIND_LIVE, "old.ff"));
  ASSERT_TRUE(PutFile(1, 6, plain, DCKIND_DORMANT, "z.ff"));
  ASSERT_TRUE(Reconcile(SignedManifest({{"z.ff", 3, 3000, 0, 0, 0, 1, raw}})));
  ASSERT_EQ(PatchStreamer_Get()->workCount, 1);
  EXPECT_EQ(PatchStreamer_Get()->work[0].action, PATCH_ACTION_REMOVE);
  EXPECT_STREQ(PatchStreamer_Get()->work[0].entry.name, "old.ff");
}

TEST_F(PatchStreamerTest, ReconcileRefusals) {
  const FileSpec file{"z.ff", 3, 10, 0, 0, 0, 0, std::string(64, 'a')};
  EXPECT_FALSE(Reconcile(SignedManifest({file}, 12, 65)));
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_FAILED);
  PatchStreamer_Reset();
  // Signed by the key, then changed: never acted on.
  std::string text = SignedManifest({file});
  text.replace(text.find("\"version\":7"), 11, "\"version\":8");
  EXPECT_FALSE(Reconcile(text));
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_FAILED);
  EXPECT_EQ(PatchStreamer_Get()->workCount, 0);
  PatchStreamer_Reset();
  EXPECT_FALSE(Reconcile(SignedManifest({{std::string(130, 'n'), 3, 10, 0, 0, 0, 0, std::string(64, 'a')}})));
}

// A restart file downloads into cache 0, asks for a restart and lives in cache 1 after it.
TEST_F(PatchStreamerTest, RestartFileIsDownloadedThenPromotedAtStartUp) {
  const std::vector<uint8_t> plain = Pattern(200000, 4);
  const std::string manifest =
      SignedManifest({{"mp_patch.ff", 3, 200000, 0, 0, 1, 0, Sha256Hex(plain)},
                      {"sp_only.ff", 1, 5000, 0, 0, 0, 0, std::string(64, 'b')}});
  ASSERT_FALSE(manifest.empty());
  PatchStreamer_StartManifestCheck(0);
  ServeManifest(manifest);
  EXPECT_EQ(PatchStreamer_Get()->status, 12);
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_PENDING);
  const PatchProgress* p = PatchStreamer_GetCurrentProgress(PatchStreamer_Get());
  EXPECT_EQ(p->filesLeft, 1) << "the file of another mode is not counted";
  EXPECT_EQ(p->totalBytes, 200000u);
  EXPECT_EQ(s_menus, std::vector<std::string>{"open ccs_is_downloading"});

  PatchStreamer_Frame();  // queues the file
  Serve(31, "mp_patch.ff", plain);
  EXPECT_EQ(p->doneBytes, 200000u);
  EXPECT_TRUE(DiskCache_HasEntry(0, 31, DCKIND_LIVE));
  PatchStreamer_Frame();
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_NEEDS_RESTART);
  EXPECT_EQ(s_menus, (std::vector<std::string>{"open ccs_is_downloading", "leave ccs_is_downloading",
                                               "open ccs_need_restart"}));
  EXPECT_EQ(g_fakeServer.lists, 2) << "nothing for the other mode was fetched";

  Restart();
  PatchStreamer_ApplyAtStartup();
  EXPECT_FALSE(DiskCache_HasEntry(0, 31, DCKIND_LIVE));
  EXPECT_EQ(DiskCache_FindIdByName("mp_patch.ff", 1, DCKIND_LIVE), 31u);
  std::vector<uint8_t> back(plain.size());
  ASSERT_TRUE(DiskCache_ReadEntry(1, 31, DCKIND_LIVE, static_cast<uint32_t>(back.size()), back.data()));
  EXPECT_EQ(back, plain);
}

TEST_F(PatchStreamerTest, StartUpRemovesSleepsAndWakes) {
  const std::vector<uint8_t> plain = Pattern(4000, 5);
  const std::string raw = Sha256Hex(plain);
  ASSERT_TRUE(PutFile(1, 5, plain, DCKIND_LIVE, "z.ff"));
  ASSERT_TRUE(PutFile(1, 6, Pattern(100, 6), DCKIND_LIVE, "gone.ff"));
  ASSERT_TRUE(StoreManifest(SignedManifest({{"z.ff", 3, 4000, 0, 0, 0, 1, raw}})));
  PatchStreamer_ApplyAtStartup();
  EXPECT_FALSE(DiskCache_HasEntry(1, 6, DCKIND_LIVE));
  EXPECT_TRUE(DiskCache_HasEntry(1, 5, DCKIND_DORMANT));

  // A later manifest without the dormant flag wakes the file without a download.
  PatchStreamer_Reset();
  ASSERT_TRUE(StoreManifest(SignedManifest({{"z.ff", 3, 4000, 0, 0, 0, 0, raw}}, 13)));
  PatchStreamer_ApplyAtStartup();
  EXPECT_TRUE(DiskCache_HasEntry(1, 5, DCKIND_LIVE));
  EXPECT_EQ(g_fakeServer.lists + g_fakeServer.downloads, 0);
}

TEST_F(PatchStreamerTest, StagedFileThatFailsItsCheckStaysForTheNextStart) {
  // The staged download matches its own digest; what it decrypts to does not match the plain one.
  const std::vector<uint8_t> encrypted = Pattern(2048, 7);
  ASSERT_TRUE(PutFile(0, 8, encrypted, DCKIND_ENCRYPTED, "z.ff"));
  ASSERT_TRUE(StoreManifest(SignedManifest(
      {{"z.ff", 3, 2000, 2048, 0, 0, 0, std::string(64, 'c'), Sha256Hex(encrypted), "", std::string(96, '1')}})));
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    PatchStreamer_Reset();
    PatchStreamer_ApplyAtStartup();
    EXPECT_TRUE(DiskCache_HasEntry(0, 8, DCKIND_ENCRYPTED)) << "the source stays for the next start";
    ASSERT_GE(PatchStreamer_Get()->workCount, 1);
    EXPECT_EQ(PatchStreamer_Get()->work[PatchStreamer_Get()->workCount - 1].action, PATCH_ACTION_DECRYPT);
    EXPECT_FALSE(DiskCache_DigestMatches(1, 8, DCKIND_LIVE, PatchStreamer_Get()->work[0].manifestEntry.rawHash));
  }
}

TEST_F(PatchStreamerTest, UnchangedManifestRecountsAndAChangedOneRaisesTheNotice) {
  const std::vector<uint8_t> plain = Pattern(3000, 8);
  ASSERT_TRUE(PutFile(1, 5, plain, DCKIND_LIVE, "z.ff"));
  const std::string manifest = SignedManifest({{"z.ff", 3, 3000, 0, 0, 0, 0, Sha256Hex(plain)}});
  PatchStreamer_StartManifestCheck(0);
  ServeManifest(manifest);
  PatchStreamer_Frame();
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_COMPLETE);
  EXPECT_TRUE(PatchStreamer_IsSettled());

  s_now += 5 * 60000;
  PatchStreamer_Frame();  // the periodic check
  ServeManifest(manifest);  // the same stamps: answered from the cache
  EXPECT_EQ(g_fakeServer.downloads, 1);
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_COMPLETE);
  PatchStreamer_Frame();
  EXPECT_TRUE(s_notices.empty());

  s_now += 5 * 60000;
  PatchStreamer_Frame();
  ServeManifest(SignedManifest({{"z.ff", 3, 3000, 0, 0, 0, 0, Sha256Hex(plain)}}, 13), 9);
  PatchStreamer_Frame();
  EXPECT_EQ(s_notices, std::vector<std::string>{"MENU_CCS_NEW_PATCH_NOTICE"});
  EXPECT_FALSE(PatchStreamer_IsSettled()) << "the streamer starts over";
}

TEST_F(PatchStreamerTest, ManifestFetchFailureRetriesOnceWithTheOtherCategory) {
  PatchStreamer_StartManifestCheck(0);
  PublisherFiles_Frame();
  EXPECT_EQ(g_fakeServer.list.category, 2);
  g_fakeServer.list.onFailure(0, 2, 1);
  s_now += 30001;
  PublisherFiles_Frame();  // the time-out of the first request
  PublisherFiles_Frame();
  EXPECT_EQ(g_fakeServer.list.category, 1);
  EXPECT_NE(PatchStreamer_GetState(), PATCH_STATE_FAILED);
  g_fakeServer.list.onFailure(0, 1, 1);
  EXPECT_NE(PatchStreamer_GetState(), PATCH_STATE_FAILED) << "counted at the request's time-out";
  s_now += 30001;
  PublisherFiles_Frame();
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_FAILED);
  EXPECT_TRUE(PatchStreamer_IsSettled());
}

TEST_F(PatchStreamerTest, SwitchingPatchingOffAsksForARestartAndEmptiesCache1) {
  ASSERT_TRUE(StoreManifest(SignedManifest({{"z.ff", 3, 10, 0, 0, 0, 0, std::string(64, 'a')}})));
  ASSERT_TRUE(PutFile(1, 5, Pattern(10, 1), DCKIND_LIVE, "z.ff"));
  Dvar_SetBoolByHash(PATCH_DVAR_DISABLED, "", true);
  PatchStreamer_Frame();
  EXPECT_EQ(s_menus, std::vector<std::string>{"open ccs_need_restart"});
  EXPECT_EQ(PatchStreamer_GetStatusWord(), PATCH_STATUS_PATCHING_OFF);
  EXPECT_TRUE(PatchStreamer_IsSettled());
  EXPECT_EQ(PatchStreamer_GetState(), PATCH_STATE_COMPLETE);
  Restart();
  EXPECT_FALSE(DiskCache_HasEntry(1, 5, DCKIND_LIVE));
  EXPECT_EQ(DiskCache_FindIdByName("patch_manifest_pc_1.4.txt", 1, DCKIND_MANIFEST), 0u);
}

}  // namespace
