// The shader upload from the technique-set zones over a zone folder of empty files and a
// database stand-in that loads and unloads on request.

#include "render/resources/r_shader_upload.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_zonelist.h"
#include "render/resources/r_stream.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// The database as the upload sees it. A requested zone enters known at once but enters loaded only
// when RunToEnd finishes it, so a test that steps frames by hand sees a load still in progress.
// loads keeps the requested names in order, and unloads counts the requests without a name.
struct FakeDb {
  std::set<std::string> known, loaded;
  std::vector<std::string> loads;
  int unloads = 0;
  bool busy = false;
};
// The callbacks below capture nothing, so they find their state through this pointer, which SetUp
// aims at the current fixture's db_.
FakeDb* g_db;

const ShaderPreUploadDb kDb = {
    [] { return !g_db->busy; },
    [](const char* z) { return g_db->known.count(z) > 0; },
    [](const char* z) { return g_db->loaded.count(z) > 0; },
    [](const char* z) { return g_db->loaded.count(z) == 0; },
    [](const ZoneLoadRequest* r, uint32_t count, int mode) {
      // ASSERT_EQ returns from the enclosing function, which works here because this callback
      // returns void.
      ASSERT_EQ(count, 1u);
      if (r->name) {
        EXPECT_EQ(mode, DB_LOAD_ASYNC_NO_SYNC);
        EXPECT_EQ(r->loadFlags, R_PREUPLOAD_ZONE_FLAGS);
        g_db->loads.push_back(r->name);
        g_db->known.insert(r->name);
      } else {
        // A request without a name is an unload, selected by flags. It is only counted here;
        // RunToEnd later removes the zones from known and loaded.
        EXPECT_EQ(mode, DB_LOAD_ASYNC_CLEANUP);
        EXPECT_EQ(r->unloadFlags, R_PREUPLOAD_ZONE_FLAGS);
        g_db->unloads++;
      }
    },
};

// Last-write times as Windows file times: 100 ns since 1601.
uint64_t FileTime(int64_t unixSeconds) { return static_cast<uint64_t>(unixSeconds + 11644473600ll) * 10000000ull; }

class ShaderPreUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static is initialised once, so the main thread is registered by the first
    // test and not again by later ones in the same process.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    dir_ = TestScratchDir("preupload_");
    // Removes what an interrupted earlier run may have left, since a stale zone or state file
    // would change the scan's result.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "zone");
    zoneDir_ = (dir_ / "zone").string();
    state_ = (dir_ / "upshd.dat").string();
    g_db = &db_;
    R_ShaderPreUpload_SetPathsForTest(zoneDir_.c_str(), state_.c_str());
    R_ShaderPreUpload_SetDbForTest(&kDb);
    R_ShaderPreUpload_ResetForTest();
  }
  void TearDown() override {
    R_ShaderPreUpload_ResetForTest();
    R_ShaderPreUpload_SetDbForTest(nullptr);
    R_ShaderPreUpload_SetPathsForTest(nullptr, nullptr);
    fs::remove_all(dir_);
  }

  // Calling this again for an existing file gives it a new time, which is how a test makes a zone
  // newer than its record.
  void Zone(const std::string& file, int64_t unixSeconds = 1700000000) {
    const fs::path path = dir_ / "zone" / file;
    // The temporary stream is closed at the end of this statement. The time has to be set after
    // that, as the write itself updates it.
    std::ofstream(path).put('z');
    // The first entry is the access time and the second the modification time.
    const timespec times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  void WriteState(const std::vector<uint8_t>& bytes) {
    std::ofstream out(state_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static void Put(std::vector<uint8_t>* b, const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b->insert(b->end(), c, c + n);
  }
  // Builds one state file record: a four-byte length that counts the terminating zero, the name
  // with that zero, and the eight-byte time. For "techsets_mp_a" the length is 14 and the record
  // takes 4 + 14 + 8 = 26 bytes.
  static std::vector<uint8_t> Record(const std::string& name, uint64_t time) {
    std::vector<uint8_t> b;
    const uint32_t length = static_cast<uint32_t>(name.size() + 1);
    Put(&b, &length, 4);
    Put(&b, name.c_str(), length);
    Put(&b, &time, 8);
    return b;
  }
  static std::vector<uint8_t> Magic() { return {'u', 'p', 's', 'd'}; }

  std::vector<std::pair<std::string, uint32_t>> Table() const {
    std::vector<std::pair<std::string, uint32_t>> out;
    const ShaderPreUploadEntry* t = R_ShaderPreUpload_GetTableForTest();
    for (int i = 0; i < R_PREUPLOAD_ZONE_COUNT; i++) {
      if (t[i].state != PREUPLOAD_EMPTY) out.emplace_back(t[i].name, t[i].state);
    }
    // The slots follow the directory listing, whose order is not fixed, so sorting makes the
    // result comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Frames until the run ends, the stand-in finishing each load and unload at once.
  int RunToEnd() {
    int frames = 0;
    // Both counters start at zero, so a load requested before this call is finished here too.
    size_t loadsDone = 0;
    int unloadsDone = 0;
    // The limit keeps a run that does not end from hanging the test; a caller checks that the
    // result is below 100.
    while (R_IsShaderPreloadPending() && frames < 100) {
      R_ShaderPreUpload_Frame();
      for (; loadsDone < db_.loads.size(); loadsDone++) db_.loaded.insert(db_.loads[loadsDone]);
      for (; unloadsDone < db_.unloads; unloadsDone++) {
        // The names have to be dropped from known before loaded is cleared, because loaded is the
        // list of what to drop. A zone that a test planted in known alone stays there.
        for (const std::string& z : db_.loaded) db_.known.erase(z);
        db_.loaded.clear();
      }
      frames++;
    }
    return frames;
  }

  fs::path dir_;
  std::string zoneDir_, state_;
  FakeDb db_;
};

const std::string k59(59 - 12, 'n');  // "techsets_mp_" + 47: a stem of 59 characters

TEST_F(ShaderPreUploadTest, WithoutAStateFileEveryQualifyingZoneIsPending) {
  Zone("techsets_mp_common.ff");
  // Qualifies through "_mp.", which takes in the dot of the extension.
  Zone("techsets_dome_mp.ff");
  Zone("techsets_mp_" + k59 + ".ff");
  Zone("techsets_mp_" + k59 + "x.ff");  // 60 characters: not scanned
  Zone("techsets_common.ff");            // neither "mp_" nor "_mp."
  Zone("code_post_gfx_mp.ff");           // not a technique-set zone
  // The stem would qualify, but the extension is not .ff.
  Zone("techsets_mp_notes.txt");
  // The check fills the table without starting a run, so the zones are waiting and none is
  // completed.
  EXPECT_TRUE(R_ShaderPreUpload_ShouldUpload());
  const auto table = Table();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].first, "techsets_dome_mp");
  EXPECT_EQ(table[1].first, "techsets_mp_common");
  EXPECT_EQ(table[2].first, "techsets_mp_" + k59);
  for (const auto& e : table) EXPECT_EQ(e.second, PREUPLOAD_WAITING);
  uint32_t total = 0, completed = 0;
  R_ShaderPreUpload_GetCountsForTest(&total, &completed);
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(completed, 0u);
  EXPECT_TRUE(R_ShaderPreUpload_Start());
  EXPECT_TRUE(R_IsShaderPreloadPending());
  EXPECT_FLOAT_EQ(R_ShaderPreUpload_GetProgress(), 0.0f);
  EXPECT_FALSE(R_ShaderPreUpload_Start()) << "a run is already under way";
}

// A whole run: each zone loaded alone, unloaded once drawn, the state file written; the next
// check reads it back (a 59-character name included) and finds nothing to do.
TEST_F(ShaderPreUploadTest, ARunUploadsEachZoneOnceAndRemembersItsTime) {
  Zone("techsets_mp_common.ff", 1700000000);
  Zone("techsets_mp_" + k59 + ".ff", 1700000500);
  Zone("techsets_dome_mp.ff", 1700000900);
  db_.known.insert("techsets_dome_mp");  // already loaded by the front end: nothing to load
  ASSERT_TRUE(R_ShaderPreUpload_Start());
  R_ShaderPreUpload_Frame();
  // Two zones need loading, yet one frame requests a single load.
  ASSERT_EQ(db_.loads.size(), 1u);
  EXPECT_EQ(R_ShaderPreUpload_GetProgress(), 0.0f);
  const int frames = RunToEnd();
  EXPECT_LT(frames, 100);
  std::sort(db_.loads.begin(), db_.loads.end());
  // The zone that was already known is not requested, and it adds nothing to the unload count
  // either, but its record is still expected in the state file below.
  EXPECT_EQ(db_.loads, (std::vector<std::string>{"techsets_mp_common", "techsets_mp_" + k59}));
  EXPECT_EQ(db_.unloads, 2);
  EXPECT_TRUE(R_ShaderPreUpload_GetStopComplete());
  EXPECT_TRUE(Table().empty());
  EXPECT_FALSE(R_ShaderPreUpload_ShouldUpload()) << "one run a process";
  EXPECT_FALSE(R_ShaderPreUpload_Start());

  std::ifstream in(state_, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> want = Magic();
  // Table order: the scan's order, which the listing decides; compare as a set of records.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), want);
  const std::vector<uint8_t> records[] = {Record("techsets_mp_common", FileTime(1700000000)),
                                          Record("techsets_mp_" + k59, FileTime(1700000500)),
                                          Record("techsets_dome_mp", FileTime(1700000900))};
  // The expected size is 4 for the magic plus 31, 72 and 29 for the records, 136 bytes. With each
  // record found somewhere in the file, an equal size rules out duplicates and extra data.
  size_t sum = 4;
  for (const auto& r : records) {
    sum += r.size();
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), r.begin(), r.end()), bytes.end());
  }
  EXPECT_EQ(bytes.size(), sum);

  R_ShaderPreUpload_ResetForTest();  // the next start of the game
  EXPECT_FALSE(R_ShaderPreUpload_ShouldUpload());
  for (const auto& e : Table()) EXPECT_EQ(e.second, PREUPLOAD_DONE) << e.first;
  // One second later than the remembered time, so this zone alone is pending again and the total
  // is 1, not 3.
  Zone("techsets_mp_common.ff", 1700000001);
  EXPECT_TRUE(R_ShaderPreUpload_ShouldUpload());
  uint32_t total = 0, completed = 0;
  R_ShaderPreUpload_GetCountsForTest(&total, &completed);
  EXPECT_EQ(total, 1u);
}

