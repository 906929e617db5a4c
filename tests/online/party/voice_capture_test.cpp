// The local end of voice chat: the codec, the talkers' playback buffers, the microphone's
// frames and level, the recording lines and the saved voice file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/party/party_voice.h"
#include "online/party/voice_capture.h"
#include "online/party/voice_chat.h"
#include "online/party/voice_codec.h"
#include "online/party/voice_mixer.h"
#include "online/party/voice_playback.h"
#include "support/test_dir.h"
#include "support/voice_fakes.h"

namespace {

using voicetest::g_audio;
using voicetest::g_mixer;

// Counted in milliseconds: the 0.001 given to Sys_SetTimeSourceForTest is the seconds in one tick.
// Time moves only where a test adds to it, and no test sets it back, so it keeps growing from one
// test to the next.
uint64_t g_clock = 1000000;
uint64_t Clock() { return g_clock; }

// Root mean square, the loudness measure for a frame: 3 and 4 give sqrt((9 + 16) / 2), about 3.54.
// The sum is a double because the squares of a whole loud frame do not fit an int. n must be above
// 0.
double Rms(const int16_t* s, int n) {
  double sum = 0;
  for (int i = 0; i < n; i++) sum += double(s[i]) * s[i];
  return std::sqrt(sum / n);
}

// The codec functions take no handle, so one encoder and one decoder serve the whole process; each
// test starts both afresh. TearDown also runs after a test that already shut the decoder down, so
// a second shutdown must do no harm.
class VoiceCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VoiceCodec_InitEncoder(VOICE_CODEC_NARROWBAND));
    ASSERT_TRUE(VoiceCodec_InitDecoder(VOICE_CODEC_NARROWBAND));
  }
  void TearDown() override {
    VoiceCodec_ShutdownEncoder();
    VoiceCodec_ShutdownDecoder();
  }
};

// The codec is lossy, so samples are not compared one by one: the test compares average loudness
// over frames whose place in the signal is known. 8000 samples make 50 frames, two periods of 4000
// samples with a burst followed by a silence.
TEST_F(VoiceCodecTest, SpeechSurvivesTheRoundTripAndSilenceStaysQuiet) {
  const int frame = VoiceCodec_GetFrameSize();
  ASSERT_EQ(frame, 160) << "narrowband frames are 20 ms at 8 kHz";
  const std::vector<int16_t> pcm = voicetest::SpeechLike(8000);
  double speechIn = 0, speechOut = 0, silenceOut = 0;
  int speechFrames = 0, silenceFrames = 0;
  for (int at = 0; at + frame <= int(pcm.size()); at += frame) {
    uint8_t bits[VOICE_ENCODED_AREA];
    const int n = VoiceCodec_Encode(&pcm[size_t(at)], bits, sizeof(bits));
    ASSERT_GT(n, 0);
    ASSERT_LT(n, 255) << "a frame must fit its one-byte length";
    int16_t out[160];
    // Decode takes the room in samples but returns bytes: 160 samples give 320.
    ASSERT_EQ(VoiceCodec_Decode(bits, n, out, frame), frame * 2);
    // Frames wholly inside a burst or a silence (the decoder lags a few samples).
    const int phase = at % 4000;
    // Frames start at multiples of 160, so phases 320 to 2240 count as speech and 2560 to 3840 as
    // silence: 13 and 9 frames in each period. The two frames at a burst's start and the one at
    // 2400 are left out, since the decoder's lag mixes loud and quiet there.
    if (phase >= 320 && phase + frame <= 2400) {
      // 20 bytes are 160 bits for each 20 ms, hence 8000 bits a second.
      EXPECT_EQ(n, 20) << "quality 3 is the 8 kbit/s mode from the first frame on";
      speechIn += Rms(&pcm[size_t(at)], frame);
      speechOut += Rms(out, frame);
      speechFrames++;
    } else if (phase >= 2560 && phase + frame <= 4000) {
      silenceOut += Rms(out, frame);
      silenceFrames++;
    }
  }
  // Both counts divide below; a changed frame size or signal that left one window empty would
  // otherwise turn the averages into NaN.
  ASSERT_GT(speechFrames, 0);
  ASSERT_GT(silenceFrames, 0);
  speechIn /= speechFrames;
  speechOut /= speechFrames;
  silenceOut /= silenceFrames;
  EXPECT_GT(speechOut, speechIn * 0.3) << "the decoded bursts keep their loudness";
  EXPECT_LT(speechOut, speechIn * 3.0);
  EXPECT_LT(silenceOut, speechOut * 0.1) << "a silence decodes quiet";
}

