#pragma once
// The zone-file container: the fixed header, the stream-file records, the signed chunks and the
// three compression modes, and the reader that turns a zone file into payload bytes. What the
// payload holds is the zone stream's (db_stream.h).

#include <bit>
#include <cstddef>
#include <cstdint>

#include "database/db_zonelist.h"

static_assert(std::endian::native == std::endian::little, "zone files are read in place, little-endian");

inline constexpr char ZONE_MAGIC_SIGNED[8] = {'Y', '4', 'f', 'f', '0', '1', '0', '0'};
inline constexpr char ZONE_MAGIC_UNSIGNED[8] = {'Y', '4', 'f', 'f', 'u', '1', '0', '0'};
inline constexpr char ZONE_MAGIC_SIGNED_HEADER[8] = {'Y', '4', 'f', 'f', 's', '1', '0', '0'};
constexpr uint32_t ZONE_VERSION = 66;

// Compression modes (header byte 13).
constexpr int ZONE_COMPRESSION_NONE = 0;  // before the first zone fixes it
constexpr int ZONE_COMPRESSION_ZLIB = 1;
constexpr int ZONE_COMPRESSION_STORED = 3;
constexpr int ZONE_COMPRESSION_BLOCKS = 4;

// Block codecs of a mode-4 segment header.
constexpr uint8_t ZONE_CODEC_ZLIB = 1;
constexpr uint8_t ZONE_CODEC_ZLIB_ALT = 2;
constexpr uint8_t ZONE_CODEC_LZ4 = 3;
constexpr uint8_t ZONE_CODEC_LZ4_ALT = 4;

constexpr uint32_t ZONE_MAX_STREAM_FILE_RECORDS = 48000;
constexpr uint32_t ZONE_READ_BUFFER_SIZE = 262144;
constexpr uint32_t ZONE_CHUNK_SIZE = 16384;
constexpr uint32_t ZONE_HASH_BLOCK_DIGESTS = 512;
constexpr uint32_t ZONE_MAX_HASH_BLOCKS = 244;
constexpr uint32_t ZONE_DIGEST_SIZE = 32;
constexpr uint32_t ZONE_SIGNATURE_SIZE = 256;
constexpr uint32_t ZONE_SIGNED_NAME_SIZE = 32;
constexpr uint32_t ZONE_BLOCK_MAX_STORED = 75776;   // compressed size plus padding
constexpr uint32_t ZONE_BLOCK_MAX_SIZE = 65536;     // uncompressed
constexpr uint32_t ZONE_INFLATE_ARENA_SIZE = 0x20000;
// The signed header's digest covers bytes [300, 8144) of its chunk.
constexpr uint32_t ZONE_SIGNED_DIGEST_BEGIN = 300;
constexpr uint32_t ZONE_SIGNED_DIGEST_END = 8144;
// PSS salt length of the signature.
constexpr int ZONE_PSS_SALT_LENGTH = 8;

// Fixed start of every zone file; the stream-file records follow it.
struct FastFileHeader {
  char magic[8];
  uint32_t version;
  uint8_t byte12;
  uint8_t compression;
  uint8_t byte14;
  uint8_t byte15;
  uint32_t field16;
  uint32_t field20;
  uint32_t streamFileCount;
};
static_assert(sizeof(FastFileHeader) == 28);
static_assert(offsetof(FastFileHeader, compression) == 13);
static_assert(offsetof(FastFileHeader, streamFileCount) == 24);

// File index 0: in this zone file; 95: no data; other: "imagefile%d".
constexpr uint16_t ZONE_STREAM_FILE_HERE = 0;
constexpr uint16_t ZONE_STREAM_FILE_NONE = 95;

// The parts of streamed images, four per image in the order the images register: where a
// part's compressed bytes lie, [start, end).
struct StreamFileRecord {
  uint16_t packTag;  // non-zero: the current language's pack
  uint16_t fileIndex;
  uint32_t unused;
  uint64_t start;
  uint64_t end;
};
static_assert(sizeof(StreamFileRecord) == 24);

// The two size values after the records; load progress gets (first, second - first).
struct FastFileSizes {
  uint64_t first;
  uint64_t second;
};
static_assert(sizeof(FastFileSizes) == 16);

// Chunk 0 of a signed payload.
struct FastFileSignedHeader {
  char magic[8];
  uint8_t unused8[4];
  uint8_t digest[ZONE_DIGEST_SIZE];
  uint8_t signature[ZONE_SIGNATURE_SIZE];
  char zoneName[ZONE_SIGNED_NAME_SIZE];
  uint8_t covered332[4];
  uint8_t hashBlockDigests[ZONE_MAX_HASH_BLOCKS][ZONE_DIGEST_SIZE];
  uint8_t unused8144[ZONE_CHUNK_SIZE - ZONE_SIGNED_DIGEST_END];
};
static_assert(sizeof(FastFileSignedHeader) == ZONE_CHUNK_SIZE);
static_assert(offsetof(FastFileSignedHeader, digest) == 12);
static_assert(offsetof(FastFileSignedHeader, signature) == 44);
static_assert(offsetof(FastFileSignedHeader, zoneName) == ZONE_SIGNED_DIGEST_BEGIN);
static_assert(offsetof(FastFileSignedHeader, hashBlockDigests) == 336);
static_assert(offsetof(FastFileSignedHeader, unused8144) == ZONE_SIGNED_DIGEST_END);

struct FastFileHashBlock {
  uint8_t digests[ZONE_HASH_BLOCK_DIGESTS][ZONE_DIGEST_SIZE];
};
static_assert(sizeof(FastFileHashBlock) == ZONE_CHUNK_SIZE);