TEST_F(ShaderPreUploadTest, AnEqualTimeIsDoneAndALaterOnePending) {
  Zone("techsets_mp_a.ff", 1700000000);
  // The file is 100 seconds newer than the time recorded for it below, while zone a matches its
  // record exactly.
  Zone("techsets_mp_b.ff", 1700000100);
  std::vector<uint8_t> file = Magic();
  for (const auto& r : {Record("techsets_mp_a", FileTime(1700000000)), Record("techsets_mp_b", FileTime(1700000000))}) {
    file.insert(file.end(), r.begin(), r.end());
  }
  WriteState(file);
  EXPECT_TRUE(R_ShaderPreUpload_ShouldUpload());
  EXPECT_EQ(Table(), (std::vector<std::pair<std::string, uint32_t>>{{"techsets_mp_a", PREUPLOAD_DONE},
                                                                     {"techsets_mp_b", PREUPLOAD_WAITING}}));
}

// Each body that holds a usable record names the one existing zone with its exact time. Had any
// part of such a file been accepted, the zone would be done; it must be waiting.
TEST_F(ShaderPreUploadTest, AMalformedStateFileCountsAsAbsent) {
  Zone("techsets_mp_a.ff", 1700000000);
  const std::vector<uint8_t> good = Record("techsets_mp_a", FileTime(1700000000));
  std::vector<uint8_t> noZero = good;
  // Skips the four length bytes and the 13 characters of the name, landing on the terminating
  // zero.
  noZero[4 + 13] = 'x';
  std::vector<uint8_t> tooMany;
  // The inclusive bound writes one record more than the table has slots.
  for (int i = 0; i <= R_PREUPLOAD_ZONE_COUNT; i++) {
    const auto r = Record("techsets_mp_a", FileTime(1700000000));
    tooMany.insert(tooMany.end(), r.begin(), r.end());
  }
  // Sixty characters and the zero give a length of 61, one more than the 59-character name that
  // the run above stores and reads back.
  std::vector<uint8_t> longName = Record(std::string(60, 'n'), 0);
  const struct {
    const char* name;
    std::vector<uint8_t> magic, body;
  } cases[] = {
      {"wrong magic", {'u', 'p', 's', 'x'}, good},
      {"short magic", {'u', 'p'}, {}},
      {"short length", Magic(), {1, 0}},
      {"length 0", Magic(), {0, 0, 0, 0}},
      {"length 61", Magic(), longName},
      {"name without its zero", Magic(), noZero},
      {"short time", Magic(), std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"more records than the table", Magic(), tooMany},
  };
  // There is no reset between the cases, so the check has to read the state file afresh each time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = c.magic;
    file.insert(file.end(), c.body.begin(), c.body.end());
    WriteState(file);
    EXPECT_TRUE(R_ShaderPreUpload_ShouldUpload());
    EXPECT_EQ(Table(), (std::vector<std::pair<std::string, uint32_t>>{{"techsets_mp_a", PREUPLOAD_WAITING}}));
  }
  // The counterpart to the cases: the same record behind the right magic leaves nothing to upload,
  // so the results above come from the damage and not from the record.
  std::vector<uint8_t> valid = Magic();
  valid.insert(valid.end(), good.begin(), good.end());
  WriteState(valid);
  EXPECT_FALSE(R_ShaderPreUpload_ShouldUpload());
}

