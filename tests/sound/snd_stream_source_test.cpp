// Streamed mixer voices fed through their stream states: chunks read by the stream jobs (served
// here by the test instead of the stream thread), decoded (the decode thread's work done here
// too) and drained from the voice's ring as the mix would.

#include "sound/snd_stream_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "sound/snd_decoder.h"
#include "sound/snd_flac.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_stream_job.h"
#include "snd_flac_fixture.h"
#include "snd_stream_fixture.h"

namespace {

// Pseudo-random stereo samples: FLAC barely compresses them, so the file spans several chunks.
std::vector<int16_t> Noise(size_t frames, uint32_t seed) {
  std::vector<int16_t> samples(frames * 2);
  for (int16_t& s : samples) {
    // The multiplication wraps in 32 bits by design. The sample is taken from the upper half,
    // because the low bits of such a generator repeat quickly; 0 to 65535 less 32768 covers the
    // full 16-bit range. The same seed gives the same samples, so a test can compare what it hears
    // with what it encoded.
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768);
  }
  return samples;
}

// Gives the mixer, the decode work and the stream jobs their turns on one thread, so a test
// decides how far each of them gets. TearDown then checks that no stream state, request reference
// or open file is left behind.
class SndStreamSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    previous_ = DB_ActiveFileSys;
    DB_ActiveFileSys = &fs_;
    // Held as the stream thread holds it while serving: the test serves the jobs itself.
    Sys_EnterCriticalSection(CRITSECT_STREAM_FILES);
    SND_SetStreamScratch();
    SND_ResetStreamSlots();
    SND_InitDecoders();
    SND_InitVoicePool();
    SND_InitStreamReads();
  }
  void TearDown() override {
    SND_ReleaseAllVoices();
    for (SndMixerVoice* v : voices_) {
      SND_StopMixerVoice(v);
      // A stopped voice may still have a fade to play, and nothing mixes here to play it; with the
      // count at 0 the release below can free the voice at once.
      v->fadeOutCount = 0;
    }
    SND_ReleaseAllVoices();
    SND_FlacServiceAll();
    EXPECT_EQ(SND_StreamStatesInUse(), 0) << "a stream state outlived its voice";
    for (int i = 0; i < SND_STREAM_REQUEST_COUNT; i++)
      EXPECT_EQ(SND_GetStreamRequest(i)->refCount.load(), 0u) << "request " << i << " still held";
    SND_ShutdownStreamReads();
    Sys_LeaveCriticalSection(CRITSECT_STREAM_FILES);
    // Compared after the shutdown, because slots keep their files open between reads.
    EXPECT_EQ(fs_.opens, fs_.closes) << "a stream file stayed open";
    DB_ActiveFileSys = previous_;
  }

  const SndAlias* Alias(const char* name, uint32_t flags) {
    // The alias and the file keep raw pointers to the characters, so the string gets a heap object
    // of its own. Held directly in the vector, a short string would take its characters along when
    // the vector grows.
    names_.push_back(std::make_unique<std::string>(name));
    auto file = std::make_unique<SndSoundFile>();
    *file = SndSoundFile{};
    file->kind = SND_SOURCE_STREAMED;
    file->file.names[0] = "music";
    file->file.names[1] = names_.back()->c_str();
    auto alias = std::make_unique<SndAlias>();
    *alias = SndAlias{};
    alias->name = names_.back()->c_str();
    alias->soundFile = file.get();
    alias->flags = flags | SND_ALIAS_2D;
    files_.push_back(std::move(file));
    aliases_.push_back(std::move(alias));
    return aliases_.back().get();
  }
  SndMixerVoice* Start(const SndAlias* alias, int slot, int32_t startMs = 0) {
    SndMixerVoice* v = SND_StartStreamedMixerVoice(alias, slot, 0, startMs, nullptr, 0, 0);
    if (v) voices_.push_back(v);
    return v;
  }
  static void Serve() {
    for (int i = 0; i < SND_STREAM_JOB_COUNT; i++) SND_ServeStreamJob();
  }
  // One mixer pass, the decode thread's turn and the stream thread's.
  static void Pass() {
    // The mixer asks for chunks first and the reads are served last, so a chunk requested in this
    // pass is there for the next one.
    SND_UpdateVoices();
    SND_FlacSetBudget();
    SND_FlacServiceAll();
    Serve();
  }
  // What the mix would take from the voice's ring.
  static void Drain(SndMixerVoice* v, std::vector<int16_t>* out) {
    const uint32_t channels = v->source.channels;
    // A voice whose format is not known yet has no channel count to divide by.
    if (!channels) return;
    const uint32_t capacity = SND_VOICE_RING_SAMPLES / channels;
    // The oldest frame lies buffered frames behind writePos; adding the capacity first keeps the
    // unsigned subtraction from wrapping. With a capacity of 1000, writePos 100 and 300 buffered,
    // reading starts at 800, runs to 999 and goes on from 0 to 99.
    uint32_t at = (v->ring.writePos + capacity - v->ring.buffered) % capacity;
    for (uint32_t i = 0; i < v->ring.buffered; i++, at = (at + 1) % capacity)
      out->insert(out->end(), v->ring.samples + size_t{at} * channels, v->ring.samples + size_t{at + 1} * channels);
    // The read position is derived from writePos and this count, so clearing the count is enough
    // to empty the ring.
    v->ring.buffered = 0;
  }
  // Counts records and not references: a chunk shared by two voices counts once.
  static int RequestsHeld() {
    int n = 0;
    for (int i = 0; i < SND_STREAM_REQUEST_COUNT; i++) n += SND_GetStreamRequest(i)->refCount.load() != 0;
    return n;
  }
  void AddFlac(const char* name, const std::vector<int16_t>& samples) {
    sndtest::FlacOptions options;
    options.channels = 2;
    fs_.files[sndtest::LoosePath(name)] = sndtest::EncodeFlac(samples, options);
    // Three chunks are 393216 bytes, and the 120000 stereo frames used here are 480000 bytes
    // uncompressed, which is why the samples have to resist compression.
    ASSERT_GT(fs_.files[sndtest::LoosePath(name)].size(), 3u * SND_STREAM_REQUEST_SIZE) << "spans several chunks";
  }

  sndtest::MemoryStreamFS fs_;
  DB_FileSysInterface* previous_ = nullptr;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<std::unique_ptr<SndSoundFile>> files_;
  std::vector<std::unique_ptr<SndAlias>> aliases_;
  std::vector<SndMixerVoice*> voices_;
};

