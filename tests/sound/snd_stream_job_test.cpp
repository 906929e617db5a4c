/*
 * Drives the stream reads from the bottom up: jobs queued in a ring, the shared request records
 * above them, and last the real stream thread. In the fixture tests the test thread holds the
 * stream-file lock and calls SND_ServeStreamJob itself, so a read happens exactly when the test
 * asks for it. Files come from the in-memory back-end installed as DB_ActiveFileSys. Results come
 * back through the recording callback for plain jobs and through the state of the request record
 * for shared reads. Setup goes back-end, lock, scratch, slots, and teardown lets go in the reverse
 * order.
 */
#include "sound/snd_stream_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "sound/snd.h"
#include "sound/snd_stream_read.h"
#include "sound/snd_stream_thread.h"
#include "snd_flac_fixture.h"
#include "snd_stream_fixture.h"

namespace {

struct Callback {
  int id, status;
  uint32_t bytes;
};
// Global because Record is a plain function and cannot reach the fixture. It needs no lock of its
// own: in the tests that use it, jobs are served and cancelled on the test thread.
std::vector<Callback> g_callbacks;

void Record(int id, int status, uint32_t bytes, StreamReadRequest*) { g_callbacks.push_back({id, status, bytes}); }


class SndStreamJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    // Put back in TearDown, because fs_ dies with the fixture and the global pointer would be left
    // dangling.
    previous_ = DB_ActiveFileSys;
    DB_ActiveFileSys = &fs_;
    // Held as the stream thread holds it while serving: a stream thread that an earlier test's
    // mixer started waits, and the test serves its jobs itself.
    Sys_EnterCriticalSection(CRITSECT_STREAM_FILES);
    SND_SetStreamScratch();
    SND_ResetStreamSlots();
    // Emptied after the reset and not before it, since a reset calls back the jobs that are still
    // pending.
    g_callbacks.clear();
  }
  void TearDown() override {
    // A hook may refer to locals of the test body, which are gone by now.
    fs_.duringRead = nullptr;
    // Slots keep their files open between reads. The reset closes them, so it has to come before
    // the open and close counts are compared, and while the lock is still held.
    SND_ResetStreamSlots();
    Sys_LeaveCriticalSection(CRITSECT_STREAM_FILES);
    EXPECT_EQ(fs_.opens, fs_.closes) << "a stream file stayed open";
    DB_ActiveFileSys = previous_;
    g_callbacks.clear();
  }
  // A job with a known header and format: the file's data starts after headerBytes.
  int Queue(const char* name, int slot, uint32_t offset, uint32_t size, void* destination, uint32_t headerBytes,
            uint32_t dataSize, StreamReadRequest* info = nullptr) {
    // Mono 16-bit PCM has two bytes to a frame, so the frame count is half the data size.
    SndSoundFormat format{48000, dataSize, dataSize / 2, 1, 16, 2, SND_CODEC_PCM};
    StreamFileId file = sndtest::Loose(name);
    int id = 0;
    EXPECT_TRUE(SND_QueueStreamJob(&file, slot, offset, size, destination, Record, info, headerBytes, &format, 0,
                                   0, &id));
    return id;
  }
  sndtest::MemoryStreamFS fs_;
  DB_FileSysInterface* previous_ = nullptr;
};

