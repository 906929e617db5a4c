/*
 * Seals stats records into enciphered files tied to a user id and a file name, and opens them
 * again. The slot calls check the place and size, the backup calls add a second copy and the
 * retries, and the plain read and write move one file through a shared work buffer. A sealed file
 * is a 16-byte MD4 digest followed by the record, so it is always that much longer. Because of the
 * shared buffer, reads and writes must not overlap.
 */
#include "online/platform/qz_steam_stats_file.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/text/md4.h"
#include "online/platform/qz_steam.h"
#include "platform/terminal.h"
#include "platform/thread.h"

namespace {

constexpr const char* QZSTEAM_STATS_FOLDER = "players2";
constexpr const char* QZSTEAM_STATS_REMOTE_FOLDER = "remote/";
constexpr int QZSTEAM_STATS_RETRIES = 15;
constexpr int QZSTEAM_STATS_RETRY_MS = 100;
constexpr int QZSTEAM_STATS_NAME_SIZE = 128;
// Enciphering and deciphering must agree on this count, and a change makes existing files
// unreadable.
constexpr int QZSTEAM_STATS_ROUNDS = 8;
constexpr uint32_t QZSTEAM_STATS_DELTA = 0x9E3779B9u;

// The program's values, the same for reading and writing, for every user and file, come from
// settings (set by the content's defaults); files made under other values do not open. These
// are the values the settings start with, which the files of earlier builds were made under.
constexpr const char* QZSTEAM_STATS_DEFAULT_KEY = "6b1d35c72f90a4e3d4c81b5297e3650a";
constexpr const char* QZSTEAM_STATS_DEFAULT_MASK = "3ac5710e942be85d16b74fa063d98c27";
constexpr const char* QZSTEAM_STATS_DEFAULT_ADDEND = "51ed2705";
constexpr const char* QZSTEAM_STATS_DEFAULT_MULTIPLIER = "a3b1";

// The settings in binary form: fixedKey enciphers the whole file, fileKeyMask goes into the key
// made for each file, and the addend and multiplier go into the digest's seed.
struct StatsFileKeys {
  uint32_t fixedKey[4];
  uint8_t fileKeyMask[16];
  uint32_t seedAddend;
  uint16_t seedMultiplier;
};

// Enciphered files pass through here only: wiped before and after every use.
struct StatsFileGlobals {
  uint8_t statsWork[QZSTEAM_STATS_WORK_SIZE];
};
StatsFileGlobals s_statsFile;

// Exactly `digits` hexadecimal digits into bytes, in text order.
bool ParseHex(const char* text, uint8_t* out, int digits) {
  // The exact length keeps the writes inside out, which needs half as many bytes as there are
  // digits.
  if (!text || static_cast<int>(strlen(text)) != digits) return false;
  for (int i = 0; i < digits; i++) {
    const char c = text[i];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return false;
    // The first digit of a pair assigns the byte and so clears old contents; the second fills the
    // low half: "3f" gives 0x30, then 0x3F.
    if (i % 2 == 0) out[i / 2] = static_cast<uint8_t>(v << 4);
    else out[i / 2] |= static_cast<uint8_t>(v);
  }
  return true;
}

// The fallback serves a setting that is not registered, is not a string or has a null text.
const char* SettingText(const char* name, const char* fallback) {
  const Dvar* dvar = Dvar_FindByHash(Dvar_HashName(name));
  return dvar && dvar->type == DVAR_TYPE_STRING && dvar->current.string ? dvar->current.string : fallback;
}

// The keys from the settings; false (said once per bad value) when one is not the hexadecimal
// text of its size: no file is then read or written.
bool LoadKeys(StatsFileKeys* keys) {
  uint8_t key[16], addend[4], multiplier[2];
  struct Field {
    const char* name;
    const char* fallback;
    uint8_t* out;
    int digits;
  } fields[] = {
      {QZSTEAM_STATS_KEY_SETTING, QZSTEAM_STATS_DEFAULT_KEY, key, 32},
      {QZSTEAM_STATS_MASK_SETTING, QZSTEAM_STATS_DEFAULT_MASK, keys->fileKeyMask, 32},
      {QZSTEAM_STATS_ADDEND_SETTING, QZSTEAM_STATS_DEFAULT_ADDEND, addend, 8},
      {QZSTEAM_STATS_MULTIPLIER_SETTING, QZSTEAM_STATS_DEFAULT_MULTIPLIER, multiplier, 4},
  };
  // Values are stored as they parse, so after a false return the keys are only partly filled and
  // must not be used.
  for (const Field& f : fields) {
    const char* text = SettingText(f.name, f.fallback);
    if (ParseHex(text, f.out, f.digits)) continue;
    // One memory serves all four settings and holds only the latest bad text, compared by its
    // first 63 characters.
    static char s_lastBad[64];
    if (strncmp(s_lastBad, text, sizeof(s_lastBad) - 1) != 0) {
      snprintf(s_lastBad, sizeof(s_lastBad), "%s", text);
      Plat_ErrorPrintf("stats files: %s is not %d hexadecimal digits; no stats file is read or written\n", f.name,
                       f.digits);
    }
    return false;
  }
  for (int i = 0; i < 4; i++) {
    // Setting text reads as a number, highest byte first: "00000102" becomes 0x102. The file's
    // words are read the other way round, in Word.
    keys->fixedKey[i] = static_cast<uint32_t>(key[4 * i]) << 24 | key[4 * i + 1] << 16 | key[4 * i + 2] << 8 | key[4 * i + 3];
  }
  keys->seedAddend = static_cast<uint32_t>(addend[0]) << 24 | addend[1] << 16 | addend[2] << 8 | addend[3];
  keys->seedMultiplier = static_cast<uint16_t>(multiplier[0] << 8 | multiplier[1]);
  return true;
}

// Building the word byte by byte gives the same value on every machine and needs no alignment.
uint32_t Word(const uint8_t* bytes, uint32_t i) {
  const uint8_t* p = bytes + 4 * i;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void SetWord(uint8_t* bytes, uint32_t i, uint32_t value) {
  uint8_t* p = bytes + 4 * i;
  for (int b = 0; b < 4; b++) p[b] = static_cast<uint8_t>(value >> (8 * b));
}

// The mixing step both directions share: y is the next word and z the previous one. Position and
// round choose the key word: p = 5 and e = 2 give (5 & 3) ^ 2 = 3.
uint32_t Mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const uint32_t key[4]) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// Corrected Block TEA over little-endian words, always eight rounds; fewer than two words stay.
void Encipher(uint8_t* bytes, uint32_t words, const uint32_t key[4]) {
  if (words < 2) return;
  uint32_t sum = 0;
  // The words form a ring, so the first word's previous neighbour is the last word.
  uint32_t z = Word(bytes, words - 1);
  for (int round = 0; round < QZSTEAM_STATS_ROUNDS; round++) {
    sum += QZSTEAM_STATS_DELTA;
    const uint32_t e = (sum >> 2) & 3;
    for (uint32_t p = 0; p < words; p++) {
      const uint32_t y = Word(bytes, p + 1 < words ? p + 1 : 0);
      // The new z is the enciphered word, which the next position mixes in; Decipher depends on
      // that order.
      z = Word(bytes, p) + Mix(y, z, sum, p, e, key);
      SetWord(bytes, p, z);
    }
  }
}

void Decipher(uint8_t* bytes, uint32_t words, const uint32_t key[4]) {
  if (words < 2) return;
  // Starts from the sum that the last enciphering round used; the product wraps to 0xF1BBCDC8.
  uint32_t sum = QZSTEAM_STATS_DELTA * QZSTEAM_STATS_ROUNDS;
  uint32_t y = Word(bytes, 0);
  for (int round = 0; round < QZSTEAM_STATS_ROUNDS; round++) {
    const uint32_t e = (sum >> 2) & 3;
    // Runs from the last word to the first, as each word needs its next neighbour already restored
    // and its previous one still enciphered. The test comes before the decrement, so the unsigned
    // index stops after 0.
    for (uint32_t p = words; p-- > 0;) {
      const uint32_t z = Word(bytes, p > 0 ? p - 1 : words - 1);
      y = Word(bytes, p) - Mix(y, z, sum, p, e, key);
      SetWord(bytes, p, y);
    }
    sum -= QZSTEAM_STATS_DELTA;
  }
}

uint32_t Seed(const StatsFileKeys& keys, uint64_t userId, const char* name) {
  // The sum and product wrap at 64 bits in the same way when sealing and opening, so the wrap does
  // no harm.
  const uint64_t product = (userId + keys.seedAddend) * keys.seedMultiplier;
  // Both halves of the product count: 0x0000000200000005 folds to 2 ^ 5 = 7.
  const uint32_t folded = static_cast<uint32_t>(product >> 32) ^ static_cast<uint32_t>(product);
  const size_t length = strlen(name);
  if (!length) return folded;
  // The name's checksum enters the seed, so a file must be opened under the name it was sealed
  // with.
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(name), static_cast<uInt>(length));
  return folded + static_cast<uint32_t>(crc);
}