TEST_F(SndStreamSourceTest, AStreamedFlacPlaysWholeAndExactThenFinishes) {
  const std::vector<int16_t> samples = Noise(120000, 7);
  AddFlac("noise", samples);
  SndMixerVoice* v = Start(Alias("noise", 0), 3);
  ASSERT_NE(v, nullptr);
  SndStreamState* s = v->source.stream;
  ASSERT_NE(s, nullptr);

  // The first pass asks for the head of the file without knowing its header.
  SND_UpdateVoices();
  ASSERT_NE(s->current, nullptr);
  EXPECT_EQ(s->current->requestedOffset, 0u);
  EXPECT_EQ(s->current->size, SND_STREAM_REQUEST_SIZE);
  // The codec is known only from the header, so no decoder can be chosen before the first chunk
  // has arrived.
  EXPECT_EQ(v->decoder, nullptr);
  Serve();

  // The decode thread lags behind the mixer, waking only every fifth pass: the ring runs dry
  // now and then, which must cost time but never a frame, the last ones included.
  std::vector<int16_t> heard;
  size_t mostHeld = 0;
  // The limit makes a voice that does not end fail the test instead of hanging it.
  for (int pass = 0; pass < 4000 && !SND_VoiceSourceEnded(v); pass++) {
    SND_UpdateVoices();
    if (pass % 5 == 0) {
      SND_FlacSetBudget();
      SND_FlacServiceAll();
    }
    Serve();
    mostHeld = std::max<size_t>(mostHeld, RequestsHeld());
    Drain(v, &heard);
  }
  EXPECT_TRUE(SND_VoiceSourceEnded(v));
  EXPECT_TRUE(s->format.codec == SND_CODEC_FLAC && s->format.channels == 2);
  EXPECT_EQ(SND_GetStreamSlot(3)->playFormat.totalFrames, 120000u) << "the slot learnt the header";
  EXPECT_LE(mostHeld, 3u) << "two decoder slots and one read";
  ASSERT_EQ(heard.size(), samples.size());
  EXPECT_TRUE(heard == samples) << "sample-exact";
}

