/*
 * Encodes generated samples to FLAC and checks that the decoder gives the same samples back, from
 * the start, from a middle frame and around a loop, and that bad data ends the sound. The fixture
 * does the work of both the decode thread and the mixer in turn on the test's own thread, so
 * results do not depend on timing. Its one source is shared by the decoders it starts, so a sound
 * is played out before the next begins, and the encoded bytes must live as long as it plays.
 * Header parsing and the seek point search are called directly, without a decoder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/snd_decoder.h"
#include "sound/snd_flac.h"
#include "sound/snd_flac_fixture.h"
#include "sound/snd_mix_pool.h"

namespace {

// Each channel has its own main frequency, so swapped channels would show, and the small i * 7 %
// 13 term keeps the blocks from being smooth. The peak is at most 12000 + 3000 + 12, well inside
// 16 bits.
std::vector<int16_t> Tone(uint32_t frames, uint32_t channels) {
  std::vector<int16_t> out(size_t{frames} * channels);
  for (uint32_t i = 0; i < frames; i++)
    for (uint32_t c = 0; c < channels; c++)
      out[size_t{i} * channels + c] =
          int16_t(12000.0 * std::sin(0.031 * (c + 1) * i) + 3000.0 * std::sin(0.5 * i) + (i * 7 % 13));
  return out;
}

class SndFlacTest : public ::testing::Test {
 protected:
  void SetUp() override { SND_InitDecoders(); }
  void TearDown() override {
    for (SndDecoderInstance* d : made_) SND_DecoderRelease(d);
    // Comes after the releases, so that the decode side gets a turn to deal with the instances
    // just given up.
    SND_FlacServiceAll();
  }

  // A loaded FLAC sound started at a frame; null when no instance could be had.
  SndDecoderInstance* Start(const std::vector<uint8_t>& flac, uint32_t channels, uint32_t frames, bool looping,
                            uint64_t startFrame = 0) {
    source_ = SndSource{};
    source_.channels = channels;
    source_.sampleRate = 48000;
    source_.frameCount = frames;
    // An empty sound still has its (zero-length) place in the zone.
    static const uint8_t kEmpty = 0;
    const uint8_t* data = flac.empty() ? &kEmpty : flac.data();
    source_.dataSize = uint32_t(flac.size());
    source_.data = data;
    source_.looping = looping;
    source_.primed = 1;
    // The format always announces 16 bits and blocks of 1024 frames, whatever the stream really
    // holds; the test of unplayable data relies on that mismatch.
    const SndSoundFormat format{48000, uint32_t(flac.size()), frames, uint8_t(channels), 16, 1024, SND_CODEC_FLAC};
    SndDecoderInstance* d = SND_CreateDecoder(&source_, &format);
    if (!d) return nullptr;
    // Recorded at once, so that TearDown releases the decoder even when an assertion ends the test
    // early.
    made_.push_back(d);
    SND_DecoderSubmit(d, data, uint32_t(flac.size()), true, startFrame);
    return d;
  }

  // The mixer's and the decode thread's turns until the sound has played out or `limit`
  // frames came; interleaved.
  std::vector<int16_t> Play(SndDecoderInstance* d, uint32_t limit, bool* ended) {
    std::vector<int16_t> storage(SND_VOICE_RING_SAMPLES);
    SndVoiceRing ring{storage.data(), 0, 0};
    const uint32_t channels = source_.channels;
    // The ring is counted in frames, so its capacity depends on the channels.
    const uint32_t capacity = SND_VOICE_RING_SAMPLES / channels;
    std::vector<int16_t> out;
    *ended = false;
    // The limit on turns keeps a decoder that never reports its end from hanging the test.
    for (int turn = 0; turn < 10000 && out.size() < size_t{limit} * channels; turn++) {
      SND_FlacSetBudget();
      SND_FlacServiceAll();
      *ended = SND_FillRing(d, &source_, &ring);
      // The oldest unread frame lies `buffered` frames behind the write position. With a capacity
      // of 8, writePos 3 and 5 buffered, that is (3 + 8 - 5) % 8 = 6, and the frames read are 6,
      // 7, 0, 1, 2. Adding the capacity first keeps the unsigned subtraction from wrapping.
      uint32_t at = (ring.writePos + capacity - ring.buffered) % capacity;
      for (uint32_t i = 0; i < ring.buffered; i++, at = (at + 1) % capacity)
        for (uint32_t c = 0; c < channels; c++) out.push_back(storage[size_t{at} * channels + c]);
      // Marks everything as read, so the next fill has the whole ring to write to.
      ring.buffered = 0;
      // Checked only after the ring is drained, since the fill that reports the end may also have
      // brought the last frames.
      if (*ended) break;
    }
    if (out.size() > size_t{limit} * channels) out.resize(size_t{limit} * channels);
    return out;
  }

  SndSource source_{};
  std::vector<SndDecoderInstance*> made_;
};

TEST_F(SndFlacTest, ALoadedSoundDecodesSampleExactAndEnds) {
  struct Case {
    uint32_t channels, frames;
  };
  // The lengths cover exactly one block, less than one block, and several blocks with a short last
  // one: 5000 frames are four of 1024 and one of 904.
  for (const Case& c : {Case{1, 5000}, Case{2, 5000}, Case{1, 1024}, Case{2, 100}, Case{1, 48000}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames");
    const std::vector<int16_t> pcm = Tone(c.frames, c.channels);
    const std::vector<uint8_t> flac = sndtest::EncodeFlac(pcm, {.channels = c.channels});
    ASSERT_FALSE(flac.empty());
    SndDecoderInstance* d = Start(flac, c.channels, c.frames, false);
    ASSERT_NE(d, nullptr);
    bool ended = false;
    // Asks for ten frames more than the sound has, so surplus output would show up as a wrong
    // size.
    const std::vector<int16_t> got = Play(d, c.frames + 10, &ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(got.size(), pcm.size());
    EXPECT_EQ(got, pcm);
  }
}

TEST_F(SndFlacTest, AStartFrameSeeksThereAndALoopRestartsAtFrameZeroWithoutAGap) {
  const uint32_t frames = 6000;
  const std::vector<int16_t> pcm = Tone(frames, 1);
  const std::vector<uint8_t> flac = sndtest::EncodeFlac(pcm);
  bool ended = false;
  // Frame 3000 lies inside the block that begins at 2048, so the decoder has to drop that block's
  // first 952 frames.
  SndDecoderInstance* offset = Start(flac, 1, frames, false, 3000);
  ASSERT_NE(offset, nullptr);
  const std::vector<int16_t> tail = Play(offset, frames, &ended);
  EXPECT_TRUE(ended);
  EXPECT_EQ(tail, std::vector<int16_t>(pcm.begin() + 3000, pcm.end()));

  SndDecoderInstance* loop = Start(flac, 1, frames, true);
  ASSERT_NE(loop, nullptr);
  // Three whole rounds and 500 frames cross the loop point three times, each time from a short
  // last block of 880 frames to frame 0.
  const std::vector<int16_t> looped = Play(loop, 3 * frames + 500, &ended);
  EXPECT_FALSE(ended);
  ASSERT_EQ(looped.size(), size_t{3 * frames + 500});
  for (size_t i = 0; i < looped.size(); i++) ASSERT_EQ(looped[i], pcm[i % frames]) << "frame " << i;
}

TEST_F(SndFlacTest, DataItCannotPlayEndsTheSoundWithoutOverrunningItsRing) {
  const std::vector<int16_t> mono = Tone(9000, 1);
  std::vector<uint8_t> cut = sndtest::EncodeFlac(mono);
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); i++) garbage[i] = uint8_t(i * 131 + 7);
  // `most` also guards the comparison at the end of the loop: it never exceeds the 9000 frames of
  // mono, so std::equal cannot read past them.
  const struct {
    const char* what;
    std::vector<uint8_t> flac;
    uint32_t channels;
    size_t most;  // frames it may give before it stops
  } cases[] = {
      {"cut in half", cut, 1, 9000},
      {"blocks larger than the ring", sndtest::EncodeFlac(mono, {.blockSize = 4608}), 1, 0},
      {"stereo data for a mono sound", sndtest::EncodeFlac(Tone(9000, 2), {.channels = 2}), 1, 0},
      {"not FLAC", garbage, 1, 0},
      {"nothing", {}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SndDecoderInstance* d = Start(c.flac, c.channels, 9000, false);
    ASSERT_NE(d, nullptr);
    bool ended = false;
    // The limit is well above 9000 frames, so the sound has to end by itself and not by reaching
    // the limit.
    const std::vector<int16_t> got = Play(d, 20000, &ended);
    EXPECT_TRUE(ended);
    ASSERT_LE(got.size(), c.most);
    // What it did give is the sound's own start.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), mono.begin()));
  }
}

TEST_F(SndFlacTest, AStreamHeaderNeedsItsSizeBlockAndSeekTableAndBlocksTheRingCanTake) {
  const std::vector<int16_t> pcm = Tone(10000, 2);
  const struct {
    const char* what;
    std::vector<uint8_t> flac;
    bool parses;
  } cases[] = {
      {"complete", sndtest::EncodeFlac(pcm, {.channels = 2, .rate = 44100}), true},
      {"no size block", sndtest::EncodeFlac(pcm, {.channels = 2, .sizeBlock = false}), false},
      {"no seek table", sndtest::EncodeFlac(pcm, {.channels = 2, .seekTable = false}), false},
      {"blocks above 1024 frames", sndtest::EncodeFlac(pcm, {.channels = 2, .blockSize = 2048}), false},
      {"24 bits", sndtest::EncodeFlac(pcm, {.channels = 2, .bits = 24}), false},
      {"no samples", sndtest::EncodeFlac({}, {.channels = 2}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.flac.empty());
    SndFlacHeader header;
    SndFlacSeekPoint* table = nullptr;
    uint32_t count = 0;
    // On success the parser allocates the seek table and the caller frees it with delete[]. On
    // failure the pointer stays null, which delete[] accepts.
    EXPECT_EQ(SND_FlacParseHeader(&header, c.flac.data(), uint32_t(c.flac.size()), &table, &count), c.parses);
    if (c.parses) {
      EXPECT_EQ(header.format.sampleRate, 44100);
      EXPECT_EQ(header.format.channels, 2);
      EXPECT_EQ(header.format.bitsPerSample, 16);
      EXPECT_EQ(header.format.totalFrames, 10000u);
      EXPECT_EQ(header.format.codec, SND_CODEC_FLAC);
      EXPECT_EQ(header.format.dataSize, c.flac.size() - header.headerSize) << "the frames' bytes, from the size block";
      ASSERT_LT(header.headerSize + 1, c.flac.size());
      EXPECT_EQ(c.flac[header.headerSize], 0xFF) << "the first frame's sync follows the header";
      // The mask leaves out the lowest bit, which tells fixed from variable block size and is not
      // part of the sync.
      EXPECT_EQ(c.flac[header.headerSize + 1] & 0xFE, 0xF8);
      ASSERT_GT(count, 1u);
      EXPECT_EQ(table[0].sample, 0u);
    } else {
      EXPECT_EQ(table, nullptr);
    }
    delete[] table;
  }
  // Truncated headers and bytes that are no FLAC at all.
  const std::vector<uint8_t> good = cases[0].flac;
  // The cuts fall before the four-byte "fLaC" marker, inside it, inside the stream info block that
  // follows, and after that block, which ends at byte 42.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, size_t{60}}) {
    SndFlacHeader header;
    SndFlacSeekPoint* table = nullptr;
    uint32_t count = 0;
    EXPECT_FALSE(SND_FlacParseHeader(&header, good.data(), uint32_t(cut), &table, &count)) << cut;
    EXPECT_EQ(table, nullptr);
  }
}

TEST(SndFlacSeek, AStartTimeFallsOnA128FrameStepAndTheLastSeekPointBeforeIt) {
  const SndFlacSeekPoint table[] = {{0, 0, 1024}, {1024, 5000, 1024}, {2048, 9000, 1024}, {4096, 17000, 1024}};
  SndFlacHeader header{};
  header.format.sampleRate = 44100;
  // The start time becomes frames and is rounded to the nearest multiple of 128: 31 ms at 44100 Hz
  // is 1367, or 10.7 steps, so 11 steps make 1408. The last point at or before that is 1024, with
  // offset 5000. A time beyond the end falls back to the last step inside the sound, 15 * 128 =
  // 1920 of 2000.
  const struct {
    uint32_t startMs, total;
    bool whole;
    uint64_t offset, wholeOffset;
    bool found;
  } cases[] = {
      {30, 100000, false, 5000, 0, true},  // 1323 frames go down to 1280
      {31, 100000, false, 5000, 0, true},  // 1367 go up to 1408
      {50, 100000, false, 9000, 0, true},  // 2205 go down to 2176
      {50, 100000, true, 0, 9000, true},   // the whole-buffer offset instead
      {0, 100000, false, 0, 0, false},     // the first point's offset is 0
      {100, 2000, false, 5000, 0, true},   // 4352 past the end of 2000 frames: 1920
      {1000, 100000, false, 17000, 0, true},
  };
  for (const auto& c : cases) {
    header.format.totalFrames = c.total;
    // Both start at 99, so the zeros expected below prove that each output is written on every
    // call, even when no point is found.
    uint64_t offset = 99, whole = 99;
    EXPECT_EQ(SND_FlacFindSeekPoint(&header, c.startMs, table, 4, &offset, &whole, c.whole), c.found) << c.startMs;
    EXPECT_EQ(offset, c.offset) << c.startMs;
    EXPECT_EQ(whole, c.wholeOffset) << c.startMs;
  }
}

}  // namespace