TEST_F(SndStreamJobTest, TheRingHoldsTwentyEightJobsAndACancelCallsBackOnce) {
  StreamFileId file = sndtest::Loose("theme");
  std::vector<int> ids;
  // Nothing is served in this loop, so the jobs stay pending and fill the ring. The slot numbers
  // wrap because the limit under test is that of the ring, not of a slot.
  for (int i = 0; i < SND_STREAM_JOB_COUNT; i++) {
    int id = 0;
    ASSERT_TRUE(SND_QueueStreamJob(&file, i % SND_STREAM_SLOT_COUNT, 0, 16, nullptr, Record, nullptr, 0, nullptr,
                                   0, 0, &id));
    ids.push_back(id);
  }
  int id = 0;
  // A refusal shows in the return value and in an id of -1, and no callback follows, so a caller
  // must not wait for one.
  EXPECT_FALSE(SND_QueueStreamJob(&file, 0, 0, 16, nullptr, Record, nullptr, 0, nullptr, 0, 0, &id));
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(g_callbacks.empty());

  // The cancelled job is neither the oldest nor the newest. A cancel returns true for a job that
  // is already freed as well, so true does not mean that this very call stopped it.
  EXPECT_TRUE(SND_CancelStreamJob(ids[5]));
  EXPECT_TRUE(SND_CancelStreamJob(ids[5]));  // already freed: no second callback
  ASSERT_EQ(g_callbacks.size(), 1u);
  EXPECT_EQ(g_callbacks[0].id, ids[5]);
  EXPECT_EQ(g_callbacks[0].status, SND_STREAM_STATUS_CANCELLED);
  EXPECT_EQ(g_callbacks[0].bytes, 0u);
  // The freed job takes the next one.
  EXPECT_TRUE(SND_QueueStreamJob(&file, 0, 0, 16, nullptr, Record, nullptr, 0, nullptr, 0, 0, &id));
  // The ring place is used again but the id is not: the old ids[5] cannot cancel the job that took
  // its place.
  EXPECT_GT(id, ids.back());

  int slotOutside = 0;
  EXPECT_FALSE(SND_QueueStreamJob(&file, SND_STREAM_SLOT_COUNT, 0, 16, nullptr, Record, nullptr, 0, nullptr, 0, 0,
                                  &slotOutside));
  EXPECT_EQ(slotOutside, -1);

  // A reset frees them all, each pending one called back as cancelled.
  g_callbacks.clear();
  SND_ResetStreamSlots();
  // 27 of the first 28 jobs and the one that replaced the cancelled job.
  EXPECT_EQ(g_callbacks.size(), size_t(SND_STREAM_JOB_COUNT));
  for (const Callback& c : g_callbacks) EXPECT_EQ(c.status, SND_STREAM_STATUS_CANCELLED);
  g_callbacks.clear();
  SND_ServeStreamJob();
  EXPECT_TRUE(g_callbacks.empty());
}

TEST_F(SndStreamJobTest, IdsStartAtTwoAndGrowByOne) {
  // Ids only grow, so the first one is only seen by the process's first job.
  StreamFileId file = sndtest::Loose("theme");
  int a = 0, b = 0;
  // Neither job has a buffer or a callback; both are cancelled below without being served, so
  // nothing asks for them.
  ASSERT_TRUE(SND_QueueStreamJob(&file, 0, 0, 1, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, &a));
  ASSERT_TRUE(SND_QueueStreamJob(&file, 0, 0, 1, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, &b));
  EXPECT_GE(a, 2);
  EXPECT_EQ(b, a + 1);
  SND_CancelStreamJob(a);
  SND_CancelStreamJob(b);
}

TEST_F(SndStreamJobTest, ServedReadsReportWhatTheFileHolds) {
  constexpr uint32_t kHeader = 100;
  const std::vector<uint8_t> file = sndtest::Pattern(kHeader + 5000, 3);
  fs_.files[sndtest::LoosePath("theme")] = file;
  fs_.files[sndtest::LoosePath("cut")] = sndtest::Pattern(kHeader + 1000, 9);  // says 5000 bytes of data
  // Offsets count from the start of the data: offset 1000 reads from file byte 1100. At offset
  // 4000 a request for 4096 bytes meets the declared end after 1000, which is SHORT and still
  // delivers them; from offset 5000 on there is nothing to deliver, which is FAILED. A file that
  // ends before its declared data is FAILED too: "cut" has 1000 of the 4096 bytes asked for, and 0
  // are reported.
  struct Case {
    const char* what;
    const char* name;
    uint32_t offset, size, dataSize;
    int status;
    uint32_t bytes;
  } cases[] = {
      {"whole chunk", "theme", 0, 4096, 5000, SND_STREAM_STATUS_COMPLETE, 4096},
      {"chunk at an offset", "theme", 1000, 2000, 5000, SND_STREAM_STATUS_COMPLETE, 2000},
      {"the data ends first", "theme", 4000, 4096, 5000, SND_STREAM_STATUS_SHORT, 1000},
      {"offset at the data's end", "theme", 5000, 16, 5000, SND_STREAM_STATUS_FAILED, 0},
      {"offset past the data's end", "theme", 9000, 16, 5000, SND_STREAM_STATUS_FAILED, 0},
      {"file shorter than its data", "cut", 0, 4096, 5000, SND_STREAM_STATUS_FAILED, 0},
      {"no such file", "none", 0, 16, 5000, SND_STREAM_STATUS_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_callbacks.clear();
    // The eight extra bytes give even a full 4096-byte read a byte behind it that must still be
    // 0xEE.
    std::vector<uint8_t> destination(c.size + 8, 0xEE);
    StreamReadRequest info{};
    const int id = Queue(c.name, 3, c.offset, c.size, destination.data(), kHeader, c.dataSize, &info);
    SND_ServeStreamJob();
    ASSERT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(g_callbacks[0].id, id);
    EXPECT_EQ(g_callbacks[0].status, c.status);
    EXPECT_EQ(g_callbacks[0].bytes, c.bytes);
    // The rows that deliver bytes all read "theme", so its contents serve for the comparison.
    if (c.bytes) {
      EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + c.bytes,
                             file.begin() + kHeader + c.offset));
      EXPECT_EQ(destination[c.bytes], 0xEE) << "wrote past what it reported";
      EXPECT_EQ(info.offset, c.offset);
      EXPECT_EQ(info.headerBytes, kHeader);
      EXPECT_EQ(info.format.dataSize, c.dataSize);
    }
    SND_ServeStreamJob();  // the job is gone: nothing more
    EXPECT_EQ(g_callbacks.size(), 1u);
  }
}