void FileKey(const StatsFileKeys& keys, const uint8_t digest[QZSTEAM_STATS_DIGEST_SIZE], uint64_t userId,
             uint32_t key[4]) {
  uint8_t bytes[QZSTEAM_STATS_DIGEST_SIZE];
  for (int i = 0; i < QZSTEAM_STATS_DIGEST_SIZE; i++) {
    // The user id, lowest byte first, changes the first eight bytes only; the other eight depend
    // on the digest and mask alone.
    bytes[i] = static_cast<uint8_t>(digest[i] ^ keys.fileKeyMask[i] ^ (i < 8 ? userId >> (8 * i) : 0));
  }
  for (uint32_t i = 0; i < 4; i++) key[i] = Word(bytes, i);
}

// The cipher works on whole 4-byte words, so a record of 10 bytes would leave its last two outside
// it.
bool RecordSizeHolds(uint32_t size) { return size > 0 && size <= QZSTEAM_STATS_FILE_MAX && size % 4 == 0; }

// The copy's path for the file system: local names carry the user id, remote ones are the name.
bool CopyPath(uint32_t place, const char* name, char* out, int size) {
  if (!name || !name[0]) return false;
  // Name "stats" and user 0x1234 give "stats_1234.stat".
  if (place == QZSTEAM_STATS_LOCAL) return QZSteam_GetLocalStatsFileName(name, QZSteam_GetUserId(), out, size);
  if (place != QZSTEAM_STATS_REMOTE) return false;
  const int n = snprintf(out, static_cast<size_t>(size), "%s%s", QZSTEAM_STATS_REMOTE_FOLDER, name);
  // A path that did not fit is refused, so a shortened name never reaches the file system.
  return n > 0 && n < size;
}

