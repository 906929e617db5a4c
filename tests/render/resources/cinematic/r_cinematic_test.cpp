// The cinematic player driven tick by tick (no cinematic thread) over the test movies, with the
// textures on the recording device.

#include "render/resources/cinematic/r_cinematic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_stringtable.h"
#include "platform/gpu_device.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "support/expect_error.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kDir = Q7_MOVIE_DIR;

class CinematicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    R_Cinematic_InitForTest(kDir.c_str());
  }
  void TearDown() override {
    R_Cinematic_Shutdown();
    Gpu_DestroyDevice();
  }
  // The render thread's step, then one cinematic tick.
  static void Step() {
    R_Cinematic_UploadFrame(false);
    R_Cinematic_TickForTest();
  }
};

TEST_F(CinematicTest, AStartTimeOnALoopingMovieGoesToItsFrame) {
  // 5000 ms at 30 fps is frame 150; looping takes it modulo the 100 frames, then + 1. Started
  // paused, nothing is decoded past it.
  R_Cinematic_Start("tracks", CIN_FLAG_LOOP | CIN_FLAG_PAUSED_A, 5000);
  EXPECT_TRUE(R_Cinematic_IsStartPending());
  EXPECT_TRUE(R_Cinematic_IsPaused());
  Step();
  EXPECT_EQ(R_Cinematic_GetCurrentFrameForTest(), 51u);
  EXPECT_EQ(R_Cinematic_GetLastDecodedForTest(), -1);
  R_Cinematic_SetPause(CIN_PAUSE_PLAYING, false);
  EXPECT_TRUE(R_Cinematic_IsPaused()) << "paused from the start stays without force";
  R_Cinematic_SetPause(CIN_PAUSE_PLAYING, true);
  Step();
  EXPECT_EQ(R_Cinematic_GetCurrentFrameForTest(), 52u) << "frame 51 decoded, the next one due";
  EXPECT_TRUE(R_Cinematic_IsActive());
  char name[64] = {};
  int time = -1;
  EXPECT_TRUE(R_Cinematic_GetPlaying(name, sizeof(name), &time));
  EXPECT_STREQ(name, "tracks");
}

TEST_F(CinematicTest, Frame51ReadBackFromItsTextureMatchesFfmpegsDecode) {
  std::ifstream in(kDir + "/tracks_frame51.yuv", std::ios::binary);
  const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(want.size(), 320u * 180 * 3 / 2);
  R_Cinematic_Start("tracks", CIN_FLAG_LOOP, 5000);
  Step();  // opens at frame 51 and decodes it
  ASSERT_GE(R_Cinematic_GetLastDecodedForTest(), 0);
  R_Cinematic_UploadFrame(false);  // uploads the decoded buffer
  const size_t offsets[3] = {0, 320 * 180 + 160 * 90, 320 * 180};  // Y, Cr, Cb in the extract
  for (int plane = 0; plane < 3; plane++) {
    SCOPED_TRACE(plane);
    GfxImage* image = R_Cinematic_GetImageForTest(plane);
    ASSERT_NE(image, nullptr);
    const uint32_t w = plane ? 160 : 320, h = plane ? 90 : 180;
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    EXPECT_STREQ(image->name, "#R_Cinematic_MakeBinkTexture");
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapTexture(R_ImageTexture(image), 0, GPU_MAP_READ, &mapped));
    int wrong = 0;
    for (uint32_t y = 0; y < h; y++) {
      const uint8_t* row = static_cast<const uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch;
      wrong += memcmp(row, want.data() + offsets[plane] + static_cast<size_t>(y) * w, w) != 0;
    }
    Gpu_UnmapTexture(R_ImageTexture(image), 0);
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(R_Cinematic_GetImageForTest(3), nullptr) << "no alpha layer, no alpha image";
}

TEST_F(CinematicTest, AMovieThatCannotBeOpenedFinishesAtOnce) {
  R_Cinematic_Start("no_such_movie", 0, 0);
  EXPECT_FALSE(R_Cinematic_IsFinished());
  EXPECT_TRUE(R_Cinematic_Frame()) << "a start not yet opened still runs";
  Step();
  EXPECT_TRUE(R_Cinematic_IsFinished());
  EXPECT_FALSE(R_Cinematic_IsActive());
  EXPECT_FALSE(R_Cinematic_Frame());
  // A stop: not finished until the next movie finishes.
  R_Cinematic_Stop();
  EXPECT_FALSE(R_Cinematic_IsFinished());
  Step();
  EXPECT_FALSE(R_Cinematic_IsFinished());
}

TEST_F(CinematicTest, AMissingMoviePlaysTheDefaultOneInstead) {
  const fs::path dir = TestScratchDir("cinematic_");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kDir + "/alpha.bik", dir / "default.bik");
  R_Cinematic_Shutdown();
  const std::string folder = dir.string();
  R_Cinematic_InitForTest(folder.c_str());
  R_Cinematic_Start("no_such_movie", 0, 0);
  Step();
  EXPECT_FALSE(R_Cinematic_IsFinished());
  EXPECT_TRUE(R_Cinematic_IsActive());
  EXPECT_NE(R_Cinematic_GetImageForTest(3), nullptr) << "the default movie has alpha";
  R_Cinematic_Shutdown();
  R_Cinematic_InitForTest(kDir.c_str());
  fs::remove_all(dir);
}