TEST_F(SndStreamJobTest, AJobCancelledDuringItsReadGetsExactlyOneCallback) {
  fs_.files[sndtest::LoosePath("theme")] = sndtest::Pattern(9000, 1);
  std::vector<uint8_t> destination(4096, 0xEE);
  const int id = Queue("theme", 0, 0, 4096, destination.data(), 0, 9000);
  // The hook runs in WaitRead, when BeginRead has already copied the bytes out. The file's first
  // byte is 1, so a destination still at 0xEE shows that the read went to another buffer, and that
  // the copy to the requester comes after the check for a cancel.
  fs_.duringRead = [id] { SND_CancelStreamJob(id); };
  SND_ServeStreamJob();
  ASSERT_EQ(g_callbacks.size(), 1u);
  EXPECT_EQ(g_callbacks[0].status, SND_STREAM_STATUS_CANCELLED);
  EXPECT_EQ(destination[0], 0xEE) << "a cancelled job's buffer belongs to its requester again";
}

TEST_F(SndStreamJobTest, ASlotKeepsItsFileOpenUntilADifferentFileComes) {
  fs_.files[sndtest::LoosePath("a")] = sndtest::Pattern(3000, 1);
  fs_.files[sndtest::LoosePath("b")] = sndtest::Pattern(3000, 2);
  std::vector<uint8_t> destination(1000);
  // In slot 6 the first "a" opens, the second reuses it, "b" closes it and opens its own, the
  // second "b" reuses that, and the last "a" replaces it. That makes 3 opens and 2 closes, with
  // one file still open.
  for (const char* name : {"a", "a", "b", "b", "a"}) {
    Queue(name, 6, 0, 1000, destination.data(), 0, 3000);
    SND_ServeStreamJob();
    EXPECT_EQ(destination, std::vector<uint8_t>(fs_.files[sndtest::LoosePath(name)].begin(),
                                                 fs_.files[sndtest::LoosePath(name)].begin() + 1000));
  }
  EXPECT_EQ(fs_.opens, 3);
  EXPECT_EQ(fs_.closes, 2);
  // Another slot opens its own.
  Queue("a", 7, 0, 1000, destination.data(), 0, 3000);
  SND_ServeStreamJob();
  EXPECT_EQ(fs_.opens, 4);
  // Slots 6 and 7 each hold "a" open, so the reset brings the closes from 2 to 4.
  SND_ResetStreamSlots();
  EXPECT_EQ(fs_.closes, 4);
}

