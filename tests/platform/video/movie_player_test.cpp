// The movie decoder over the movies FFmpeg's tool made at build time.

#include "platform/video/movie_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Decodes movies from a build directory and checks the results against reference data: header
// values, picture planes and the sound handed to a sink. A test opens a movie, hands it frame
// memory through Buffers, then alternates BinkDoFrame, which decodes the current frame, with
// BinkNextFrame, which steps on, and closes it at the end. The sound sink and track choice are set
// without a movie handle, so the fixture puts them back after each test.
const std::string kDir = Q7_MOVIE_DIR;

// A file that can't be opened gives an empty vector, not an error, so callers check the size
// before they slice it.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two frame buffers at the sizes the movie asks for, registered with it.
struct Buffers {
  // The movie gets raw pointers into these vectors, so they must not be resized, and this object
  // must outlive the last decode.
  BinkFrameBuffers info = {};
  std::vector<uint8_t> planes[BINK_MAX_FRAME_BUFFERS][4];

  explicit Buffers(HBINK movie) {
    BinkGetFrameBuffersInfo(movie, &info);
    for (int b = 0; b < BINK_MAX_FRAME_BUFFERS; b++) {
      // This order fixes the plane index used by the tests: 0 is Y, 1 is Cr, 2 is Cb, 3 is alpha.
      BinkPlane* p[4] = {&info.frames[b].yPlane, &info.frames[b].cRPlane, &info.frames[b].cBPlane, &info.frames[b].aPlane};
      for (int k = 0; k < 4; k++) {
        if (!p[k]->allocate) continue;
        const bool luma = k == 0 || k == 3;
        const uint32_t w = luma ? info.yABufferWidth : info.cRcBBufferWidth;
        const uint32_t h = luma ? info.yABufferHeight : info.cRcBBufferHeight;
        // A byte the decoder never writes stays 0xEE and shows up in a comparison.
        planes[b][k].assign(static_cast<size_t>(w) * h, 0xEE);
        p[k]->buffer = planes[b][k].data();
        // Pitch equals width, so rows lie without gaps and a whole plane compares directly with a
        // raw file.
        p[k]->bufferPitch = w;
      }
    }
    BinkRegisterFrameBuffers(movie, &info);
  }
};

struct SoundCapture {
  std::vector<float> stereo;
};

void Capture(const float* samples, uint32_t frames, void* user) {
  auto* c = static_cast<SoundCapture*>(user);
  // One frame is two interleaved floats, left then right.
  c->stereo.insert(c->stereo.end(), samples, samples + frames * 2);
}

// The power of one frequency in the left channel (Goertzel).
double Power(const std::vector<float>& stereo, double hz) {
  const double w = 2.0 * M_PI * hz / 48000.0;
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < stereo.size(); i += 2) {
    const double s = stereo[i] + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
}

class MoviePlayerTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early; otherwise the sink would keep pointing at a
  // SoundCapture on a dead stack frame.
  void TearDown() override {
    BinkSetSoundSinkForTest(nullptr, nullptr);
    const uint32_t all[4] = {0, 1, 2, 3};
    BinkSetSoundTrack(4, all);
  }
};

TEST_F(MoviePlayerTest, AMovieOpensWithItsFramesRateAndTracks) {
  HBINK movie = BinkOpen((kDir + "/tracks.bik").c_str(), 0);
  ASSERT_NE(movie, nullptr) << BinkGetError();
  const BinkMovieInfo* info = BinkGetInfo(movie);
  EXPECT_EQ(info->width, 320u);
  EXPECT_EQ(info->height, 180u);
  EXPECT_EQ(info->frames, 100u);
  EXPECT_EQ(info->frameNum, 1u);
  // Integer division: 30/1 passes, while 30000/1001 would give 29 and fail.
  EXPECT_EQ(info->frameRate / info->frameRateDiv, 30u);
  EXPECT_EQ(info->numTracks, 2u);
  EXPECT_FALSE(info->hasAlpha);
  // Key frames: the first is one; any frame's key frame is at or before it and is its own.
  EXPECT_EQ(BinkGetKeyFrame(movie, 1, BINK_KEY_BEFORE), 1u);
  for (uint32_t f : {2u, 37u, 51u, 100u}) {
    const uint32_t k = BinkGetKeyFrame(movie, f, BINK_KEY_BEFORE);
    EXPECT_LE(k, f);
    EXPECT_EQ(BinkGetKeyFrame(movie, k, BINK_KEY_BEFORE), k);
    const uint32_t after = BinkGetKeyFrame(movie, f, BINK_KEY_AFTER);
    // Zero is taken as no key frame from f onward.
    if (after) {
      EXPECT_GE(after, f);
    }
  }
  BinkClose(movie);
}