// The playing movie's name with ":frame" seeks to the key frame at or before that frame with
// 0.6 s of lead-in (18 frames at 30 fps) instead of opening the movie again.
TEST_F(CinematicTest, ThePlayingNameWithAFrameSeeks) {
  R_Cinematic_Start("tracks", CIN_FLAG_LOOP, 0);
  Step();
  ASSERT_TRUE(R_Cinematic_IsActive());
  R_Cinematic_Start("TRACKS:61", CIN_FLAG_LOOP, 0);
  Step();
  EXPECT_EQ(R_Cinematic_GetCurrentFrameForTest(), 61u - 18u);
  R_Cinematic_Start("tracks:1200", CIN_FLAG_LOOP, 0);
  Step();
  // Past the end: the last key frame is at or after the current frame, so the seek succeeds.
  EXPECT_TRUE(R_Cinematic_IsActive());
}

TEST_F(CinematicTest, RunningOutOfCinematicMemoryIsFatal) {
  Q7_EXPECT_COM_ERROR(CinematicHunk_Alloc(CIN_MEMORY_SIZE + 1), ERR_FATAL,
                      "CinematicHunk_Alloc failed for size 26214401 bytes; only 25600 kilobytes free");
  void* a = CinematicHunk_Alloc(100);
  void* b = CinematicHunk_Alloc(10);
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 128);
  Q7_EXPECT_COM_ERROR(CinematicHunk_Alloc(CIN_MEMORY_SIZE), ERR_FATAL, "only 25599 kilobytes free");
}

TEST_F(CinematicTest, TheMovieIsLetterboxedTo16By9) {
  const struct {
    float w, h, pixelAspect;
    float barW, barH;
  } cases[] = {
      {1920, 800, 1, 248.88889f, 0},   // wider display: bars left and right
      {1280, 1024, 1, 0, 152},         // taller display: bars above and below
      {1920, 1080, 1, 0, 0},
      {1920, 1080, 2, 480, 0},         // pixels twice as wide: the movie half as wide
  };
  for (const auto& c : cases) {
    const CinematicLayout l = R_Cinematic_Layout(c.w, c.h, c.pixelAspect);
    EXPECT_NEAR(l.barW, c.barW, 0.01f) << c.w << "x" << c.h;
    EXPECT_NEAR(l.barH, c.barH, 0.01f) << c.w << "x" << c.h;
    EXPECT_NEAR(l.w + 2 * l.barW, c.w, 0.01f);
    EXPECT_NEAR(l.h + 2 * l.barH, c.h, 0.01f);
  }
}

// A table built in code: rows of six cells.
struct Table {
  std::vector<std::string> text;
  std::vector<StringTableCell> cells;
  StringTable table = {};
  Table(int columns, std::vector<std::vector<std::string>> rows) {
    for (auto& r : rows) {
      r.resize(static_cast<size_t>(columns));
      for (auto& c : r) text.push_back(c);
    }
    for (const std::string& t : text) cells.push_back({t.c_str(), StringTable_HashString(t.c_str()), 0});
    table = {"t", columns, static_cast<int32_t>(rows.size()), cells.data()};
  }
};

TEST_F(CinematicTest, SoundTracksAndVolumeComeFromTheTables) {
  const Table nonLocalized(1, {{"intro_music"}});
  const Table tracks(6, {{"language_channels"},
                         {"generic", "english", "0", "-1", "2", "3"},
                         {"briefing", "english", "1", "0", "-1", "-1"},
                         {"Audio_Log_IRS", "english", "3", "-1", "-1", "-1"},
                         {"end_section"},
                         {"volume_table"},
                         {"generic", "0.5"},
                         {"briefing", "0.25"},
                         {"end_section"}});
  const Table narrow(5, {{"language_channels"}, {"generic", "english", "1", "1", "1"}, {"end_section"}});
  const Table bare(6, {{"language_channels"}, {"end_section"}});
  const struct {
    const char* movie;
    const StringTable* table;
    std::vector<uint32_t> want;
    float volume;
  } cases[] = {
      {"intro_music", &tracks.table, {0, 1, 2, 3}, 0.5f},       // not localized: tracks stay
      {"credits", &tracks.table, {0}, 0.5f},                   // the generic row: track 2 is none
      {"briefing", &tracks.table, {1, 0}, 0.25f},              // its own row
      {"mp_audio_log_irs_3", &tracks.table, {3}, 0.5f},        // the shared audio-log row
      {"credits", &narrow.table, {0, 1, 2, 3}, 1.0f},          // fewer than six columns
      {"credits", &bare.table, {0, 1, 2, 3}, 1.0f},            // no generic row, no movie row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.movie);
    const CinematicSound s = R_Cinematic_ChooseSoundFromTables(c.movie, &nonLocalized.table, c.table);
    EXPECT_EQ(std::vector<uint32_t>(s.tracks, s.tracks + s.count), c.want);
    EXPECT_FLOAT_EQ(s.volume, c.volume);
  }
}

}  // namespace