bool BackupName(const char* baseName, char* out, int size) {
  if (!baseName) return false;
  const int n = snprintf(out, static_cast<size_t>(size), "%s.bak", baseName);
  return n > 0 && n < size;
}

// The exists flag tells whether the file could be read at all, even if it then fails to open; an
// early return leaves it unchanged. The out buffer is written only on success.
int ReadCopy(uint32_t source, const char* name, void* out, uint32_t size, bool* exists) {
  if (!RecordSizeHolds(size)) return QZSTEAM_STATS_BAD_SIZE;
  char path[QZSTEAM_STATS_NAME_SIZE];
  if (!out || !CopyPath(source, name, path, sizeof(path))) return QZSTEAM_STATS_MISSING;
  uint8_t* work = s_statsFile.statsWork;
  memset(work, 0, sizeof(s_statsFile.statsWork));
  void* data = nullptr;
  const int length = FS_ReadFile(path, &data);
  *exists = length >= 0;
  int result = QZSTEAM_STATS_MISSING;
  // The length must match exactly; a file made for another record size counts as missing.
  if (data && length == static_cast<int>(size) + QZSTEAM_STATS_DIGEST_SIZE) {
    memcpy(work, data, static_cast<size_t>(length));
    result = QZSteam_OpenStatsFile(work, static_cast<uint32_t>(length), name, QZSteam_GetUserId(), out, size);
  }
  if (data) FS_FreeFile(data);
  // Opening works in place, so the buffer holds the plain record until this wipe.
  memset(work, 0, sizeof(s_statsFile.statsWork));
  return result;
}

}  // namespace