TEST_F(VoiceCodecTest, TheDecoderTakesOnlyAWholeFrameOfItsOwnSize) {
  const std::vector<int16_t> pcm = voicetest::SpeechLike(160);
  uint8_t bits[64];
  const int n = VoiceCodec_Encode(pcm.data(), bits, sizeof(bits));
  ASSERT_GT(n, 0);
  int16_t out[VOICE_CODEC_MAX_FRAME_SAMPLES];
  // The size must match exactly: 80 samples is too little room, and 320, though more than enough,
  // is refused as well.
  EXPECT_EQ(VoiceCodec_Decode(bits, n, out, 80), 0) << "a buffer shorter than a frame is never written";
  EXPECT_EQ(VoiceCodec_Decode(bits, n, out, 320), 0);
  EXPECT_EQ(VoiceCodec_Decode(bits, 0, out, 160), 0);
  // Bytes that are no frame at all are decoded or refused, never read past.
  uint8_t noise[7] = {0xFF, 0x01, 0x80, 0x7F, 0x00, 0xAA, 0x55};
  // Arbitrary bytes may happen to decode, so either result passes; what is ruled out is a partial
  // frame, any count between 0 and 320 bytes.
  const int got = VoiceCodec_Decode(noise, sizeof(noise), out, 160);
  EXPECT_TRUE(got == 0 || got == 320);
  VoiceCodec_ShutdownDecoder();
  EXPECT_EQ(VoiceCodec_Decode(bits, n, out, 160), 0) << "no decoder, no samples";
}

// A playback buffer against the fake device: the test moves the play cursor.
class VoicePlaybackTest : public ::testing::Test {
 protected:
  // The fakes go in first, so that the stream is created on the fake device whose cursor and
  // frequency the tests reach through Device().
  void SetUp() override {
    voicetest::InstallFakes();
    stream = VoicePlayback_Create();
    ASSERT_NE(stream, nullptr);
  }
  // Releasing the stream and returning its pool record are two steps. VoiceStream_FreeLast takes
  // no argument and gives back the record taken last, which is the right one because the fixture
  // holds a single stream.
  void TearDown() override {
    VoicePlayback_Release(stream);
    VoiceStream_FreeLast();
    voicetest::RemoveFakes();
  }
  // Counts bytes, not samples, and expects all of them to be taken; a test that overfills the
  // buffer calls VoicePlayback_Write itself.
  void Write(uint32_t bytes) {
    std::vector<uint8_t> pcm(bytes, 1);
    ASSERT_EQ(VoicePlayback_Write(stream, pcm.data(), bytes), int(bytes));
  }
  voicetest::FakeBuffer& Device() { return g_audio.buffers[stream->buffer]; }
  VoiceStream* stream = nullptr;
};

// The steps run on one stream, each starting from the queue the last one left. The two bounds keep
// the rate from flickering: fast begins above 10000 queued bytes and slow below 320, and both last
// until the queue crosses 6000.
TEST_F(VoicePlaybackTest, TheRateRunsFastAboveTenThousandAndSlowBelowThreeHundredTwenty) {
  const uint32_t fast = 8273, normal = 8192, slow = 8110;  // 8192 x 1.01 and x 0.99, truncated
  // The mode follows the queue as it stood before this update takes off what was played. At cursor
  // 6500 the update sees 9000 and stays fast though 5500 remain; only the next one sees 5500 and
  // goes back to normal.
  const struct Step {
    uint32_t write, cursor;
    uint8_t mode;
    uint32_t frequency;
    int32_t queuedAfter;
  } steps[] = {
      {12000, 0, VOICE_RATE_FASTER, fast, 12000},   // starts playing, far ahead
      {0, 3000, VOICE_RATE_FASTER, fast, 9000},     // below 10000 but above 6000: still fast
      {0, 6500, VOICE_RATE_FASTER, fast, 5500},     // 6500 played in all
      {0, 7000, VOICE_RATE_NORMAL, normal, 5000},   // 5500 queued is at most 6000: normal
      {0, 11900, VOICE_RATE_NORMAL, normal, 100},   // normal between the bounds
      {0, 11950, VOICE_RATE_SLOWER, slow, 50},      // 100 is below 320: slow
      {5000, 11960, VOICE_RATE_SLOWER, slow, 5040}, // 5050 is still short of 6000
      {1000, 11970, VOICE_RATE_NORMAL, normal, 6030},  // 6040 reaches 6000: normal again
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "cursor " << s.cursor);
    if (s.write) Write(s.write);
    // The cursor is where the device has played to, so the bytes played are its advance since the
    // last update: from 3000 to 6500 takes 3500 off 9000 and leaves 5500.
    Device().cursor = s.cursor;
    VoicePlayback_Update(stream);
    EXPECT_TRUE(Device().playing);
    EXPECT_EQ(stream->rateMode, s.mode);
    EXPECT_EQ(Device().frequency, s.frequency);
    EXPECT_EQ(stream->queued, s.queuedAfter);
  }
}

