#pragma once
// The offline stats files: place 0 a file of the local "players2" folder, place 1 the platform's
// remote storage (without a platform client, a "remote" folder beside the local files). Each
// file is the record behind a seeded MD4 digest, the record enciphered with a key made from that
// digest and the user id, the whole file then enciphered with the program's key: a file copied
// to another account, renamed or edited by hand is refused. Each write leaves a backup copy
// under the name with ".bak", which a failed read falls back on.

#include <cstdint>

constexpr int QZSTEAM_STATS_READ = 0;
constexpr int QZSTEAM_STATS_MISSING = 1;
constexpr int QZSTEAM_STATS_BAD_SIZE = 2;
constexpr int QZSTEAM_STATS_FILE_MAX = 37892;
constexpr int QZSTEAM_STATS_DIGEST_SIZE = 16;
constexpr int QZSTEAM_STATS_WORK_SIZE = QZSTEAM_STATS_FILE_MAX + QZSTEAM_STATS_DIGEST_SIZE;
constexpr int QZSTEAM_STATS_PLACES = 2;
constexpr int QZSTEAM_STATS_LOCAL = 0;
constexpr int QZSTEAM_STATS_REMOTE = 1;
// The settings of the program's key (32 hexadecimal digits, four big-endian words), the file
// key's mask (32), the seed's addend (8) and multiplier (4), set by the content's defaults.
constexpr const char* QZSTEAM_STATS_KEY_SETTING = "stats_fileKey";
constexpr const char* QZSTEAM_STATS_MASK_SETTING = "stats_fileKeyMask";
constexpr const char* QZSTEAM_STATS_ADDEND_SETTING = "stats_seedAddend";
constexpr const char* QZSTEAM_STATS_MULTIPLIER_SETTING = "stats_seedMultiplier";
void QZSteam_RegisterStatsFileSettings();

// One copy by its own name: 0 read and its digest holds; 1 missing, another length, short or a
// digest that does not hold; 2 a size of 0, above QZSTEAM_STATS_FILE_MAX or not a multiple of 4.
int QZSteam_ReadStatsFile(uint32_t source, const char* name, void* out, uint32_t size);
bool QZSteam_WriteStatsFile(uint32_t target, const char* name, const void* data, uint32_t size);
// The main copy (remote storage retried for up to 1.5 s when asked), then the backup once.
int QZSteam_ReadStatsFileWithBackup(uint32_t source, const char* baseName, void* out, uint32_t size, bool retry);
// The backup is written only after the main copy was; true once the main copy is.
bool QZSteam_WriteStatsFileWithBackup(uint32_t target, const char* baseName, const void* data, uint32_t size);

// A file's bytes in memory, for a copy named `name` of the user: sealing fills size + 16 bytes;
// opening deciphers them in place and gives the read result above.
bool QZSteam_SealStatsFile(const void* data, uint32_t size, const char* name, uint64_t userId, uint8_t* file);
int QZSteam_OpenStatsFile(uint8_t* file, uint32_t fileSize, const char* name, uint64_t userId, void* out,
                          uint32_t size);
// The local folder's name of a copy: "<name>_<user id in hex>.stat".
bool QZSteam_GetLocalStatsFileName(const char* name, uint64_t userId, char* out, int size);

// The live-storage forms: the buffer is zeroed first; the retry flag applies to remote storage.
int QZSteam_ReadStatsFileSlot(int place, const char* name, uint8_t* buffer, int size, bool retry);
bool QZSteam_WriteStatsFileSlot(int place, const char* name, const uint8_t* data, int size);