TEST_F(ShaderPreUploadTest, AStopDuringALoadUnloadsOnceAndEndsInTheSameStep) {
  Zone("techsets_mp_a.ff");
  Zone("techsets_mp_b.ff");
  ASSERT_TRUE(R_ShaderPreUpload_Start());
  R_ShaderPreUpload_Frame();
  ASSERT_EQ(db_.loads.size(), 1u);
  // The load is still unfinished, as nothing has put the zone in loaded. The request alone does
  // not complete the stop; the next frame sends the unload, empties the table and ends the run.
  R_ShaderPreUpload_RequestStop();
  EXPECT_FALSE(R_ShaderPreUpload_GetStopComplete());
  R_ShaderPreUpload_Frame();
  EXPECT_EQ(db_.unloads, 1);
  EXPECT_TRUE(Table().empty());
  EXPECT_TRUE(R_ShaderPreUpload_GetStopComplete());
  EXPECT_FALSE(R_IsShaderPreloadPending());
  EXPECT_FLOAT_EQ(R_ShaderPreUpload_GetProgress(), 1.0f);
  // A stopped run also counts as the one run of the process, although zone b was still to come.
  EXPECT_FALSE(R_ShaderPreUpload_ShouldUpload());
}

TEST_F(ShaderPreUploadTest, ABusyDatabaseHoldsTheStepAndAForgottenZoneIsDone) {
  Zone("techsets_mp_a.ff");
  ASSERT_TRUE(R_ShaderPreUpload_Start());
  // A frame that finds the database busy requests nothing, and the same step goes through once it
  // is free again.
  db_.busy = true;
  R_ShaderPreUpload_Frame();
  EXPECT_TRUE(db_.loads.empty());
  db_.busy = false;
  R_ShaderPreUpload_Frame();
  ASSERT_EQ(db_.loads.size(), 1u);
  // The zone is now neither known nor loaded. The run must treat it as finished without an unload,
  // then end and still write the state file, instead of waiting for a load that will not arrive.
  db_.known.clear();  // the load failed: the database dropped the zone
  R_ShaderPreUpload_Frame();
  EXPECT_EQ(db_.unloads, 0);
  R_ShaderPreUpload_Frame();
  EXPECT_FALSE(R_IsShaderPreloadPending());
  EXPECT_TRUE(fs::exists(state_));
}

}  // namespace