// The start threshold includes 6000 itself: the first write plays at once, while 5999 bytes after
// the reset wait for one more. Without that reserve a buffer that ran dry would start and stop on
// each small packet.
TEST_F(VoicePlaybackTest, ARunDryBufferStopsAndStartsAgainOnlyAfterSixThousandBytes) {
  Write(6000);
  VoicePlayback_Update(stream);
  ASSERT_TRUE(Device().playing);
  // The device cursor runs round the buffer, so the position is taken modulo its size.
  Device().cursor = 6000 % VOICE_STREAM_BYTES;
  VoicePlayback_Update(stream);
  EXPECT_FALSE(Device().playing) << "everything played: the buffer resets";
  EXPECT_EQ(stream->queued, 0);
  EXPECT_EQ(stream->writePos, 0u);
  EXPECT_EQ(Device().cursor, 0u);
  Write(5999);
  VoicePlayback_Update(stream);
  EXPECT_FALSE(Device().playing) << "5999 bytes wait";
  Write(1);
  VoicePlayback_Update(stream);
  EXPECT_TRUE(Device().playing);
}

// A write takes as much as there is room for and returns that count, so a caller must not assume
// that everything was queued. Old bytes are 2 and new ones 7, which shows where the second write
// landed.
TEST_F(VoicePlaybackTest, AFullBufferTakesOnlyWhatFitsAndTheWriteWraps) {
  std::vector<uint8_t> pcm(VOICE_STREAM_BYTES + 100, 2);
  EXPECT_EQ(VoicePlayback_Write(stream, pcm.data(), uint32_t(pcm.size())), int(VOICE_STREAM_BYTES));
  EXPECT_EQ(VoicePlayback_Write(stream, pcm.data(), 10), 0) << "nothing fits a full buffer";
  // Starts playback at cursor 0. The next update then measures 1000 played bytes, which is the
  // room the last write fills exactly.
  VoicePlayback_Update(stream);
  Device().cursor = 1000;
  VoicePlayback_Update(stream);
  EXPECT_EQ(stream->queued, int32_t(VOICE_STREAM_BYTES - 1000));
  pcm.assign(1000, 7);
  EXPECT_EQ(VoicePlayback_Write(stream, pcm.data(), 1000), 1000);
  EXPECT_EQ(Device().data[0], 7) << "the write position wrapped to the buffer's start";
  EXPECT_EQ(Device().data[999], 7);
  // The first byte behind the new data still holds the old value: the wrapped write stopped after
  // its 1000 bytes.
  EXPECT_EQ(Device().data[1000], 2);
}

// Records are handed out and returned like a stack, so after every one is freed the next
// allocation must be the first record again. Had the failed create kept it, the pool would hand
// out the second.
TEST(VoiceStreamPoolTest, NineteenRecordsAndACreateThatFailsGivesItsRecordBack) {
  voicetest::InstallFakes();
  std::vector<VoiceStream*> taken;
  for (int i = 0; i < VOICE_STREAM_POOL; i++) taken.push_back(VoiceStream_Alloc());
  EXPECT_EQ(VoiceStream_Alloc(), nullptr) << "the pool holds 19";
  for (int i = 0; i < VOICE_STREAM_POOL; i++) VoiceStream_FreeLast();
  g_audio.failCreate = true;
  EXPECT_EQ(VoicePlayback_Create(), nullptr);
  VoiceStream* first = VoiceStream_Alloc();
  EXPECT_EQ(first, taken[0]) << "the failed create released its record";
  VoiceStream_FreeLast();
  voicetest::RemoveFakes();
}