// Mode 4: a segment header, then blocks {header, compressed bytes, 0-3 bytes of padding}.
struct FastFileSegmentHeader {
  uint32_t uncompressedLow;  // the u64 count, split to keep the record 12 bytes
  uint32_t uncompressedHigh;
  uint8_t unused8[3];
  uint8_t codec;
};
static_assert(sizeof(FastFileSegmentHeader) == 12);

struct FastFileBlockHeader {
  uint32_t compressedSize;
  uint32_t uncompressedSize;
};
static_assert(sizeof(FastFileBlockHeader) == 8);

// Padding after a block's compressed bytes, to a multiple of 4.
constexpr uint32_t DB_ZoneBlockPadding(uint32_t compressedSize) { return (4 - (compressedSize & 3)) & 3; }

// Zone loading (database thread)

// Reads the whole zone into its memory blocks and registers its assets. skip: load flag 0x400
// (a version mismatch ends the read quietly). A file that fails any check is refused with
// "Disc read error '%s'" (Com_Error, level ERR_DROP) and its zone memory is released.
void DB_ReadZoneFile(ZoneMemory* memory, ZoneRecord* zone, uint8_t* signature, bool skip);

void DB_BeginZoneRead(ZoneRecord* zone, uint64_t startOffset);
void DB_EndZoneRead();
// Bytes straight from the read buffers; a null destination skips them.
void DB_ReadZoneRaw(void* destination, uint64_t size);
// Decompressed payload bytes.
void DB_LoadZoneBytes(void* destination, uint64_t size);
void DB_StartZoneDecompress(bool isSigned);
void DB_StopZoneDecompress();
// The first zone read fixes the mode for the process.
void DB_SetZoneCompression(int mode);
int DB_GetZoneCompression();
// Test seam: forgets the process's mode so that the next zone fixes it again.
void DB_ResetZoneCompression();
// The record at the cursor, advancing it; null past the end of the table.
const StreamFileRecord* DB_NextStreamFileRecord();
void DB_CopyZoneSignature(uint8_t* destination);
void DB_FinishPendingZoneRead(bool force);
void DB_WaitForPendingZoneRead(bool releaseLock);
void DB_InitBlockInflater();
bool DB_IsZoneReadInFlight();

// Streamed reads between zone loads (the texture streamer's), in 4096-byte granules.
constexpr uint64_t ZONE_STREAM_GRANULE = 4096;
constexpr uint64_t ZONE_STREAM_MERGE_DISTANCE = 524288;
// Opens the record without reading; the first committed range always seeks.
void DB_BeginStreamRead(ZoneRecord* zone);
void DB_EndStreamRead();
// 0: the range joined the planned window; 1: too far past it (the window is unchanged).
int DB_PlanStreamReadRange(uint64_t start, uint64_t end);
void DB_CommitStreamReadRange();
// True once after a committed range moved the file offset; the buffered input is dropped.
bool DB_TakeStreamSeekFlag();
void DB_StartStreamDecompress();
uint64_t DB_GetZoneReadOffset();
ZoneRecord* DB_GetZoneReadRecord();
// A read in flight or data ready.
bool DB_IsZoneReadActive();
// Waits for and drops a read in flight and reads again at the current offset.
void DB_RestartZoneRead();
// The file offset of the next byte the decoder takes.
uint64_t DB_GetStreamReadPosition();
// Issues the first read of the committed window unless one is pending.
void DB_StartStreamReadAhead();
// One streamed part: its own decoder stream over the reader's input. The read returns the
// CRC-32 of the decoded bytes; consumed counts the file bytes the part's decoder has taken.
void DB_BeginStreamPart();
uint32_t DB_ReadStreamPart(void* destination, uint64_t size);
uint64_t DB_GetStreamPartConsumed();
void DB_EndStreamPart();
// The record and end offset of the last back-end read issued, for the streamer's choice of what
// to read next; null once anything else (an aligned sound read) used the file system.
ZoneRecord* DB_GetLastIssuedReadRecord();
uint64_t DB_GetLastIssuedReadEnd();
void DB_ClearZoneReadMemo();

// The read failure of the zone being read: "Disc read error '%s'" with its name. Every check of
// the reader, the stream and the loaders ends here.
[[noreturn]] void DB_ZoneReadFailure();

// Signatures

void DB_Sha256(const void* data, uint64_t length, uint8_t digest[ZONE_DIGEST_SIZE]);
// PSS (SHA-256, salt length 8) against the engine's zone key.
bool DB_VerifyRsaSignature(const uint8_t digest[ZONE_DIGEST_SIZE], const uint8_t signature[ZONE_SIGNATURE_SIZE]);
// The verifying key (a DER RSA public key). The build embeds the content's key; tests install
// their own. Without a key every signed zone is refused.
void DB_SetZonePublicKey(const uint8_t* der, size_t size);

// Image pack indexes: the count block and every index record are single AES blocks, each
// enciphered on its own with the build's key.
constexpr uint32_t ZONE_PACK_INDEX_BLOCK = 16;
constexpr uint32_t ZONE_PACK_INDEX_KEY_SIZE = 16;
bool DB_DecryptPackIndexRecord(const uint8_t* in, uint32_t length, uint8_t* out);
bool DB_DecipherPackIndexBlock(const uint8_t* in, uint8_t* out);
bool DB_EncipherPackIndexBlock(const uint8_t* in, uint8_t* out);
// Another key for both directions, set while nothing streams (tests); null returns to the build's.
void DB_SetPackIndexKey(const uint8_t* key);

// Test seam: a stand-in reader (tests feed in-memory assets through it); null restores the
// real one.
using DBReadZoneFileFn = void (*)(ZoneMemory* memory, ZoneRecord* zone, uint8_t* signature, bool skip);
void DB_SetZoneReaderHook(DBReadZoneFileFn read);