// Registers the same defaults that SettingText falls back to, so the keys are equal before and
// after registration unless a setting is changed.
void QZSteam_RegisterStatsFileSettings() {
  Dvar_RegisterString(Dvar_HashName(QZSTEAM_STATS_KEY_SETTING), QZSTEAM_STATS_KEY_SETTING, QZSTEAM_STATS_DEFAULT_KEY, 0);
  Dvar_RegisterString(Dvar_HashName(QZSTEAM_STATS_MASK_SETTING), QZSTEAM_STATS_MASK_SETTING, QZSTEAM_STATS_DEFAULT_MASK,
                      0);
  Dvar_RegisterString(Dvar_HashName(QZSTEAM_STATS_ADDEND_SETTING), QZSTEAM_STATS_ADDEND_SETTING,
                      QZSTEAM_STATS_DEFAULT_ADDEND, 0);
  Dvar_RegisterString(Dvar_HashName(QZSTEAM_STATS_MULTIPLIER_SETTING), QZSTEAM_STATS_MULTIPLIER_SETTING,
                      QZSTEAM_STATS_DEFAULT_MULTIPLIER, 0);
}

bool QZSteam_GetLocalStatsFileName(const char* name, uint64_t userId, char* out, int size) {
  if (!name || !out || size <= 0) return false;
  const int n = snprintf(out, static_cast<size_t>(size), "%s_%" PRIx64 ".stat", name, userId);
  return n > 0 && n < size;
}

// The file buffer must hold the record and 16 bytes more. The record may lie inside that buffer,
// since it is moved with memmove.
bool QZSteam_SealStatsFile(const void* data, uint32_t size, const char* name, uint64_t userId, uint8_t* file) {
  StatsFileKeys keys;
  if (!data || !name || !file || !RecordSizeHolds(size) || !LoadKeys(&keys)) return false;
  memmove(file + QZSTEAM_STATS_DIGEST_SIZE, data, size);
  // The digest covers the plain record, so it has to be taken before any enciphering.
  Com_MD4Digest(file + QZSTEAM_STATS_DIGEST_SIZE, size, Seed(keys, userId, name), file);
  uint32_t key[4];
  // The file's key comes from the plain digest, which the last step below enciphers together with
  // the record.
  FileKey(keys, file, userId, key);
  Encipher(file + QZSTEAM_STATS_DIGEST_SIZE, size / 4, key);
  Encipher(file, (size + QZSTEAM_STATS_DIGEST_SIZE) / 4, keys.fixedKey);
  return true;
}

// The file buffer is deciphered in place and does not hold the sealed file afterwards, even when
// opening fails.
int QZSteam_OpenStatsFile(uint8_t* file, uint32_t fileSize, const char* name, uint64_t userId, void* out,
                          uint32_t size) {
  if (!RecordSizeHolds(size)) return QZSTEAM_STATS_BAD_SIZE;
  if (!file || !name || !out || fileSize != size + QZSTEAM_STATS_DIGEST_SIZE) return QZSTEAM_STATS_MISSING;
  StatsFileKeys keys;
  if (!LoadKeys(&keys)) return QZSTEAM_STATS_MISSING;
  // The layers come off in reverse order: this one uncovers the digest, from which the record's
  // own key is made.
  Decipher(file, fileSize / 4, keys.fixedKey);
  uint32_t key[4];
  FileKey(keys, file, userId, key);
  Decipher(file + QZSTEAM_STATS_DIGEST_SIZE, size / 4, key);
  uint8_t digest[QZSTEAM_STATS_DIGEST_SIZE];
  Com_MD4Digest(file + QZSTEAM_STATS_DIGEST_SIZE, size, Seed(keys, userId, name), digest);
  // Damage, other keys, another user or another name normally show up here, before anything is
  // copied to out.
  if (memcmp(digest, file, sizeof(digest)) != 0) return QZSTEAM_STATS_MISSING;
  memcpy(out, file + QZSTEAM_STATS_DIGEST_SIZE, size);
  return QZSTEAM_STATS_READ;
}

