/*
 * Checks the segmented memory file by writing it, comparing its bytes and reading it back, and
 * checks the one-shot deflate helpers that share its compression lock. Opening a file for writing
 * starts segment 0 and takes the lock; starting segment -1 closes the last segment, sets the
 * file's size to the written length and gives the lock up. Data passes through a zero-run coder
 * and, in a deflate file, through zlib after that, while raw segments skip both. Tests that raise
 * an error while reading release the lock themselves, since a later open on the same thread would
 * fail otherwise.
 */
#include "core/memory/mem_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "memory_test_thread.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MemFileTest : public MainThreadTest {
 protected:
  // The lock outlives a single test, so it is released before the base class tears down; a test
  // that left a segment open would make the next one fail on a held lock.
  void TearDown() override {
    // As the error recovery does after an unwind out of an open segment.
    Com_ReleaseCompressionLockForError();
    MainThreadTest::TearDown();
  }

  // Writes data as segment 0 of a plain file and returns the coded bytes after the header.
  Bytes CodeSegment(const Bytes& data) {
    MemFile file;
    // The last two flags choose error reports and deflate. With reports on, running out of room
    // raises an error; with them off it only sets failed.
    MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
    MemFile_WriteData(&file, data.size(), data.data());
    // Closing the segment puts out the group still open in the coder and fills in the header.
    // Before this call the buffer is incomplete and file.size is still the capacity.
    MemFile_StartSegment(&file, -1, 0);
    EXPECT_FALSE(file.failed);
    return Bytes(buffer_ + MEMFILE_SEGMENT_HEADER_SIZE, buffer_ + file.size);
  }

  // GoogleTest builds a new fixture for each test, so the buffer starts zeroed every time.
  uint8_t buffer_[1 << 16] = {};
};