// Frame 51 reached by decoding forward and by a jump both equal FFmpeg's own decode of it.
TEST_F(MoviePlayerTest, Frame51MatchesFfmpegsDecodeForwardAndAfterAJump) {
  const std::vector<uint8_t> want = ReadFile(kDir + "/tracks_frame51.yuv");
  // 57600 + 2 * 14400 = 86400 bytes; the slices below rely on it. The file holds Cb before Cr, the
  // reverse of the Buffers order.
  ASSERT_EQ(want.size(), 320u * 180 + 2 * 160 * 90);
  const std::vector<uint8_t> wantY(want.begin(), want.begin() + 320 * 180);
  const std::vector<uint8_t> wantCb(want.begin() + 320 * 180, want.begin() + 320 * 180 + 160 * 90);
  const std::vector<uint8_t> wantCr(want.begin() + 320 * 180 + 160 * 90, want.end());
  for (bool jump : {false, true}) {
    SCOPED_TRACE(jump ? "jump" : "forward");
    HBINK movie = BinkOpen((kDir + "/tracks.bik").c_str(), 0);
    ASSERT_NE(movie, nullptr);
    Buffers buffers(movie);
    if (jump) {
      BinkGoto(movie, 51, BINK_GOTO_QUICK);
    } else {
      // frameNum starts at 1, so 50 decode-and-step pairs end on frame 51, not yet decoded.
      for (int f = 1; f < 51; f++) {
        ASSERT_TRUE(BinkDoFrame(movie));
        BinkNextFrame(movie);
      }
    }
    EXPECT_EQ(BinkGetInfo(movie)->frameNum, 51u);
    ASSERT_TRUE(BinkDoFrame(movie));
    BinkFrameBuffers now;
    BinkGetFrameBuffersInfo(movie, &now);
    // Decodes are expected to alternate between the buffers: going forward, frame 51 is the decode
    // with index 50, and 50 % 2 = 0. After a jump the first decode is expected in buffer 0.
    const int b = static_cast<int>(jump ? 0 : (50 % 2));
    EXPECT_EQ(buffers.planes[b][0], wantY);
    EXPECT_EQ(buffers.planes[b][1], wantCr);
    EXPECT_EQ(buffers.planes[b][2], wantCb);
    BinkClose(movie);
  }
}

TEST_F(MoviePlayerTest, AlphaComesFromTheMoviesAlphaLayer) {
  HBINK movie = BinkOpen((kDir + "/alpha.bik").c_str(), 0);
  ASSERT_NE(movie, nullptr) << BinkGetError();
  EXPECT_TRUE(BinkGetInfo(movie)->hasAlpha);
  Buffers buffers(movie);
  ASSERT_TRUE(buffers.info.frames[0].aPlane.allocate);
  ASSERT_TRUE(BinkDoFrame(movie));
  const std::vector<uint8_t>& a = buffers.planes[0][3];
  for (int y = 0; y < 48; y += 8) {
    // The expected alpha is a ramp across the 64-pixel row: x = 2 gives 8, x = 58 gives 232, each
    // within 12.
    for (int x = 2; x < 60; x += 7) EXPECT_NEAR(a[static_cast<size_t>(y) * 64 + x], x * 4, 12) << x << "," << y;
  }
  BinkClose(movie);
}

TEST_F(MoviePlayerTest, FilesThatAreNoMovieAreRefused) {
  EXPECT_EQ(BinkOpen((kDir + "/missing.bik").c_str(), 0), nullptr);
  EXPECT_EQ(BinkOpen((kDir + "/tracks_frame51.yuv").c_str(), 0), nullptr);
  EXPECT_NE(std::string(BinkGetError()).find("not a WebM movie"), std::string::npos);
  const std::vector<uint8_t> file = ReadFile(kDir + "/tracks.bik");
  EXPECT_EQ(BinkOpenMemory(file.data(), 3, 0), nullptr);
  // Cut files: refused at open or decoding stops; nothing is read or written out of bounds.
  for (size_t cut : {size_t{64}, size_t{4096}, file.size() / 3}) {
    // Declared before the movie is opened, so the bytes stay alive until after BinkClose.
    std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
    HBINK movie = BinkOpenMemory(part.data(), part.size(), BINK_OPEN_FROM_MEMORY);
    if (!movie) continue;
    Buffers buffers(movie);
    for (int f = 0; f < 100 && BinkDoFrame(movie); f++) BinkNextFrame(movie);
    BinkClose(movie);
  }
}

// The chosen track is what plays: 440 Hz on track 0, 1000 Hz on track 1.
TEST_F(MoviePlayerTest, TheChosenTrackIsTheSoundThatPlays) {
  for (uint32_t track : {0u, 1u}) {
    SCOPED_TRACE(track);
    SoundCapture capture;
    BinkSetSoundSinkForTest(Capture, &capture);
    BinkSetSoundTrack(1, &track);
    HBINK movie = BinkOpen((kDir + "/tracks.bik").c_str(), 0);
    ASSERT_NE(movie, nullptr);
    Buffers buffers(movie);
    for (int f = 0; f < 60; f++) {
      ASSERT_TRUE(BinkDoFrame(movie));
      BinkNextFrame(movie);
    }
    BinkClose(movie);
    // 60 frames at 30 per second last two seconds, about 192000 floats at 48 kHz stereo; the bound
    // asks for more than half a second.
    ASSERT_GT(capture.stereo.size(), 48000u);
    const double p440 = Power(capture.stereo, 440), p1000 = Power(capture.stereo, 1000);
    const double chosen = track == 0 ? p440 : p1000, other = track == 0 ? p1000 : p440;
    EXPECT_GT(chosen, 100 * other);
  }
}

}  // namespace