TEST_F(SndStreamSourceTest, VoicesFromTheStartShareChunksAndAStartOffsetNeverShares) {
  AddFlac("shared", Noise(120000, 3));
  const SndAlias* alias = Alias("shared", 0);
  // The seeking voice first: its read of the first chunk is pending when the others ask.
  SndMixerVoice* late = Start(alias, 2, 1000);
  SND_UpdateVoices();
  SndMixerVoice* a = Start(alias, 0);
  SndMixerVoice* b = Start(alias, 1);
  ASSERT_TRUE(a && b && late);
  std::vector<int16_t> sink;
  int shared = 0;
  for (int pass = 0; pass < 2000 && !SND_VoiceSourceEnded(a); pass++) {
    SND_UpdateVoices();
    const StreamReadRequest* current = a->source.stream->current;
    EXPECT_EQ(current, b->source.stream->current) << "pass " << pass;
    // Two null pointers are equal as well, so the passes with a real shared chunk are counted;
    // without the count the comparison above could succeed with nothing shared.
    shared += current != nullptr;
    // The late voice may have no chunk pending either, and two nulls would fail the check for
    // being different.
    if (current) {
      EXPECT_NE(late->source.stream->current, current) << "pass " << pass;
    }
    SND_FlacSetBudget();
    SND_FlacServiceAll();
    Serve();
    // The late voice is drained too, so that it keeps moving instead of stalling on a full ring.
    // What lands in the sink is not looked at.
    for (SndMixerVoice* v : {a, b, late}) Drain(v, &sink);
  }
  // The loop watches a alone; as both voices run in step, b must have ended in the same pass.
  EXPECT_TRUE(SND_VoiceSourceEnded(a) && SND_VoiceSourceEnded(b));
  EXPECT_GE(shared, 3) << "every chunk of the sound";
}

// The first chunk's header tells the total size: whether that chunk is also the last, and where
// the next read starts.
TEST_F(SndStreamSourceTest, TheFirstChunkIsTheLastOnlyWhenTheSoundEndsInIt) {
  // A chunk is 0x20000 bytes. At 0x20001 one byte is left over, so the update that takes the first
  // chunk also asks for the second. Played once, that second read is the last and the position
  // stops at 0x20001. Looping, it reaches the end and the position wraps to 0, and no read counts
  // as the last.
  struct Case {
    const char* what;
    uint32_t total;
    bool looping;
    bool firstIsLast;
    bool lastRequested;
    uint32_t readPosition;
  } cases[] = {
      {"exactly one chunk", 0x20000, false, true, true, 0x20000},
      {"exactly one chunk, looping: the decoder loops in it", 0x20000, true, true, true, 0x20000},
      {"one byte more", 0x20001, false, false, true, 0x20001},
      {"one byte more, looping: the reads wrap", 0x20001, true, false, false, 0},
  };
  fs_.files[sndtest::LoosePath("pcm")] = std::vector<uint8_t>(0x30000);
  // The request keeps a pointer to these bytes and no copy, so they have to outlive the voices
  // that play them.
  static std::vector<uint8_t> chunk(SND_STREAM_REQUEST_SIZE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndMixerVoice* v = Start(Alias("pcm", c.looping ? SND_ALIAS_LOOPING : 0), 4);
    ASSERT_NE(v, nullptr);
    SndStreamState* s = v->source.stream;
    // The first chunk as its read job leaves it: PCM after a header of 0 bytes.
    StreamReadRequest first{};
    SND_MakeMemoryRequest(&first, 0, chunk.data(), SND_STREAM_REQUEST_SIZE);
    first.format = SndSoundFormat{48000, c.total, c.total / 2, 1, 16, 2, SND_CODEC_PCM};
    first.headerBytes = 0;
    s->current = &first;
    SND_UpdateVoices();
    ASSERT_NE(v->decoder, nullptr);
    EXPECT_EQ(v->source.headerKnown, 1u);
    EXPECT_EQ(s->last == &first, c.firstIsLast);
    EXPECT_EQ(v->source.lastRequested != 0, c.lastRequested);
    EXPECT_EQ(s->readPosition, c.readPosition);
    EXPECT_EQ(s->decoderSlots[0], &first) << "handed to the decoder";
    EXPECT_EQ(s->submitted[0], 1u);
    SND_StopMixerVoice(v);
    v->fadeOutCount = 0;
    // Released inside the loop because first lives on this iteration's stack, and the voice must
    // have let go of it before it disappears.
    SND_ReleaseVoices();
    // The voice is already released, so TearDown must not stop it a second time.
    voices_.clear();
    EXPECT_EQ(first.refCount.load(), 0u);
  }
}

TEST_F(SndStreamSourceTest, AFailedReadEndsTheVoiceOnceItsRingHasPlayed) {
  const std::vector<int16_t> samples = Noise(120000, 11);
  AddFlac("whole", samples);
  std::vector<uint8_t> cut = fs_.files[sndtest::LoosePath("whole")];
  cut.resize(0x28000);  // the second chunk's read comes up short of what the header promised
  fs_.files[sndtest::LoosePath("cut")] = cut;
  // The rows fail at different moments: the absent file at its first read, before there is any
  // sound, and the cut file after a whole first chunk of 0x20000 bytes has been delivered.
  struct Case {
    const char* what;
    const char* file;
    bool heardSome;
  } cases[] = {{"no such file", "missing", false}, {"a file cut short", "cut", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndMixerVoice* v = Start(Alias(c.file, 0), 5);
    ASSERT_NE(v, nullptr);
    std::vector<int16_t> heard;
    int pass = 0;
    for (; pass < 2000 && !SND_VoiceSourceEnded(v); pass++) {
      Pass();
      // source.ended says that no more data will come; SND_VoiceSourceEnded also waits until the
      // ring is empty.
      if (v->source.ended && v->ring.buffered) {
        EXPECT_FALSE(SND_VoiceSourceEnded(v)) << "the ring plays out first";
      }
      Drain(v, &heard);
    }
    EXPECT_TRUE(SND_VoiceSourceEnded(v));
    EXPECT_EQ(v->source.ended, 1u);
    EXPECT_EQ(!heard.empty(), c.heardSome);
    EXPECT_LT(heard.size(), samples.size());
    // Holds trivially for the absent file, where nothing was heard.
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), samples.begin())) << "what played was the sound's start";
    SND_StopMixerVoice(v);
    v->fadeOutCount = 0;
    SND_ReleaseVoices();
    SND_FlacServiceAll();
    voices_.clear();
  }
}