uint32_t ReadU32(const uint8_t* p) {
  // The top byte is widened to unsigned first: as a plain int, a value of 0x80 or more shifted by
  // 24 would run into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The marker of segment 0 ('X' 'X' 0 'X' 'X') codes as 0x80 'X' 'X' (two literals, one zero)
// and leaves 'X' 'X' open; a zero then closes that group and the next non-zero byte starts an
// empty-based group of its own, so each case below starts from a fresh group.
const Bytes kMarkerLead = {0x80, 'X', 'X', 0x80, 'X', 'X'};

// The top two bits of a control byte give the literals that lead a zero run (1 to 3), the low six
// bits the number of zeros less one: 0x45 is one literal and six zeros. With the top bits 0 the
// group is literals only and the low bits count those less one: 0x03 is four literals.
TEST_F(MemFileTest, ZeroRunCodingGroups) {
  Bytes literals64;
  for (int i = 1; i <= 65; i++) literals64.push_back(static_cast<uint8_t>(i));
  // Six bits count up to 64, so 0x3F carries the first 64 bytes and the 65th needs a group of its
  // own, 0x00 65. The values start at 1 to keep zeros out.
  Bytes coded64 = {0x3F};
  coded64.insert(coded64.end(), literals64.begin(), literals64.begin() + 64);
  coded64.push_back(0x00);
  coded64.push_back(65);

  struct Case {
    const char* name;
    Bytes data;  // written after the leading zero
    Bytes coded;
  } cases[] = {
      {"one literal, six zeros, then an open literal",
       {0x01, 0, 0, 0, 0, 0, 0, 0x02},
       {0x45, 0x01, 0x00, 0x02}},
      {"sixty-four zeros close a group; the next zero starts a literal group",
       Concat({{0x01}, Bytes(65, 0)}),
       {0x7F, 0x01, 0x00, 0x00}},
      {"five literals and three zeros split before the fifth",
       {0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0},
       {0x03, 0x11, 0x22, 0x33, 0x44, 0x42, 0x55}},
      {"two zeros after four literals stay literals",
       {0x11, 0x22, 0x33, 0x44, 0, 0, 0x66},
       {0x06, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x66}},
      {"three literals lead a run",
       {0x11, 0x22, 0x33, 0, 0x44},
       {0xC0, 0x11, 0x22, 0x33, 0x00, 0x44}},
      {"sixty-five literals", literals64, coded64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The added leading zero closes the marker's open group, so the rest of the coded bytes
    // depends on the case alone.
    EXPECT_EQ(CodeSegment(Concat({{0}, c.data})), Concat({kMarkerLead, c.coded}));
  }
}

TEST_F(MemFileTest, SegmentHeadersAndMarkers) {
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
  EXPECT_TRUE(MemFile_IsWriting(&file));
  EXPECT_TRUE(Com_IsCompressionLockHeld());
  // Starting a segment first finishes the one before, so segment 0 ends here with nothing but its
  // marker.
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  const uint8_t raw[3] = {0, 0, 7};
  MemFile_WriteData(&file, sizeof(raw), raw);
  // "Same mode" means the mode the file was opened with, not that of the segment before: after the
  // raw segment 1 this one is coded again and its coding byte is 1.
  MemFile_StartSegmentSameMode(&file, 2);
  MemFile_StartSegment(&file, -1, 0);
  EXPECT_FALSE(Com_IsCompressionLockHeld());

  // Segment 0: the coded marker alone (0x80 'X' 'X', then 'X' 'X' as 0x01 'X' 'X').
  const Bytes seg0 = {11, 0, 0, 0, 1, 0x80, 'X', 'X', 0x01, 'X', 'X'};
  // Segment 1, raw: the marker and the bytes as they are.
  const Bytes seg1 = {13, 0, 0, 0, 0, 'X', 'X', 1, 'X', 'X', 0, 0, 7};
  // Segment 2 (coding 1): five non-zero marker bytes in one literal group.
  const Bytes seg2 = {11, 0, 0, 0, 1, 0x04, 'X', 'X', 2, 'X', 'X'};
  // A header is four bytes of size, low byte first, and one coding byte. The size counts the
  // header too: 5 + 6 coded bytes = 11 for segment 0, and 5 + 5 marker bytes + 3 data bytes = 13
  // for segment 1.
  const Bytes expected = Concat({seg0, seg1, seg2});
  ASSERT_EQ(file.size, expected.size());
  EXPECT_EQ(Bytes(buffer_, buffer_ + file.size), expected);

  // The result covers the named segment and everything after it, here 13 + 11 = 24. With a null
  // destination it only measures, so a caller can size its buffer first.
  EXPECT_EQ(MemFile_CopyFromSegment(&file, 1, nullptr), seg1.size() + seg2.size());
  uint8_t copy[64] = {};
  EXPECT_EQ(MemFile_CopyFromSegment(&file, 2, copy), seg2.size());
  EXPECT_EQ(Bytes(copy, copy + seg2.size()), seg2);

  MemFile_InitForReading(&file, file.size, buffer_, false);
  EXPECT_FALSE(MemFile_IsWriting(&file));
  MemFile_BeginSegmentRead(&file, 1);
  // Filled with ones so that the two zeros compared below must have come from the file.
  uint8_t back[3] = {1, 1, 1};
  MemFile_ReadData(&file, sizeof(back), back);
  EXPECT_EQ(Bytes(back, back + 3), Bytes(raw, raw + 3));
  // Segment -1 ends the reading and leaves the lock free, as it does when writing.
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_FALSE(Com_IsCompressionLockHeld());
}

// The members add up to 4 + 300 + 4 + 9000 + 16 = 9324 bytes with no padding between or after
// them. The round trip compares whole records with memcmp, so a new member that brings padding
// would break that comparison. The 300 zeros are longer than one group of 64 can hold.
struct Record {
  int32_t number;
  uint8_t zeros[300];
  float value;
  uint8_t pattern[9000];
  char name[16];
};

// One archive function for both directions.
void ArchiveRecord(MemFile* file, Record* r) {
  // Transfer writes or reads according to how the file was opened, so the order of these calls is
  // the stored format and cannot differ between the two directions.
  MemFile_Transfer(file, sizeof(r->number), &r->number);
  MemFile_Transfer(file, sizeof(r->zeros), r->zeros);
  MemFile_Transfer(file, sizeof(r->value), &r->value);
  MemFile_Transfer(file, sizeof(r->pattern), r->pattern);
  MemFile_Transfer(file, sizeof(r->name), r->name);
}

Record MakeRecord(int seed) {
  Record r = {};
  r.number = -123456 * seed;
  r.value = 2.5f * static_cast<float>(seed);
  // Unsigned arithmetic, so the generator below wraps in a defined way and gives the same bytes on
  // every run.
  uint32_t x = 0x12345678u * static_cast<uint32_t>(seed);
  for (size_t i = 0; i < sizeof(r.pattern); i++) {
    x = x * 1103515245u + 12345u;
    // Runs of zeros of every length between random bytes.
    r.pattern[i] = (i / 7) % 3 == 0 ? 0 : static_cast<uint8_t>(x >> 24);
  }
  std::snprintf(r.name, sizeof(r.name), "record %d", seed);
  return r;
}

TEST_F(MemFileTest, RoundTripPlainAndDeflate) {
  // Static because 256 KB is a lot to put on the stack.
  static uint8_t big[1 << 18];
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "deflate" : "plain");
    MemFile file;
    MemFile_InitForWriting(&file, sizeof(big), big, true, compress);
    Record written[3] = {MakeRecord(1), MakeRecord(2), MakeRecord(3)};
    for (int s = 0; s < 3; s++) {
      // Opening the file has already started segment 0, so only segments 1 and 2 are started here.
      if (s > 0) MemFile_StartSegmentSameMode(&file, s);
      ArchiveRecord(&file, &written[s]);
      // A null string, an empty one and a text must stay three different things after reading.
      MemFile_WriteCString(&file, nullptr);
      MemFile_WriteCString(&file, "");
      MemFile_WriteCString(&file, "plain text");
    }
    // A raw segment holds its bytes as they are, in a deflate file too.
    MemFile_StartSegment(&file, 3, MEMFILE_CODING_RAW);
    // Taken after the segment has started, so it is past the header and marker and points at the
    // first data byte.
    const uint64_t rawStart = file.position;
    // Five written characters and the literal's own terminator make the 6 bytes.
    MemFile_WriteData(&file, 6, "\0raw\0");
    EXPECT_EQ(std::memcmp(big + rawStart, "\0raw\0", 6), 0);
    MemFile_StartSegment(&file, -1, 0);
    ASSERT_FALSE(file.failed);
    // Byte 4 is the coding of segment 0: 1 for zero runs alone, 2 with deflate on top.
    EXPECT_EQ(big[4], compress ? 2 : 1);

    MemFile_InitForReading(&file, file.size, big, compress);
    // Out of order on purpose: a segment must be readable without the ones before it, and going
    // back from 2 to 0 must work.
    for (int s : {2, 0, 1}) {
      SCOPED_TRACE(s);
      MemFile_BeginSegmentRead(&file, s);
      Record read;
      // A field the archive function skipped would keep 0xEE and fail the comparison.
      std::memset(&read, 0xEE, sizeof(read));
      ArchiveRecord(&file, &read);
      EXPECT_EQ(std::memcmp(&read, &written[s], sizeof(read)), 0);
      EXPECT_EQ(MemFile_ReadCString(&file), nullptr);
      EXPECT_STREQ(MemFile_ReadCString(&file), "");
      EXPECT_STREQ(MemFile_ReadCString(&file), "plain text");
    }
    MemFile_BeginSegmentRead(&file, 3);
    char raw[6];
    MemFile_ReadData(&file, sizeof(raw), raw);
    EXPECT_EQ(std::memcmp(raw, "\0raw\0", 6), 0);
    MemFile_BeginSegmentRead(&file, -1);
  }
}