// The whole local end started on the fakes, with a clock the test holds still.
class VoiceLocalTest : public ::testing::Test {
 protected:
  // The mixer lines are filled in before Voice_Init, because starting up saves their state and
  // sets level and mute. Push to talk is switched off so that the microphone level alone decides
  // who talks, and the chat reset clears what earlier tests queued.
  void SetUp() override {
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Sys_SetTimeSourceForTest(Clock, 0.001);
    voicetest::InstallFakes();
    g_mixer.lines = {{}, {.hasLine = false}, {.failRead = true}, {.volume = 100, .muted = true}};
    g_mixer.lines[0].volume = 4000;
    Dvar_RegisterBool(VOICE_DVAR_ENABLED, "cl_voice", true, 0);
    Voice_Init();
    Dvar_SetBoolByHash(Dvar_HashName("cl_pushToTalk"), "cl_pushToTalk", false);
    Dvar_SetBoolByHash(VOICE_DVAR_ENABLED, "cl_voice", true);
    Voice_ResetChatForTest();
  }
  // Voice_Shutdown writes the saved volumes and mutes back to the lines, so it has to run while
  // the fake mixer is still installed.
  void TearDown() override {
    Voice_Shutdown();
    voicetest::RemoveFakes();
    Sys_SetTimeSourceForTest(nullptr, 0);
  }
  // A block at a steady level, as the microphone hands it over.
  static void Block(int samples, int16_t value) {
    // A new buffer for each block, because VoiceCapture_OnData applies the gain in place. The
    // sizes agree: samples * 2 bytes, two bytes to a sample, one channel.
    std::vector<int16_t> pcm(size_t(samples), value);
    VoiceCapture_OnData(pcm.data(), samples * 2, samples, 2, 8192, 1);
  }
  // Loud enough to be talking once the level ring has it.
  static void StartTalking() {
    // 80 samples are too few for a frame of 160, and they arrive before the talking state is set,
    // so the tests start with no kept samples.
    Block(80, 8000);
    Voice_UpdateLevel(0.1f);
    ASSERT_TRUE(Voice_IsLocalTalking());
    // A frame 200 ms after the last send goes out at once: later ones wait in the queue.
    g_clock += 1000;
    const uint8_t one = 1;
    // This one-byte frame uses up the send that goes out at once. Frames encoded after it stay
    // queued, since the clock stands still, and can be counted.
    Voice_QueueFrame(1, &one);
  }
};

// The 4 new samples must come in one block: blocks of 1 and then 3 add up to four, yet give no
// frame. The test queues 4 frames at most, fewer than the ten that would send the queue and empty
// the count.
TEST_F(VoiceLocalTest, NoFrameIsEncodedUntilAWholeFrameOfSamplesIsTogether) {
  StartTalking();
  ASSERT_EQ(Voice_GetQueuedFrameCount(), 0);
  const struct Step {
    int samples;
    int framesAfter;
  } steps[] = {
      {100, 0},  // 100 kept
      {59, 0},   // 159 kept: one short
      {1, 0},    // a frame takes at most 156 kept samples: it needs 4 new ones
      {3, 0},    // 3 new are still one short
      {4, 1},    // 156 kept and 4 new: a frame; the other kept samples are dropped
      {319, 2},  // a frame from the block alone, 159 kept
      {161, 3},  // 156 kept + 4 new, then 157 kept: short of a frame
      {4, 4},
  };
  for (const Step& s : steps) {
    Block(s.samples, 9000);
    EXPECT_EQ(Voice_GetQueuedFrameCount(), s.framesAfter) << "after a block of " << s.samples;
  }
}

