/*
 * Builds zone containers in memory, reads them with DB_ReadZoneFile and checks the script strings
 * that arrive or the error that is raised. Most tests take a valid container, change a few bytes
 * or one option, and expect a particular refusal. The fixture's Read presents the bytes either as
 * a zone held in memory or as a file behind a fake back-end, which follows different rules on
 * signing, versions and empty files. The compression mode is global and fixed by the first zone
 * read, so it must be reset before a test changes codec.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/db_filesys.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "database/zone/db_stream.h"
#include "database/zone/db_zone.h"
#include "database/zone/zone_container_writer.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

using zonetest::BuildContainer;
using zonetest::ContainerOptions;

const std::vector<uint8_t>& PrivateKey() {
  // Read from disk on the first call and kept for the whole run, so the pointer that Signed stores
  // in its options stays valid.
  static const std::vector<uint8_t> key =
      zonetest::ReadFileBytes(std::string(Q7_SOURCE_DIR) + "/tools/zonetool/keys/zone_signing_private.der");
  return key;
}
const std::vector<uint8_t>& PublicKey() {
  static const std::vector<uint8_t> key =
      zonetest::ReadFileBytes(std::string(Q7_SOURCE_DIR) + "/tools/zonetool/keys/zone_signing_public.der");
  return key;
}

// A back-end that serves one file from memory, in the read sizes the reader asks for.
class MemoryFileSys : public DB_FileSysInterface {
 public:
  std::vector<uint8_t> file;
  // Size of the latest read, handed from BeginRead to WaitRead. There is one such value, so a
  // second BeginRead before the wait would overwrite the first size.
  uint64_t pending = 0;
  // Counts reads that delivered data; attempts at or past the end of the file are left out.
  int reads = 0;
  // The object's own address serves as a non-null handle. The methods here ignore the handle they
  // are given, so it is never used as a real DBFile.
  DBFile* OpenFile(int, const char*) override { return reinterpret_cast<DBFile*>(this); }
  int BeginRead(DBFile*, uint64_t offset, uint64_t size, void* buffer) override {
    if (offset >= file.size()) return DB_READ_EOF;
    // Clips a read that crosses the end: 100 bytes asked at offset 250 of a 300-byte file give 50.
    // The copy is finished before BeginRead returns, so WaitRead only reports the size.
    pending = std::min<uint64_t>(size, file.size() - offset);
    memcpy(buffer, file.data() + offset, pending);
    reads++;
    return DB_READ_OK;
  }
  int WaitRead(DBFile*, uint64_t* bytesRead) override {
    if (bytesRead) *bytesRead = pending;
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile*) override { return file.size(); }
  void CloseFile(DBFile*) override {}
  bool FileExists(int, const char*) override { return true; }
};

class ZoneReaderTest : public ::testing::Test {
 protected:
  ComErrorJumpPoint jumpPoint;
  ZoneRecord zone{};
  // Backs zone.data for reads from memory, so it has to stay unchanged while the zone is being
  // read.
  std::vector<uint8_t> file;
  MemoryFileSys fileSys;
  DB_FileSysInterface* savedFileSys = nullptr;

  void SetUp() override {
    VMem_InitLayout({256 * VMEM_MIB, 16 * VMEM_COMMIT_STEP, VMEM_COMMIT_STEP, VMEM_COMMIT_STEP});
    VMem_BeginScope("zone_test", 0);
    // Forgets the mode fixed by an earlier test, which would otherwise make a different codec here
    // a fatal error.
    DB_ResetZoneCompression();
    DB_SetZonePublicKey(PublicKey().data(), PublicKey().size());
    // Read may point the global at this fixture's own back-end, which dies with the test, so
    // TearDown puts the old one back.
    savedFileSys = DB_ActiveFileSys;
  }
  void TearDown() override {
    DB_ActiveFileSys = savedFileSys;
    VMem_Shutdown();
  }

  // Reads the file as a zone held in memory (or, fromFile, through the back-end).
  void Read(const std::vector<uint8_t>& bytes, const char* name = "zone_test", bool fromFile = false) {
    file = bytes;
    // Starts from an empty record, so the blocks and signature checked afterwards can only come
    // from this read.
    zone = ZoneRecord{};
    snprintf(zone.name, sizeof(zone.name), "%s", name);
    if (fromFile) {
      fileSys.file = bytes;
      DB_ActiveFileSys = &fileSys;
      zone.fileHandle = fileSys.OpenFile(0, name);
    } else {
      zone.data = file.data();
      zone.dataSize = file.size();
    }
    // The signature is written into the record itself, where the round-trip test looks for it.
    DB_ReadZoneFile(&zone.memory, &zone, zone.signature, false);
  }

  ContainerOptions Signed(zonetest::Codec codec, const char* name = "zone_test") {
    ContainerOptions o;
    o.codec = codec;
    // Supplying a key is what asks for a signed container. The signed name must equal the name
    // given to Read, or the zone is refused.
    o.privateKey = &PrivateKey();
    o.signedName = name;
    return o;
  }

  static std::vector<std::string> LoadedScriptStrings() {
    std::vector<std::string> out;
    for (int i = 0; i < DB_GetZoneScriptStringCount(); i++) {
      const char* text = SL_ConvertToString(DB_GetZoneScriptString(i));
      // Building a std::string from a null pointer is undefined, so a null text becomes a marker
      // that fails the comparison instead.
      out.push_back(text ? text : "<null>");
    }
    return out;
  }
};

// The leading empty string covers a text that consists of its terminator alone.
const std::vector<std::string> kStrings = {"", "tag_origin", "j_head", "a longer script string"};

struct RoundTripCase {
  const char* label;
  zonetest::Codec codec;
  bool isSigned;
};

TEST_F(ZoneReaderTest, RoundTripInEveryModeSignedAndUnsigned) {
  const RoundTripCase cases[] = {
      {"zlib stream", zonetest::STREAM_ZLIB, false}, {"stored", zonetest::STORED, false},
      {"zlib blocks", zonetest::BLOCKS_ZLIB, false}, {"lz4 blocks", zonetest::BLOCKS_LZ4, false},
      {"signed zlib stream", zonetest::STREAM_ZLIB, true}, {"signed stored", zonetest::STORED, true},
      {"signed zlib blocks", zonetest::BLOCKS_ZLIB, true}, {"signed lz4 blocks", zonetest::BLOCKS_LZ4, true},
  };
  const std::vector<uint8_t> payload = zonetest::ScriptStringPayload(kStrings);
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case may use another codec than the one before, which is refused unless the mode is
    // reset.
    DB_ResetZoneCompression();
    ContainerOptions o = c.isSigned ? Signed(c.codec) : ContainerOptions{};
    o.codec = c.codec;
    Read(BuildContainer(payload, o));
    EXPECT_EQ(LoadedScriptStrings(), kStrings);
    // Block 3 holds the list, then the texts; block 0 was given back.
    ASSERT_NE(zone.memory.blocks[ZONE_BLOCK_DATA].data, nullptr);
    // Four 8-byte entries take 32 bytes and the empty string's terminator one more, so
    // "tag_origin" starts at byte 33. Comparing 11 bytes includes its terminator.
    EXPECT_EQ(memcmp(zone.memory.blocks[ZONE_BLOCK_DATA].data + 8 * kStrings.size() + 1, "tag_origin", 11), 0);
    EXPECT_EQ(zone.memory.blocks[ZONE_BLOCK_TEMP].data, nullptr);
    const std::vector<uint8_t> zeros(ZONE_SIGNATURE_SIZE, 0);
    const std::vector<uint8_t> signature(zone.signature, zone.signature + ZONE_SIGNATURE_SIZE);
    // The stored signature must be non-zero for signed files and all zero for unsigned ones.
    EXPECT_EQ(signature != zeros, c.isSigned);
  }
}

// Built by hand from the format, in the stored mode so that every byte below is the file.
TEST_F(ZoneReaderTest, GoldenStoredFileLoadsTwoScriptStrings) {
  const std::vector<uint8_t> golden = {
      'Y', '4', 'f', 'f', 'u', '1', '0', '0',  // unsigned
      66, 0, 0, 0,                             // version
      0, 3, 0, 0,                              // mode 3: stored
      0, 0, 0, 0, 0, 0, 0, 0,                  // not interpreted
      0, 0, 0, 0,                              // no stream-file records
      0, 0, 0, 0, 0, 0, 0, 0,                  // the two size values
      0, 0, 0, 0, 0, 0, 0, 0,
      // zone-memory record: 16 bytes, then block sizes 0..6 (block 3: 16 + 2 + 3 = 21)
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // asset list: 2 script strings, inline; no assets; no renderer state
      2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFD, 0xFD,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // the list: two inline entries, then their texts
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFD, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFD, 0xFD,
      'a', 0, 'b', 'c', 0,
  };
  // The parts are the 44-byte header, the zone-memory record (16 + 7 * 8 = 72), the asset list,
  // two 8-byte entries and 5 bytes of text. A slip in the table above shows up here before the
  // reader sees it.
  ASSERT_EQ(golden.size(), 44u + 72 + 40 + 16 + 5);
  Read(golden);
  EXPECT_EQ(LoadedScriptStrings(), (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(zone.memory.blocks[ZONE_BLOCK_DATA].size, 21u);
}

TEST_F(ZoneReaderTest, SecondHashBlockIsVerified) {
  // Texts of more than 512 data chunks, so the payload runs into hash block 2. Equal texts
  // share one script string, which keeps them within the string memory.
  std::vector<std::string> strings = {"first"};
  // Four chunks of text repeated 130 times make 520 chunks, just over the 512. The stored codec
  // keeps them from shrinking below that.
  const std::string big(4 * ZONE_CHUNK_SIZE, 'x');
  for (int i = 0; i < 130; i++) strings.push_back(big);
  strings.push_back("last");
  Read(BuildContainer(zonetest::ScriptStringPayload(strings), Signed(zonetest::STORED)));
  EXPECT_EQ(LoadedScriptStrings(), strings);
}

// Letters that LZ4 leaves about as long as they are, cut into script strings that fit the
// string memory.
std::vector<std::string> RandomLetters(size_t size, uint32_t seed) {
  std::vector<std::string> strings;
  // A quarter of the read buffer for each string, so three buffers of letters become twelve
  // strings. The last string is shorter when size is not a multiple of the piece.
  const size_t piece = ZONE_READ_BUFFER_SIZE / 4;
  for (size_t done = 0; done < size; done += piece) {
    std::string text(std::min(piece, size - done), 'a');
    for (char& c : text) {
      // A fixed generator gives the same file for the same seed on every run. The letter comes
      // from the upper bits because the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>('a' + (seed >> 16) % 26);
    }
    strings.push_back(text);
  }
  // A short last string shows that reading went on correctly after the long ones.
  strings.push_back("end");
  return strings;
}

TEST_F(ZoneReaderTest, ScriptStringOfTheLargestSizeLoads) {
  // With its terminator this string is exactly SL_MAX_SIZE bytes. One letter more is refused in
  // MalformedFilesAreRefused.
  const std::vector<std::string> strings = {std::string(SL_MAX_SIZE - 1, 'y')};
  Read(BuildContainer(zonetest::ScriptStringPayload(strings), ContainerOptions{}));
  EXPECT_EQ(LoadedScriptStrings(), strings);
}

TEST_F(ZoneReaderTest, BackEndFileIsReadInDoubleBufferedSteps) {
  // The file spans several reads.
  const std::vector<std::string> strings = RandomLetters(3 * ZONE_READ_BUFFER_SIZE, 12345);
  // Signed because the back-end path refuses unsigned files.
  Read(BuildContainer(zonetest::ScriptStringPayload(strings), Signed(zonetest::BLOCKS_LZ4)), "zone_test", true);
  EXPECT_EQ(LoadedScriptStrings(), strings);
  EXPECT_GE(fileSys.reads, 4);
}

TEST_F(ZoneReaderTest, TamperedSignedFilesAreRefused) {
  const std::vector<uint8_t> good =
      BuildContainer(zonetest::ScriptStringPayload(kStrings), Signed(zonetest::BLOCKS_ZLIB));
  const size_t payloadStart = 44;
  struct Flip {
    const char* label;
    size_t at;
  };
  // The payload's first chunk holds the signed header, the second the hash block, and data starts
  // with the third. The last entry hits the file's final byte, which is padding: the digest covers
  // the whole chunk and not just the part in use.
  const Flip flips[] = {
      {"signed-header magic", payloadStart + 2},
      {"signed-header digest", payloadStart + 20},
      {"signature", payloadStart + 100},
      {"zone name", payloadStart + 301},
      {"hash-block digest in header", payloadStart + 340},
      {"hash block", payloadStart + ZONE_CHUNK_SIZE + 3},
      {"data chunk", payloadStart + 2 * ZONE_CHUNK_SIZE + 30},
      {"data chunk padding", good.size() - 1},
  };
  for (const Flip& f : flips) {
    SCOPED_TRACE(f.label);
    std::vector<uint8_t> bad = good;
    // Flipping a bit changes the byte whatever its value was, which writing a constant would not
    // guarantee.
    bad[f.at] ^= 0x10;
    Q7_EXPECT_COM_ERROR(Read(bad), ERR_DROP, "Disc read error 'zone_test'");
  }
}

// Data chunks are verified where they lie in a read, alone or as a run with the chunks after
// them; a bad chunk anywhere in the run, or one that straddles two reads, is refused.
TEST_F(ZoneReaderTest, EveryChunkOfALongReadIsVerified) {
  const std::vector<std::string> strings = RandomLetters(40 * ZONE_CHUNK_SIZE, 99);
  const std::vector<uint8_t> good =
      BuildContainer(zonetest::ScriptStringPayload(strings), Signed(zonetest::BLOCKS_LZ4));
  // Loading the unchanged file first ties the later refusals to the flipped bit.
  Read(good);
  EXPECT_EQ(LoadedScriptStrings(), strings);
  // Chunk k of the payload starts at 44 + 16384 k: chunk 1 is the hash block, the first read of
  // 262144 bytes ends inside chunk 15.
  const size_t payloadStart = 44;
  // Chunk 2 is the first data chunk and 14 the last that lies whole in the first read. Chunk 15
  // ends at 44 + 16 * 16384 = 262188, so its last 44 bytes come with the second read. Chunks 16
  // and 30 lie whole in that second read.
  for (size_t chunk : {2u, 9u, 14u, 15u, 16u, 30u}) {
    SCOPED_TRACE(chunk);
    ASSERT_LT(payloadStart + chunk * ZONE_CHUNK_SIZE + 100, good.size());
    std::vector<uint8_t> bad = good;
    bad[payloadStart + chunk * ZONE_CHUNK_SIZE + 100] ^= 0x01;
    Q7_EXPECT_COM_ERROR(Read(bad), ERR_DROP, "Disc read error 'zone_test'");
  }
}

TEST_F(ZoneReaderTest, MalformedFilesAreRefused) {
  const std::vector<uint8_t> payload = zonetest::ScriptStringPayload(kStrings);
  const std::vector<uint8_t> signedFile = BuildContainer(payload, Signed(zonetest::STORED));
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> magic = signedFile;
  // Byte 4 is inside the 8-byte magic at the start of the file.
  magic[4] = 'x';
  cases.push_back({"unknown magic", magic});
  cases.push_back({"truncated signed file", std::vector<uint8_t>(signedFile.begin(), signedFile.end() - 1)});
  cases.push_back({"header only", std::vector<uint8_t>(signedFile.begin(), signedFile.begin() + 44)});
  std::vector<uint8_t> unsignedFile = BuildContainer(payload, ContainerOptions{});
  cases.push_back({"truncated payload", std::vector<uint8_t>(unsignedFile.begin(), unsignedFile.end() - 2)});
  std::vector<uint8_t> tooMany = unsignedFile;
  // The record count is a little-endian value at byte 24, after the magic (8), version (4), mode
  // (4) and 8 uninterpreted bytes. Here 0xBB81 is 187 * 256 + 129 = 48001.
  tooMany[24] = 0x81;  // 48001 records
  tooMany[25] = 0xBB;
  cases.push_back({"too many stream-file records", tooMany});
  cases.push_back({"script string over the size limit",
                   BuildContainer(zonetest::ScriptStringPayload({"tag_origin", std::string(SL_MAX_SIZE, 'x')}),
                                  ContainerOptions{})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DB_ResetZoneCompression();
    Q7_EXPECT_COM_ERROR(Read(c.bytes), ERR_DROP, "Disc read error 'zone_test'");
  }
  DB_ResetZoneCompression();
  // The file is intact but was signed for "zone_test", so reading it under another name must fail.
  Q7_EXPECT_COM_ERROR(Read(signedFile, "other_zone"), ERR_DROP, "Disc read error 'other_zone'");
}

TEST_F(ZoneReaderTest, VersionMismatch) {
  ContainerOptions o = Signed(zonetest::STORED);
  o.version = 65;
  const std::vector<uint8_t> old = BuildContainer(zonetest::ScriptStringPayload(kStrings), o);
  o.version = 67;
  const std::vector<uint8_t> newer = BuildContainer(zonetest::ScriptStringPayload(kStrings), o);
  Q7_EXPECT_COM_ERROR(Read(old, "zone_test", true), ERR_DROP,
                      "Fastfile for zone 'zone_test' is out of date (version 65, expecting 66)");
  Q7_EXPECT_COM_ERROR(Read(newer, "zone_test", true), ERR_DROP,
                      "Fastfile for zone 'zone_test' is newer than client executable (version 67, expecting 66)");
  // From memory either is skipped without a message.
  Read(old);
  Read(newer);
  // Still null after both reads: a skipped file allocates no block.
  EXPECT_EQ(zone.memory.blocks[ZONE_BLOCK_DATA].data, nullptr);
}

TEST_F(ZoneReaderTest, BackEndFilesMustBeSignedAndNotEmpty) {
  Q7_EXPECT_COM_ERROR(Read(BuildContainer(zonetest::ScriptStringPayload(kStrings), ContainerOptions{}), "zone_test", true),
                      ERR_DROP, "Disc read error 'zone_test'");
  Q7_EXPECT_COM_ERROR(Read({}, "zone_test", true), ERR_DROP, "Fastfile for zone 'zone_test' is empty.");
}

TEST_F(ZoneReaderTest, FirstZoneFixesTheCompressionMode) {
  ContainerOptions o;
  o.codec = zonetest::STORED;
  Read(BuildContainer(zonetest::ScriptStringPayload(kStrings), o));
  // No reset in between, so the stored mode from the first read is still in force and LZ4
  // conflicts with it.
  o.codec = zonetest::BLOCKS_LZ4;
  Q7_EXPECT_COM_ERROR(Read(BuildContainer(zonetest::ScriptStringPayload(kStrings), o)), ERR_FATAL,
                      "Mixed compression types are not supported");
  DB_ResetZoneCompression();
  std::vector<uint8_t> bad = BuildContainer(zonetest::ScriptStringPayload(kStrings), o);
  // The second byte of the mode field, which holds 3 in the stored file built by hand above. The
  // reset before it lets the reader get as far as judging the value itself.
  bad[13] = 2;
  Q7_EXPECT_COM_ERROR(Read(bad), ERR_FATAL, "Unknown compression type");
}

TEST_F(ZoneReaderTest, BlockErrors) {
  ContainerOptions o;
  o.codec = zonetest::BLOCKS_LZ4;
  o.segmentCodec = 5;
  Q7_EXPECT_COM_ERROR(Read(BuildContainer(zonetest::ScriptStringPayload(kStrings), o)), ERR_FATAL,
                      "Unknown block compression type: 5");

  // A block header whose compressed size plus padding is 4 bytes over the limit.
  o.segmentCodec = 0;
  std::vector<uint8_t> bad = BuildContainer(zonetest::ScriptStringPayload(kStrings), o);
  // The first block header lies 12 bytes into the payload, at byte 56. Its first four bytes are
  // the stored size, and the uncompressed size follows at byte 60.
  const size_t blockHeader = 44 + 12;
  const uint32_t stored = ZONE_BLOCK_MAX_STORED + 4;
  memcpy(&bad[blockHeader], &stored, 4);
  DB_ResetZoneCompression();
  Q7_EXPECT_COM_ERROR(Read(bad), ERR_DROP, "Disc read error");

  // Both codecs refuse a block that does not decode to its stated size.
  for (zonetest::Codec codec : {zonetest::BLOCKS_ZLIB, zonetest::BLOCKS_LZ4}) {
    o.codec = codec;
    bad = BuildContainer(zonetest::ScriptStringPayload(kStrings), o);
    bad[blockHeader + 4] += 1;  // uncompressed size
    // The loop changes codec, and a mode left from the round before would raise the fatal mixing
    // error instead of the one expected.
    DB_ResetZoneCompression();
    Q7_EXPECT_COM_ERROR(Read(bad), ERR_DROP, "Disc read error");
  }
}

// The zone's file grew between two loads while its older copy stayed: the new copy begins in the
// hole of the copy before and, too large for it, is read above the newer copy instead of ending in
// an out-of-memory error.
TEST_F(ZoneReaderTest, AZoneGrownOnDiskSinceItsLastLoadIsReadAboveTheHoleItNoLongerFits) {
  const std::vector<uint8_t> payload = zonetest::ScriptStringPayload(kStrings);
  std::vector<uint8_t> grown = payload;
  const uint64_t largeBlock = 3 * VMEM_COMMIT_STEP;  // in the zone-memory record: block 4's size
  // The payload opens with the zone-memory record: 16 bytes, then 8 for each block size, which
  // puts block 4's size at byte 48. Only the requested memory grows; the script strings stay the
  // same.
  memcpy(&grown[16 + 8 * 4], &largeBlock, 8);
  Read(BuildContainer(payload, {}));
  VMem_EndScope("zone_test", 0);
  // The same text in a separate array, so the two copies share a name but have different name
  // pointers.
  static const char kNewer[] = "zone_test";
  VMem_BeginScope(kNewer, 0);
  Read(BuildContainer(payload, {}));
  VMem_EndScope(kNewer, 0);
  // Ends the older copy while the newer one lies above it, so its space becomes a hole and the
  // scope count stays at 2.
  VMem_EndScopeByName("zone_test", 0);
  const VMemStack& s = VMem_GetRegion(VMEM_REGION_GENERAL)->stacks[0];
  ASSERT_EQ(s.scopeCount, 2u);
  // Taken before the next load, because s refers to the live stack and its used size is about to
  // grow.
  const uint8_t* top = s.base + s.used;

  VMem_BeginScope("zone_test", 0);
  DB_ResetZoneCompression();
  Read(BuildContainer(grown, {}));
  VMem_EndScope("zone_test", 0);
  EXPECT_EQ(LoadedScriptStrings(), kStrings);
  ASSERT_NE(zone.memory.blocks[4].data, nullptr);
  EXPECT_GE(zone.memory.blocks[4].data, top);
  EXPECT_EQ(zone.memory.blocks[4].size, largeBlock);
  // The hole, the newer copy and the grown copy: the load got a scope of its own on top and did
  // not take over the hole's.
  ASSERT_EQ(s.scopeCount, 3u);
  EXPECT_EQ(s.scopes[0].name, nullptr);
  EXPECT_STREQ(s.scopes[0].holeOf, "zone_test") << "the hole stays for a copy that fits it";
}

TEST_F(ZoneReaderTest, UnreadablePlaylistsZoneIsDeleted) {
  const std::string path = Sys_GetPlaylistsPath();
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) GTEST_SKIP() << "the playlists folder cannot be written: " << path;
  // The file has to exist beforehand, or its absence at the end would prove nothing.
  fputs("stale", out);
  fclose(out);
  std::vector<uint8_t> bad = BuildContainer(zonetest::ScriptStringPayload(kStrings), Signed(zonetest::STORED, "mp_playlists"));
  // Byte 60 is 16 bytes into the signed header, so the file is refused during verification.
  bad[60] ^= 1;
  Q7_EXPECT_COM_ERROR(Read(bad, "mp_playlists", true), ERR_DROP, "Disc read error 'mp_playlists'");
  EXPECT_EQ(fopen(path.c_str(), "rb"), nullptr);
  EXPECT_EQ(zone.fileHandle, nullptr);  // closed first
}

TEST(ZoneBlockPadding, ToAMultipleOfFour) {
  // The result is the distance to the next multiple of 4: 75773 is 4 * 18943 + 1 and needs 3 more,
  // while a multiple needs none.
  const uint32_t cases[][2] = {{4, 0}, {5, 3}, {6, 2}, {7, 1}, {8, 0}, {75773, 3}};
  for (const auto& c : cases) EXPECT_EQ(DB_ZoneBlockPadding(c[0]), c[1]) << c[0];
}

}  // namespace

namespace {

TEST(ZoneStreamReadWindow, RangesMergeWithinHalfAMegabyte) {
  ZoneRecord zone{};
  DB_BeginStreamRead(&zone);
  // No range has been committed yet, so there is no offset to report.
  EXPECT_EQ(DB_GetZoneReadOffset(), 0xFFFFFFFFu);
  EXPECT_EQ(DB_PlanStreamReadRange(5000, 9000), 0);  // window [4096, 12288)
  // Begins exactly 524288 bytes after the window's end, the largest gap that still merges. Its 10
  // bytes round up to a whole 4096, which gives the end computed below.
  EXPECT_EQ(DB_PlanStreamReadRange(12288 + 524288, 12288 + 524288 + 10), 0);
  const uint64_t end = 12288 + 524288 + 4096;
  // The gap is now 524288 + 4096, one step over the limit, so the range is not merged and the call
  // returns 1.
  EXPECT_EQ(DB_PlanStreamReadRange(end + 4096 + 524288, end + 4096 + 524288 + 1), 1);
  DB_CommitStreamReadRange();
  // The committed read starts where the merged window starts: 5000 rounded down to 4096.
  EXPECT_EQ(DB_GetZoneReadOffset(), 4096u);
  EXPECT_TRUE(DB_TakeStreamSeekFlag());
  // Taking the flag clears it, so one commit reports a seek once.
  EXPECT_FALSE(DB_TakeStreamSeekFlag());
  DB_EndStreamRead();
}

}  // namespace