TEST_F(MemFileTest, DeflateSegmentHoldsTheCodedBytesAsAZlibStream) {
  const Bytes data = {0, 0x01, 0, 0, 0, 0, 0, 0, 0x02};
  // The coded bytes are returned as a copy, so the same buffer can be written again below.
  const Bytes coded = CodeSegment(data);

  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, true);
  MemFile_WriteData(&file, data.size(), data.data());
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  // With a single segment the size in its header is the length of the whole file. The five header
  // bytes stay outside the zlib stream, which starts at byte 5.
  EXPECT_EQ(ReadU32(buffer_), file.size);
  EXPECT_EQ(buffer_[4], 2);
  EXPECT_EQ(buffer_[5], 0x78);  // zlib header of level 1
  EXPECT_EQ(buffer_[6], 0x01);
  uint8_t inflated[256];
  // In and out: the room available before the call, the inflated length after it.
  uLongf length = sizeof(inflated);
  ASSERT_EQ(uncompress(inflated, &length, buffer_ + 5, file.size - 5), Z_OK);
  // Equality with the plain file's bytes, marker included, shows that deflate runs over the
  // zero-run coded data and not over the original.
  EXPECT_EQ(Bytes(inflated, inflated + length), coded);
}

TEST_F(MemFileTest, ScriptStringsAreWrittenOncePerSegment) {
  const uint32_t id = SL_GetString("mem_file_test_name", 0);
  const uint32_t other = SL_GetString("mem_file_test_other", 0);

  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
  MemFile_WriteCString(&file, SL_ConvertToString(id));
  MemFile_WriteCString(&file, SL_ConvertToString(other));
  MemFile_WriteCString(&file, SL_ConvertToString(id));
  // The table of strings already written starts afresh with a segment, so the text is stored again
  // and segment 1 can be read without segment 0.
  MemFile_StartSegmentSameMode(&file, 1);
  MemFile_WriteCString(&file, SL_ConvertToString(id));
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);

  // The kinds as they were written: 2 with text, 2 with text, then reference 4; again 2.
  MemFile_InitForReading(&file, file.size, buffer_, false);
  // Reads a string's kind by hand: two bytes, low byte first.
  auto readKind = [&] {
    uint8_t k[2];
    MemFile_ReadData(&file, 2, k);
    return k[0] | (k[1] << 8);
  };
  auto readText = [&] {
    std::string s;
    // The comma reads a byte and then tests it, so the terminator is consumed but not added, and
    // the next read starts at the following kind.
    for (char c; MemFile_ReadData(&file, 1, &c), c;) s += c;
    return s;
  };
  EXPECT_EQ(readKind(), MEMFILE_STRING_SCRIPT);
  EXPECT_EQ(readText(), "mem_file_test_name");
  EXPECT_EQ(readKind(), MEMFILE_STRING_SCRIPT);
  EXPECT_EQ(readText(), "mem_file_test_other");
  EXPECT_EQ(readKind(), MEMFILE_FIRST_STRING_REF);
  MemFile_BeginSegmentRead(&file, 1);
  EXPECT_EQ(readKind(), MEMFILE_STRING_SCRIPT);
  EXPECT_EQ(readText(), "mem_file_test_name");

  // And read as strings.
  MemFile_BeginSegmentRead(&file, 0);
  EXPECT_STREQ(MemFile_ReadCString(&file), "mem_file_test_name");
  EXPECT_STREQ(MemFile_ReadCString(&file), "mem_file_test_other");
  EXPECT_STREQ(MemFile_ReadCString(&file), "mem_file_test_name");
  MemFile_BeginSegmentRead(&file, -1);
}