// In samples the threshold is 0.05 x 32767, about 1638, so the blocks of 1600 and 1700 fall on
// either side of it.
TEST_F(VoiceLocalTest, TheLevelPeakDecidesTalkingWithoutPushToTalk) {
  EXPECT_FALSE(Voice_IsLocalTalking()) << "a silent ring";
  // 3276.8 / 65536 of full scale is the threshold: a level of 1638 is just under it.
  Block(160, 1600);
  Voice_UpdateLevel(0.1f);
  EXPECT_FALSE(Voice_IsLocalTalking());
  Block(160, 1700);
  Voice_UpdateLevel(0.1f);
  EXPECT_TRUE(Voice_IsLocalTalking());
  // While talking the ring waits out the hold (a tenth of 0.5 s) before it takes a sample.
  Block(160, 0);
  // 0.01 s is inside the hold of 0.05 s, so the silent block is not looked at yet. Each 0.1 s step
  // in the loop below is longer than the hold and puts one quiet sample into the ring.
  Voice_UpdateLevel(0.01f);
  EXPECT_TRUE(Voice_IsLocalTalking()) << "held";
  for (int i = 0; i < VOICE_LEVEL_RING; i++) Voice_UpdateLevel(0.1f);
  EXPECT_FALSE(Voice_IsLocalTalking()) << "ten quiet samples push the peak out";
  // The gain scales the samples and the level with them.
  Dvar_SetFloatByHash(Dvar_HashName("winvoice_mic_scaler"), "winvoice_mic_scaler", 2.0f);
  Voice_CaptureFrame(nullptr, 0);
  std::vector<int16_t> pcm(10, 1000);
  VoiceCapture_OnData(pcm.data(), 20, 10, 2, 8192, 1);
  // The caller's own buffer shows the gain: 1000 x 1.5, although 2.0 was set.
  EXPECT_EQ(pcm[0], 1500) << "the gain is clamped to 1.5";
  float meter = 0;
  // The readings are averaged, so the ring must be filled with the same level before the mean
  // equals it: 1500 / 32767, about 0.046.
  for (int i = 0; i < VOICE_METER_RING; i++) meter = Voice_GetLevel();
  EXPECT_NEAR(meter, 1500.0f / 32767.0f, 1e-5) << "the meter averages six readings";
}

// Mixer_GetDevice counts the kept lines, not the devices: with device 1 skipped, entry 1 is device
// 2 and entry 2 is device 3. A saved volume of -1 marks a line that shutdown must not restore.
TEST_F(VoiceLocalTest, RecordingLinesAreSetAtStartAndGivenBackAtShutdown) {
  // Device 1 has no line; device 2's reads fail; devices 0 and 3 are used.
  EXPECT_EQ(Mixer_GetDevice(0)->deviceId, 0);
  EXPECT_EQ(Mixer_GetDevice(1)->deviceId, 2);
  EXPECT_EQ(Mixer_GetDevice(1)->savedVolume, -1) << "a failed read";
  EXPECT_EQ(Mixer_GetDevice(2)->deviceId, 3);
  EXPECT_FALSE(Mixer_GetDevice(3)->inUse);
  EXPECT_EQ(g_mixer.lines[0].volume, 65535u) << "winvoice_mic_reclevel";
  EXPECT_FALSE(g_mixer.lines[3].muted) << "winvoice_mic_mute";
  Dvar_SetFloatByHash(Dvar_HashName("winvoice_mic_reclevel"), "winvoice_mic_reclevel", 30000.0f);
  Voice_UpdatePlayback(0);
  EXPECT_EQ(g_mixer.lines[0].volume, 30000u) << "a changed level reaches the lines";
  // A value that nothing else sets: if shutdown wrote to this line, 777 would be gone.
  g_mixer.lines[2].volume = 777;
  Voice_Shutdown();
  EXPECT_EQ(g_mixer.lines[0].volume, 4000u);
  EXPECT_EQ(g_mixer.lines[3].volume, 100u);
  EXPECT_TRUE(g_mixer.lines[3].muted);
  EXPECT_EQ(g_mixer.lines[2].volume, 777u) << "a line whose volume could not be read is left as it is";
  EXPECT_FALSE(Mixer_GetDevice(0)->inUse);
}

// Works on the mixer alone, without Voice_Init, so the test finds the devices and clears the table
// itself; otherwise its entries would remain for the next test.
TEST(VoiceMixerTest, AtMostEightLinesAreKept) {
  voicetest::InstallFakes();
  g_mixer.lines.assign(10, {});
  Mixer_FindDevices();
  EXPECT_TRUE(Mixer_GetDevice(7)->inUse);
  EXPECT_EQ(Mixer_GetDevice(8), nullptr);
  Mixer_SetVolume(5);
  EXPECT_EQ(g_mixer.lines[7].volume, 5u);
  EXPECT_EQ(g_mixer.lines[8].volume, 0u) << "the ninth device is ignored";
  Mixer_Clear();
  voicetest::RemoveFakes();
}