TEST_F(SndStreamSourceTest, AHeadPlaysAtOnceAndTheFileIsReadFromItsEnd) {
  // A PCM sound whose first 0x8000 bytes are loaded with the alias; the rest is read from the
  // file after its 64-byte header.
  constexpr uint32_t kHeader = 64, kHead = 0x8000, kTotal = 0x30000;
  std::vector<uint8_t> file = sndtest::Pattern(kHeader + kTotal, 2);
  fs_.files[sndtest::LoosePath("voice")] = file;
  const SndAlias* alias = Alias("voice", 0);
  LoadedSound loaded{};
  // The head points into the file's own bytes, so the whole sound, across the seam between memory
  // and file, can be compared with one continuous block.
  loaded.data.data = file.data() + kHeader;
  loaded.data.dataSize = kHead;
  loaded.data.format = SndSoundFormat{48000, kTotal, kTotal / 2, 1, 16, 2, SND_CODEC_PCM};
  // The entry that Alias has just stored is turned from a plain streamed file into a sound file
  // with a loaded head.
  SndSoundFile* source = files_.back().get();
  source->kind = SND_SOURCE_SOUND_FILE;
  source->soundFile = SoundFile{};
  source->soundFile.loaded = &loaded;
  source->soundFile.location.names[0] = "music";
  source->soundFile.location.names[1] = "voice";
  // The file is not FLAC, so its header cannot be parsed; its size has to come with the location,
  // where it is stored as raw bytes.
  std::memcpy(source->soundFile.location.bytes4, &kHeader, sizeof(kHeader));

  // A slot takes a header only for its current sequence, so that number is passed on; with another
  // one headerValid would stay 0 below. Start passes no head, hence the direct call.
  SndMixerVoice* v = SND_StartStreamedMixerVoice(alias, 6, SND_GetStreamSlot(6)->jobSequence.load(), 0,
                                                 loaded.data.data, kHead, 0);
  ASSERT_NE(v, nullptr);
  // Noted by hand so that TearDown stops this voice as well.
  voices_.push_back(v);
  ASSERT_NE(v->decoder, nullptr) << "the head's format is known at the start";
  EXPECT_EQ(SND_GetStreamSlot(6)->headerValid, 1u);
  SND_UpdateVoices();
  std::vector<int16_t> heard;
  // No read job has been served yet, so these samples can come only from the loaded head.
  Drain(v, &heard);
  EXPECT_FALSE(heard.empty()) << "the head plays in the first pass";
  ASSERT_NE(v->source.stream->current, nullptr);
  EXPECT_EQ(v->source.stream->current->requestedOffset, kHead) << "the file's first chunk starts where the head ends";
  for (int pass = 0; pass < 2000 && !SND_VoiceSourceEnded(v); pass++) {
    Pass();
    Drain(v, &heard);
  }
  // At two bytes a sample, 0x30000 bytes are 98304 samples. A gap or an overlap where the head
  // ends at 0x8000 would change the count or the contents.
  ASSERT_EQ(heard.size(), kTotal / 2);
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), reinterpret_cast<const int16_t*>(file.data() + kHeader)));
}

TEST_F(SndStreamSourceTest, WithoutAFreeStreamStateNoVoiceStarts) {
  fs_.files[sndtest::LoosePath("pcm")] = std::vector<uint8_t>(16);
  const SndAlias* alias = Alias("pcm", 0);
  // The slot numbers wrap, because it is the stream states that must run out.
  for (int i = 0; i < SND_STREAM_STATE_COUNT; i++) ASSERT_NE(Start(alias, i % SND_STREAM_SLOT_COUNT), nullptr);
  EXPECT_EQ(Start(alias, 0), nullptr);
  // The refused start has neither taken a state nor given one back.
  EXPECT_EQ(SND_StreamStatesInUse(), SND_STREAM_STATE_COUNT);
}

}  // namespace