TEST_F(SndStreamJobTest, AJobWithoutAHeaderSizeParsesTheFlacHeader) {
  std::vector<int16_t> samples(20000);
  // The subtraction is done in size_t and wraps below 1000; the cast to int16_t brings the
  // negative value back, so i = 0 gives -1000.
  for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
  sndtest::FlacOptions options;
  options.rate = 44100;
  const std::vector<uint8_t> flac = sndtest::EncodeFlac(samples, options);
  ASSERT_FALSE(flac.empty());
  fs_.files[sndtest::LoosePath("flac")] = flac;
  // The first frame begins at the frame sync code 0xFFF8 after the metadata.
  uint32_t firstFrame = 4;
  // A metadata block is a 4-byte header, with the last-block flag in its top bit and a 24-bit
  // big-endian length behind the first byte, followed by that many bytes. Starting at 4 skips the
  // stream marker. A 34-byte block there moves firstFrame from 4 to 42.
  while (firstFrame < flac.size()) {
    const uint32_t length = (flac[firstFrame + 1] << 16) | (flac[firstFrame + 2] << 8) | flac[firstFrame + 3];
    const bool last = flac[firstFrame] & 0x80;
    firstFrame += 4 + length;
    if (last) break;
  }
  // Checks the walk itself, because the expected offsets and sizes below are all derived from
  // firstFrame.
  ASSERT_EQ(flac[firstFrame], 0xFF);

  std::vector<uint8_t> destination(0x8000);
  StreamReadRequest info{};
  StreamFileId file = sndtest::Loose("flac");
  int id = 0;
  // No format is passed along, so the header size, rate and frame count found in info must have
  // been parsed from the file.
  ASSERT_TRUE(SND_QueueStreamJob(&file, 2, 0, destination.size(), destination.data(), Record, &info,
                                 SND_STREAM_HEADER_UNKNOWN, nullptr, 0, 0, &id));
  SND_ServeStreamJob();
  ASSERT_EQ(g_callbacks.size(), 1u);
  const uint32_t dataSize = static_cast<uint32_t>(flac.size()) - firstFrame;
  // The encoder decides how long the file gets, so the expected count and status follow from its
  // output: less data than the 0x8000-byte buffer is SHORT, otherwise the buffer is filled and the
  // read is COMPLETE.
  const uint32_t expected = std::min<uint32_t>(dataSize, destination.size());
  EXPECT_EQ(g_callbacks[0].status,
            expected < destination.size() ? SND_STREAM_STATUS_SHORT : SND_STREAM_STATUS_COMPLETE);
  EXPECT_EQ(g_callbacks[0].bytes, expected);
  EXPECT_EQ(info.headerBytes, firstFrame);
  EXPECT_EQ(info.format.sampleRate, 44100);
  EXPECT_EQ(info.format.totalFrames, samples.size());
  EXPECT_EQ(info.format.dataSize, dataSize);
  EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + expected, flac.begin() + firstFrame));

  // Not FLAC: the parse fails, the job fails and the file is closed.
  fs_.files[sndtest::LoosePath("noise")] = sndtest::Pattern(5000, 4);
  StreamFileId noise = sndtest::Loose("noise");
  g_callbacks.clear();
  ASSERT_TRUE(SND_QueueStreamJob(&noise, 2, 0, 1000, destination.data(), Record, &info, SND_STREAM_HEADER_UNKNOWN,
                                 nullptr, 0, 0, &id));
  SND_ServeStreamJob();
  ASSERT_EQ(g_callbacks.size(), 1u);
  EXPECT_EQ(g_callbacks[0].status, SND_STREAM_STATUS_FAILED);
  // The noise job used slot 2 again, which closed the FLAC file, and the failed parse closed the
  // noise file, so the counts match without a reset.
  EXPECT_EQ(fs_.opens, fs_.closes);
}

// The metadata walked by hand: where the first frame starts, and the seek points' samples and
// byte offsets (big-endian, 18 bytes each).
struct FlacLayout {
  uint32_t firstFrame = 0;
  std::vector<std::pair<uint64_t, uint64_t>> points;
};

// Steps from block to block until the one flagged last; where that block ends, the first frame
// begins. The byte offsets of the seek points count from that first frame, not from the start of
// the file, so they compare directly with the data offsets of a read.
FlacLayout WalkFlac(const std::vector<uint8_t>& flac) {
  FlacLayout layout;
  auto be = [&](size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v = (v << 8) | flac[at + i];
    return v;
  };
  size_t at = 4;
  for (bool last = false; !last && at + 4 <= flac.size();) {
    last = flac[at] & 0x80;
    const size_t length = be(at + 1, 3);
    // Block type 3 is the seek table. Its length divided by 18 gives the number of points; a point
    // whose sample number has all bits set is a placeholder for no frame and is left out.
    if ((flac[at] & 0x7f) == 3) {
      for (size_t p = at + 4; p + 18 <= at + 4 + length; p += 18)
        if (be(p, 8) != ~uint64_t{0}) layout.points.push_back({be(p, 8), be(p + 8, 8)});
    }
    at += 4 + length;
  }
  layout.firstFrame = static_cast<uint32_t>(at);
  return layout;
}