TEST_F(MemFileTest, WritingIntoAFullBuffer) {
  // Incompressible bytes, so that the deflate form overflows as well.
  Bytes noise(8192);
  uint32_t x = 1;
  for (uint8_t& b : noise) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "deflate" : "plain");
    static uint8_t small[512];
    MemFile file;
    MemFile_InitForWriting(&file, sizeof(small), small, true, compress);
    // The write and the close are both inside the block because coded bytes may reach the full
    // buffer in either of them.
    Q7_EXPECT_COM_ERROR(
        {
          MemFile_WriteData(&file, noise.size(), noise.data());
          MemFile_StartSegment(&file, -1, 0);
        },
        ERR_DROP, "MemFile_EndSegment: Out of memory");
    EXPECT_TRUE(file.failed);
    // The writer gives the lock up before it raises the error, so no recovery call is needed
    // before the next round.
    EXPECT_FALSE(Com_IsCompressionLockHeld());
    const uint64_t position = file.position;
    // A failed file stays failed: later writes and segment starts return without an error and
    // without moving the position.
    MemFile_WriteData(&file, noise.size(), noise.data());
    MemFile_StartSegmentSameMode(&file, 1);
    EXPECT_EQ(file.position, position);
  }

  // Without error reports the file only fails.
  static uint8_t small[200];
  MemFile file;
  // With error reports off WriteData returns normally, so the caller has to look at failed to
  // learn that the data is incomplete.
  MemFile_InitForWriting(&file, sizeof(small), small, false, false);
  MemFile_WriteData(&file, noise.size(), noise.data());
  EXPECT_TRUE(file.failed);
  EXPECT_FALSE(Com_IsCompressionLockHeld());
}