TEST_F(VoiceLocalTest, ReceivedFramesPlayOnTheirTalkersBuffer) {
  VoiceCodec_InitEncoder(VOICE_CODEC_NARROWBAND);
  const std::vector<int16_t> pcm = voicetest::SpeechLike(160);
  uint8_t bits[64];
  const int n = VoiceCodec_Encode(pcm.data(), bits, sizeof(bits));
  // The return value is the number of bytes consumed, so 0 for talker 18 means that the data was
  // refused.
  EXPECT_EQ(Voice_PlayFrames(nullptr, 4, bits, n), n);
  EXPECT_EQ(Voice_GetLastVoiceTime(4), uint32_t(Sys_GetTimeMs()));
  EXPECT_EQ(Voice_PlayFrames(nullptr, 18, bits, n), 0) << "no talker 18";
  EXPECT_EQ(Voice_GetLastVoiceTime(5), 0u);
  // Which buffer a talker gets is not fixed, so all are summed. The total of one frame also shows
  // that the refused call wrote nothing.
  int written = 0;
  for (const voicetest::FakeBuffer& b : g_audio.buffers) written += int(b.written);
  EXPECT_EQ(written, 320) << "one frame of samples on one buffer";
}

// The saved voice file is a PCM WAV after every packet.
class VoiceSaveTest : public ::testing::Test {
 protected:
  // The main thread and the hunk are set up once per process, whereas directory, dvars and file
  // system are new for each test. The working directory changes before FS_Start, so that its paths
  // resolve inside the scratch directory.
  void SetUp() override {
    static bool ready = false;
    if (!ready) {
      Sys_InitMainThread();
      Hunk_Init();
      ready = true;
    }
    oldDir_ = std::filesystem::current_path();
    dir_ = TestScratchDir("q7_voice_");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "main");
    std::ofstream(dir_ / "main/fileSysCheck.cfg") << "// start check\n";
    std::filesystem::current_path(dir_);
    Dvar_Shutdown();
    Dvar_Init();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    FS_Start();
    voicetest::InstallFakes();
    Voice_Init();
  }
  // Undoes SetUp from the voice layer down. The old working directory comes back before the
  // scratch one is removed, because Windows does not delete a process's current directory. The
  // last Dvar_Init leaves later tests a usable table.
  void TearDown() override {
    Voice_Shutdown();
    voicetest::RemoveFakes();
    FS_Shutdown();
    Dvar_Shutdown();
    Dvar_Init();
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path oldDir_, dir_;
};

// Each byte is widened before its shift; as an int, a high byte shifted by 24 could reach the sign
// bit. The caller must make sure that four bytes exist at the offset.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The file is read again after each packet while voice is still running, so the sizes in the
// header must already be right on disk and not only after a shutdown.
TEST_F(VoiceSaveTest, SavedVoiceIsAValidPcmWavAfterEachPacket) {
  Dvar_SetBoolByHash(Dvar_HashName("winvoice_save_voice"), "winvoice_save_voice", true);
  const std::vector<int16_t> pcm = voicetest::SpeechLike(320);
  for (int packet = 1; packet <= 2; packet++) {
    uint8_t bits[64];
    const int n = VoiceCodec_Encode(&pcm[size_t(packet - 1) * 160], bits, sizeof(bits));
    ASSERT_EQ(Voice_PlayFrames(nullptr, 2, bits, n), n);
    std::ifstream in(dir_ / "main" / VOICE_SAVE_FILE, std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 header bytes and 320 bytes a frame: 364, then 684. It asserts, because the fixed offsets
    // below need at least the header.
    ASSERT_EQ(wav.size(), 44u + 320u * packet);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(wav, 16), 16u);
    EXPECT_EQ(wav[20] | wav[21] << 8, 1) << "PCM";
    EXPECT_EQ(wav[22] | wav[23] << 8, 1) << "mono";
    EXPECT_EQ(Le32(wav, 24), 8192u);
    // Bytes a second: 8192 samples of 2 bytes on one channel.
    EXPECT_EQ(Le32(wav, 28), 16384u);
    EXPECT_EQ(wav[32] | wav[33] << 8, 2);
    EXPECT_EQ(wav[34] | wav[35] << 8, 16);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(Le32(wav, 40), 320u * packet);
  }
}

}  // namespace