TEST_F(SndStreamJobTest, AStartTimeSeeksToTheLastSeekPointBeforeIt) {
  std::vector<int16_t> samples(20000);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<int16_t>((i * 53) % 3000 - 1500);
  sndtest::FlacOptions options;
  options.rate = 44100;
  const std::vector<uint8_t> flac = sndtest::EncodeFlac(samples, options);
  ASSERT_FALSE(flac.empty());
  fs_.files[sndtest::LoosePath("seek")] = flac;
  const FlacLayout layout = WalkFlac(flac);
  // 200 ms at 44100 Hz is frame 8820, 8832 to the nearest 128.
  uint64_t point = 0;
  // Seek points are sorted by sample number, so the last one that passes is the nearest at or
  // before the start frame.
  for (const auto& p : layout.points)
    if (p.first <= 8832) point = p.second;
  // With a point of 0 both rows below would look just like a read that does not seek.
  ASSERT_GT(point, 0u) << "the encoder put a seek point before frame 8832";

  // 2048 bytes cannot hold the sound, so the read itself moves to the seek point and info.offset
  // says so. The 20000 mono samples are 40000 bytes even before compression, so 0x10000 bytes hold
  // the whole sound: it is read from 0, and wholeOffset tells the reader of the chunk where to
  // start in it.
  struct Case {
    const char* what;
    uint32_t size;
    uint32_t offset, wholeOffset;  // expected
  } cases[] = {
      {"the chunk starts at the point", 2048, uint32_t(point), 0},
      {"the whole sound in one chunk: the point is handed on", 0x10000, 0, uint32_t(point)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_callbacks.clear();
    std::vector<uint8_t> destination(c.size);
    StreamReadRequest info{};
    StreamFileId file = sndtest::Loose("seek");
    int id = 0;
    ASSERT_TRUE(SND_QueueStreamJob(&file, 5, 0, c.size, destination.data(), Record, &info, SND_STREAM_HEADER_UNKNOWN,
                                   nullptr, 200, 0, &id));
    SND_ServeStreamJob();
    ASSERT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(info.offset, c.offset);
    EXPECT_EQ(info.wholeOffset, c.wholeOffset);
    EXPECT_EQ(info.startOffset, 200u);
    EXPECT_EQ(info.headerBytes, layout.firstFrame);
    const uint32_t from = layout.firstFrame + c.offset;
    const uint32_t n = std::min<uint32_t>(c.size, uint32_t(flac.size()) - from);
    EXPECT_EQ(g_callbacks[0].bytes, n);
    EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + n, flac.begin() + from));
  }
}

TEST_F(SndStreamJobTest, ASlotTakesAHeaderOnlyForItsCurrentSequence) {
  SndStreamSlot* slot = SND_GetStreamSlot(4);
  ASSERT_NE(slot, nullptr);
  slot->headerValid = 0;
  const uint32_t sequence = slot->jobSequence.load();
  const SndSoundFormat format{44100, 1234, 617, 1, 16, 1024, SND_CODEC_FLAC};
  // The header for sequence + 1 must leave the slot untouched; the same header with the slot's own
  // number is taken. This keeps a header meant for another sequence from replacing the format in
  // use.
  SND_SetStreamSlotHeader(4, sequence + 1, &format);
  EXPECT_EQ(slot->headerValid, 0u);
  SND_SetStreamSlotHeader(4, sequence, &format);
  EXPECT_EQ(slot->headerValid, 1u);
  EXPECT_EQ(slot->playFormat.dataSize, 1234u);
  EXPECT_EQ(SND_GetStreamSlot(SND_STREAM_SLOT_COUNT), nullptr);
  // The slots outlive the test, so the header set here must not stay valid.
  slot->headerValid = 0;
}

}  // namespace