TEST_F(MemFileTest, OutOfRoomErrors) {
  // One byte less than a segment start needs. Opening the file starts segment 0 itself, so the
  // error already comes from the init call and carries the segment start's text.
  uint8_t tiny[MEMFILE_SEGMENT_START_ROOM - 1];
  MemFile file;
  Q7_EXPECT_COM_ERROR(MemFile_InitForWriting(&file, sizeof(tiny), tiny, true, false), ERR_DROP,
                      "MemFile_StartSegment: Out of memory");
  EXPECT_TRUE(file.failed);

  // Reaching the end exactly is refused; a count that would wrap the sum is refused too.
  Bytes rawBytes(100, 1);
  for (bool wrapping : {false, true}) {
    SCOPED_TRACE(wrapping ? "wrapping count" : "exact end");
    MemFile_InitForWriting(&file, 100, buffer_, true, false);
    MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
    // While writing, file.size is the capacity. Segment 0 takes 11 bytes and the header and marker
    // of segment 1 take 10, so the position is 21 and the exact count is 79. With a 64-bit size,
    // 21 + SIZE_MAX wraps to 20, which a plain comparison of the sum would accept.
    const size_t count = wrapping ? SIZE_MAX : file.size - file.position;
    Q7_EXPECT_COM_ERROR(MemFile_WriteData(&file, count, rawBytes.data()), ERR_DROP,
                        "MemFile_WriteData_NoCompress: Out of memory");
    EXPECT_TRUE(file.failed);
    EXPECT_FALSE(Com_IsCompressionLockHeld());
  }
}

// Writes segment 0 of a plain file holding the bytes and returns its length.
uint64_t WriteSimpleFile(uint8_t* buffer, uint64_t size, const Bytes& data, bool compress) {
  MemFile file;
  MemFile_InitForWriting(&file, size, buffer, true, compress);
  MemFile_WriteData(&file, data.size(), data.data());
  MemFile_StartSegment(&file, -1, 0);
  // After the close this is the length of the file, no longer the room in the buffer.
  return file.size;
}