int QZSteam_ReadStatsFile(uint32_t source, const char* name, void* out, uint32_t size) {
  bool exists = false;
  return ReadCopy(source, name, out, size, &exists);
}

bool QZSteam_WriteStatsFile(uint32_t target, const char* name, const void* data, uint32_t size) {
  char path[QZSTEAM_STATS_NAME_SIZE];
  if (!data || !RecordSizeHolds(size) || !CopyPath(target, name, path, sizeof(path))) return false;
  uint8_t* work = s_statsFile.statsWork;
  memset(work, 0, sizeof(s_statsFile.statsWork));
  // The file is replaced only when sealing succeeded, so bad settings leave the old copy in place.
  const bool written = QZSteam_SealStatsFile(data, size, name, QZSteam_GetUserId(), work) &&
                       FS_ReplaceWholeFileInDir(path, QZSTEAM_STATS_FOLDER, work,
                                                static_cast<int>(size) + QZSTEAM_STATS_DIGEST_SIZE);
  memset(work, 0, sizeof(s_statsFile.statsWork));
  return written;
}

int QZSteam_ReadStatsFileWithBackup(uint32_t source, const char* baseName, void* out, uint32_t size, bool retry) {
  bool exists = false;
  int result = ReadCopy(source, baseName, out, size, &exists);
  // A copy that is not there will not come within the retries: only one that exists is retried.
  for (int attempt = 0; retry && exists && result != QZSTEAM_STATS_READ && attempt < QZSTEAM_STATS_RETRIES; attempt++) {
    // All 15 retries together hold the calling thread for at least 1.5 seconds. The flag is
    // refreshed by each read, so a copy that disappears ends the loop.
    Plat_SleepMs(QZSTEAM_STATS_RETRY_MS);
    result = ReadCopy(source, baseName, out, size, &exists);
  }
  if (result == QZSTEAM_STATS_READ) return result;
  char backup[QZSTEAM_STATS_NAME_SIZE];
  // The backup gets a single attempt, and its result replaces that of the main copy.
  return BackupName(baseName, backup, sizeof(backup)) ? QZSteam_ReadStatsFile(source, backup, out, size) : result;
}

bool QZSteam_WriteStatsFileWithBackup(uint32_t target, const char* baseName, const void* data, uint32_t size) {
  // When the main copy fails, the backup is left alone and still holds the earlier record.
  if (!QZSteam_WriteStatsFile(target, baseName, data, size)) return false;
  char backup[QZSTEAM_STATS_NAME_SIZE];
  // The backup is sealed anew under its own name rather than copied, and its failure does not
  // change the result.
  if (BackupName(baseName, backup, sizeof(backup))) QZSteam_WriteStatsFile(target, backup, data, size);
  return true;
}

int QZSteam_ReadStatsFileSlot(int place, const char* name, uint8_t* buffer, int size, bool retry) {
  if (!buffer || size <= 0) return QZSTEAM_STATS_BAD_SIZE;
  // Cleared first, so a read that fails leaves zeros and no old data.
  memset(buffer, 0, static_cast<size_t>(size));
  if (place < 0 || place >= QZSTEAM_STATS_PLACES) return QZSTEAM_STATS_MISSING;
  return QZSteam_ReadStatsFileWithBackup(static_cast<uint32_t>(place), name, buffer, static_cast<uint32_t>(size),
                                         retry && place == QZSTEAM_STATS_REMOTE);
}

bool QZSteam_WriteStatsFileSlot(int place, const char* name, const uint8_t* data, int size) {
  // The size is tested while still signed; a negative one would turn into a huge unsigned value in
  // the cast below.
  if (place < 0 || place >= QZSTEAM_STATS_PLACES || size <= 0) return false;
  return QZSteam_WriteStatsFileWithBackup(static_cast<uint32_t>(place), name, data, static_cast<uint32_t>(size));
}