namespace {

// Adds the request records to the job fixture. They are set up after it and shut down before it,
// so the lock and the in-memory files are in place for as long as records exist.
class SndStreamReadTest : public SndStreamJobTest {
 protected:
  void SetUp() override {
    SndStreamJobTest::SetUp();
    SND_InitStreamReads();
    // Three requests of 0x20000 bytes with no header, so an offset into the data is also the
    // offset into the file.
    fs_.files[sndtest::LoosePath("theme")] = sndtest::Pattern(0x60000, 5);
  }
  void TearDown() override {
    SND_ShutdownStreamReads();
    SndStreamJobTest::TearDown();
  }
  StreamReadRequest* Request(uint32_t offset, uint32_t startMs = 0, const char* name = "theme") {
    const StreamFileId file = sndtest::Loose(name);
    const SndSoundFormat format{48000, 0x60000, 0x30000, 1, 16, 2, SND_CODEC_PCM};
    return SND_RequestStreamRead(&file, offset, SND_STREAM_REQUEST_SIZE, 1, 0, &format, 0, startMs);
  }
  // Compares as many bytes as the request reports, so the size needs a check of its own.
  static bool Holds(const StreamReadRequest* r, const std::vector<uint8_t>& file, uint32_t offset) {
    return std::equal(r->data, r->data + r->size, file.begin() + offset);
  }
  // Counts reads and not jobs, since the hook runs once for each wait on the file system. As many
  // calls as the ring has places empty it even when full, and calls on an empty ring do nothing.
  // The hook refers to the local counter, so it is removed before the return.
  int ReadsServed() {
    int served = 0;
    fs_.duringRead = [&served] { served++; };
    for (int i = 0; i < SND_STREAM_JOB_COUNT; i++) SND_ServeStreamJob();
    fs_.duringRead = nullptr;
    return served;
  }
};

TEST_F(SndStreamReadTest, ReadsFromTheStartAreSharedAndThenServedFromTheCache) {
  const std::vector<uint8_t>& file = fs_.files[sndtest::LoosePath("theme")];
  StreamReadRequest* a = Request(0x20000);
  StreamReadRequest* b = Request(0x20000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b) << "a pending read is shared";
  EXPECT_FALSE(SND_IsRequestComplete(a));
  EXPECT_EQ(ReadsServed(), 1);
  ASSERT_TRUE(SND_IsRequestComplete(a));
  EXPECT_EQ(a->size, SND_STREAM_REQUEST_SIZE);
  EXPECT_TRUE(Holds(a, file, 0x20000));
  // Both calls took a reference to the one record, so it takes two releases to free it.
  SND_ReleaseRequest(a);
  SND_ReleaseRequest(b);
  EXPECT_EQ(a->refCount.load(), 0u);

  // Free, but its chunk is still there: a voice starting the sound again reads nothing.
  StreamReadRequest* again = Request(0x20000);
  EXPECT_EQ(again, a);
  EXPECT_TRUE(SND_IsRequestComplete(again));
  EXPECT_EQ(ReadsServed(), 0);

  // A seeking read neither shares nor takes the cache, and is not taken by a later plain read.
  StreamReadRequest* seeking = Request(0x20000, 500);
  EXPECT_NE(seeking, a);
  StreamReadRequest* plain = Request(0x40000);
  StreamReadRequest* plainToo = Request(0x40000);
  EXPECT_NE(plain, seeking);
  EXPECT_EQ(plain, plainToo);
  // plain and plainToo are one record with two references, hence both are in the list.
  for (StreamReadRequest* r : {again, seeking, plain, plainToo}) SND_ReleaseRequest(r);
}

TEST_F(SndStreamReadTest, ReleasingTheLastHolderOfAPendingReadCancelsIt) {
  StreamReadRequest* r = Request(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->refCount.load(), 2u) << "the caller and the read job";
  // Once the caller lets go, the job is the last holder. The release cancels it, which drops the
  // second reference too, so the count goes from 2 to 0 and the request is marked failed.
  SND_ReleaseRequest(r);
  EXPECT_TRUE(SND_HasRequestFailed(r));
  EXPECT_EQ(r->refCount.load(), 0u);
  EXPECT_EQ(r->jobId, 0u);
  EXPECT_EQ(ReadsServed(), 0) << "the job is gone";
  // A failed chunk is never reused.
  StreamReadRequest* next = Request(0);
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(SND_HasRequestFailed(next));
  EXPECT_EQ(ReadsServed(), 1);
  EXPECT_TRUE(SND_IsRequestComplete(next));
  SND_ReleaseRequest(next);
}

TEST_F(SndStreamReadTest, AFullPoolGivesNullAndAFullJobRingAFailedRequest) {
  std::vector<StreamReadRequest*> held;
  for (int i = 0; i < SND_STREAM_REQUEST_COUNT; i++) {
    StreamReadRequest* r = Request(0, 1 + i);  // seeking reads: each takes a record of its own
    ASSERT_NE(r, nullptr);
    held.push_back(r);
  }
  // The two limits give different answers. Without a free record there is nothing to return, hence
  // null; with a record but no free job the caller gets a record already marked failed, and must
  // still release it.
  EXPECT_EQ(Request(0, 100), nullptr);
  // Only 28 of them got a job.
  int failed = 0;
  for (StreamReadRequest* r : held) failed += SND_HasRequestFailed(r);
  EXPECT_EQ(failed, SND_STREAM_REQUEST_COUNT - SND_STREAM_JOB_COUNT);
  for (StreamReadRequest* r : held) SND_ReleaseRequest(r);
  for (StreamReadRequest* r : held) EXPECT_EQ(r->refCount.load(), 0u);
}

TEST_F(SndStreamReadTest, AMemoryRequestIsCompleteAtOnce) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  StreamReadRequest own{};
  // The record points at the caller's bytes without copying them, so they must outlive it.
  StreamReadRequest* r = SND_MakeMemoryRequest(&own, 64, bytes, sizeof(bytes));
  EXPECT_TRUE(SND_IsRequestComplete(r));
  EXPECT_FALSE(SND_HasRequestFailed(r));
  EXPECT_EQ(r->data, bytes);
  EXPECT_EQ(r->requestedOffset, 64u);
  SND_ReleaseRequest(r);
  EXPECT_EQ(own.refCount.load(), 0u);
  // Null counts as neither complete nor failed, so a loop that waits for one of the two would not
  // end on it.
  EXPECT_FALSE(SND_IsRequestComplete(nullptr));
  EXPECT_FALSE(SND_HasRequestFailed(nullptr));
}

}  // namespace