TEST_F(MemFileTest, CorruptedInputIsRefused) {
  const Bytes data = {1, 2, 3, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  // Each case writes a good file, damages it and expects one error. Damage may change the length
  // as well as the bytes. Bytes 0 to 3 are the size, 4 the coding and 5 the first control byte, so
  // b[6] is the marker's first letter, and b[1] = 0x10 puts 4096 into the size. Where readCount is
  // 0 no data is asked for, so the error has to come from opening the segment.
  struct Case {
    const char* name;
    bool compress;
    void (*damage)(uint8_t* buffer, uint64_t* length);
    size_t readCount;
    const char* error;
  } cases[] = {
      {"damaged marker", false, [](uint8_t* b, uint64_t*) { b[6] = 'Y'; }, 0,
       "MENU_SAVEDATA_CORRUPTED"},
      {"truncated plain data", false,
       [](uint8_t* b, uint64_t* n) {
         *n -= 3;
         // The header is made to agree with the shorter length; otherwise the size check would
         // refuse the file before the missing data is noticed. The file is short enough for one
         // size byte.
         b[0] = static_cast<uint8_t>(*n);
       },
       16, "Trying to read corrupted file"},
      {"reading past the written data", false, [](uint8_t*, uint64_t*) {}, 17,
       "Trying to read corrupted file"},
      {"segment size past the end", false, [](uint8_t* b, uint64_t*) { b[1] = 0x10; }, 0,
       "Trying to read corrupted file"},
      {"segment size below its header", false, [](uint8_t* b, uint64_t*) { b[0] = 4; }, 0,
       "Trying to read corrupted file"},
      {"no room for a header", false, [](uint8_t*, uint64_t* n) { *n = 4; }, 0,
       "Trying to read corrupted file"},
      {"truncated deflate stream", true,
       [](uint8_t* b, uint64_t* n) {
         *n -= 6;
         // A zlib stream ends with a four-byte checksum, so cutting six bytes also removes
         // compressed data.
         b[0] = static_cast<uint8_t>(*n);
       },
       16, "Trying to read corrupted file"},
      {"damaged deflate stream", true, [](uint8_t* b, uint64_t*) { b[5] ^= 0xFF; }, 16,
       "Trying to read corrupted file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t length = WriteSimpleFile(buffer_, sizeof(buffer_), data, c.compress);
    c.damage(buffer_, &length);
    MemFile file;
    uint8_t out[32];
    // Opening and reading are wrapped together because, depending on the case, either may raise
    // the error.
    auto readAll = [&] {
      MemFile_InitForReading(&file, length, buffer_, c.compress);
      MemFile_ReadData(&file, c.readCount, out);
    };
    Q7_EXPECT_COM_ERROR(readAll(), ERR_DROP, c.error);
    // A read that fails can leave the lock held, and the next case's writer on this thread would
    // then be refused.
    Com_ReleaseCompressionLockForError();
  }

  // Raw segments are bounded by the data as well.
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  // Four bytes with the terminator, so asking for five below goes one past the end of the segment.
  MemFile_WriteData(&file, 4, "abc");
  MemFile_StartSegment(&file, -1, 0);
  MemFile_InitForReading(&file, file.size, buffer_, false);
  MemFile_BeginSegmentRead(&file, 1);
  uint8_t out[8];
  Q7_EXPECT_COM_ERROR(MemFile_ReadData(&file, 5, out), ERR_DROP, "Trying to read corrupted file");
  Com_ReleaseCompressionLockForError();
}

TEST_F(MemFileTest, CorruptedStrings) {
  // A text with no terminator within 8192 bytes, and a reference number never given out.
  Bytes longText = {MEMFILE_STRING_TEXT, 0};
  // As many letters as a string may take, which puts the terminator one byte too late.
  longText.insert(longText.end(), MEMFILE_STRING_SIZE, 'a');
  longText.push_back(0);
  // References count up from 4 as strings are written, and this segment has written none, so 9
  // names nothing.
  const Bytes badReference = {9, 0};
  for (const Bytes* data : std::initializer_list<const Bytes*>{&longText, &badReference}) {
    static uint8_t big[1 << 16];
    const uint64_t length = WriteSimpleFile(big, sizeof(big), *data, false);
    MemFile file;
    MemFile_InitForReading(&file, length, big, false);
    Q7_EXPECT_COM_ERROR(MemFile_ReadCString(&file), ERR_DROP, "Trying to read corrupted file");
    Com_ReleaseCompressionLockForError();
  }
}

TEST_F(MemFileTest, CompressionLock) {
  MemFile file;
  // Opening takes the lock and keeps it until segment -1 is started.
  MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
  // Not recursive: a second memory file on the holding thread would wait for itself.
  MemFile other;
  static uint8_t second[256];
  Q7_EXPECT_COM_ERROR(MemFile_InitForWriting(&other, sizeof(second), second, true, false),
                      ERR_DROP, "already held by this thread");

  // Another thread waits while the segment is open.
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    uint8_t packed[64];
    // The one-shot compressor needs the same lock, so the thread stops here until the file is
    // closed.
    Com_DeflateBufferFast("abc", 3, packed, sizeof(packed));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // This cannot fail by bad timing: if the thread has not started yet, done is false as well.
  EXPECT_FALSE(done);
  // Must come before the join, or both threads would wait for each other.
  MemFile_StartSegment(&file, -1, 0);
  waiter.join();
  EXPECT_TRUE(done);

  // The error recovery takes the lock back from a holder that was unwound.
  MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
  EXPECT_TRUE(Com_IsCompressionLockHeld());
  Com_ReleaseCompressionLockForError();
  EXPECT_FALSE(Com_IsCompressionLockHeld());
  uint8_t packed[64];
  // Succeeds only if the recovery call really freed the lock.
  EXPECT_GT(Com_DeflateBufferBest("abc", 3, packed, sizeof(packed)), 0u);
}

TEST_F(MemFileTest, OneShotCompressors) {
  Bytes source(5000);
  for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8_t>((i * i) >> 3);
  static uint8_t packed[8192];
  static uint8_t unpacked[8192];
  using Deflate = uint32_t (*)(const void*, uint32_t, void*, uint32_t);
  // Pairs each function with the zlib level it must match, for the byte comparison at the end of
  // the loop.
  const struct {
    Deflate deflateFn;
    int level;
  } compressors[] = {{Com_DeflateBufferBest, Z_BEST_COMPRESSION}, {Com_DeflateBufferFast, Z_BEST_SPEED}};
  for (const auto& [deflateFn, level] : compressors) {
    const uint32_t n = deflateFn(source.data(), 5000, packed, sizeof(packed));
    ASSERT_GT(n, 0u);
    uLongf length = sizeof(unpacked);
    ASSERT_EQ(uncompress(unpacked, &length, packed, n), Z_OK);  // an independent inflate
    EXPECT_EQ(Bytes(unpacked, unpacked + length), source);
    EXPECT_EQ(Com_InflateBuffer(packed, n, unpacked, sizeof(unpacked)), 5000u);
    EXPECT_EQ(Com_InflateBufferChecked(packed, n, unpacked, sizeof(unpacked)), 5000u);
    EXPECT_EQ(Bytes(unpacked, unpacked + 5000), source);
    // A cut stream: the plain form reports what came out, the checked form 0.
    const uint32_t partial = Com_InflateBuffer(packed, n / 2, unpacked, sizeof(unpacked));
    // The count has to lie strictly between 0 and 5000, so half the stream gives part of the data.
    // Only the checked form lets a caller tell that apart from a complete result.
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, 5000u);
    EXPECT_EQ(Com_InflateBufferChecked(packed, n / 2, unpacked, sizeof(unpacked)), 0u);
    // Output that does not fit: no compressed buffer.
    EXPECT_EQ(deflateFn(source.data(), 5000, packed, 16), 0u);
    EXPECT_FALSE(Com_IsCompressionLockHeld());
    // After a stream that stopped half-way, the same bytes as zlib's own one-shot compressor.
    static uint8_t expected[8192];
    uLongf expectedLength = sizeof(expected);
    ASSERT_EQ(compress2(expected, &expectedLength, source.data(), 5000, level), Z_OK);
    const uint32_t again = deflateFn(source.data(), 5000, packed, sizeof(packed));
    // Any state left over from the failed call would show up as a difference from compress2 at the
    // same level.
    EXPECT_EQ(Bytes(packed, packed + again), Bytes(expected, expected + expectedLength));
  }
}

}  // namespace