namespace {

// Stands outside the fixture, which holds the very lock that the stream thread needs for serving.
TEST(SndStreamThreadTest, TheStreamThreadServesAReadAndAFlushReturns) {
  static const bool s_mainThread = (Sys_InitMainThread(), true);
  (void)s_mainThread;
  sndtest::MemoryStreamFS fs;
  const std::vector<uint8_t> bytes = sndtest::Pattern(0x30000, 8);
  fs.files[sndtest::LoosePath("theme")] = bytes;
  DB_FileSysInterface* previous = DB_ActiveFileSys;
  DB_ActiveFileSys = &fs;
  SND_SetStreamScratch();
  SND_InitStreamReads();
  // Started last, because the thread uses the back-end, the scratch buffer and the records as soon
  // as there is a job.
  SND_StartStreamThread();
  ASSERT_TRUE(Sys_StreamThreadExists());

  const StreamFileId file = sndtest::Loose("theme");
  const SndSoundFormat format{48000, 0x30000, 0x18000, 1, 16, 2, SND_CODEC_PCM};
  StreamReadRequest* r = SND_RequestStreamRead(&file, 0x20000, SND_STREAM_REQUEST_SIZE, 9, 0, &format, 0, 0);
  ASSERT_NE(r, nullptr);
  // Bounded, so that a thread that never serves fails the test instead of hanging it.
  for (int waited = 0; waited < 5000 && !SND_IsRequestComplete(r) && !SND_HasRequestFailed(r); waited++)
    Sys_Sleep(1);
  ASSERT_TRUE(SND_IsRequestComplete(r));
  // 0x20000 bytes were asked for at offset 0x20000 of 0x30000, so 0x10000 were left. A request cut
  // off by the end of the data still counts as complete.
  EXPECT_EQ(r->size, 0x10000u) << "the data's last 64 KiB";
  EXPECT_TRUE(std::equal(r->data, r->data + r->size, bytes.begin() + 0x20000));
  SND_ReleaseRequest(r);

  // Flush and shutdown come before the counts and before the old back-end returns: fs lives in
  // this stack frame, and the thread must be done with it by then.
  SND_FlushStreamThread();
  SND_ShutdownStreamReads();
  EXPECT_EQ(fs.opens, fs.closes);
  DB_ActiveFileSys = previous;
}

}  // namespace
