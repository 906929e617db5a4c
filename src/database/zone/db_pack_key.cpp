/*
 * Enciphers and deciphers single 16-byte image pack index blocks with AES-128. One key schedule,
 * built from the embedded key on first use, serves both directions, and if building it fails every
 * call returns false.
 */
#include <tomcrypt.h>

#include <cstring>
#include <mutex>

#include "database/zone/db_zone.h"

// The content's key, embedded by the build.
static const uint8_t s_builtInPackKey[] = {
#include "database/zone/pack_index_key.inc"
};
static_assert(sizeof(s_builtInPackKey) == ZONE_PACK_INDEX_KEY_SIZE, "the image pack index key is AES-128");

static struct PackKeyState {
  std::once_flag once;
  symmetric_key schedule;
  bool ready;
} s_packKey;

static void DB_SetupPackKeySchedule(const uint8_t* key) {
  s_packKey.ready = rijndael_setup(key, ZONE_PACK_INDEX_KEY_SIZE, 0, &s_packKey.schedule) == CRYPT_OK;
}

static void DB_EnsurePackKeySchedule() {
  std::call_once(s_packKey.once, [] { DB_SetupPackKeySchedule(s_builtInPackKey); });
}

void DB_SetPackIndexKey(const uint8_t* key) {
  // The one-time setup has to be spent first; otherwise the next block worked on would run it and
  // put the embedded key back over the key set here.
  DB_EnsurePackKeySchedule();
  DB_SetupPackKeySchedule(key ? key : s_builtInPackKey);
}

bool DB_DecryptPackIndexRecord(const uint8_t* in, uint32_t length, uint8_t* out) {
  if (length != ZONE_PACK_INDEX_BLOCK) return false;
  DB_EnsurePackKeySchedule();
  return s_packKey.ready && rijndael_ecb_decrypt(in, out, &s_packKey.schedule) == CRYPT_OK;
}

bool DB_DecipherPackIndexBlock(const uint8_t* in, uint8_t* out) {
  return DB_DecryptPackIndexRecord(in, ZONE_PACK_INDEX_BLOCK, out);
}

bool DB_EncipherPackIndexBlock(const uint8_t* in, uint8_t* out) {
  DB_EnsurePackKeySchedule();
  return s_packKey.ready && rijndael_ecb_encrypt(in, out, &s_packKey.schedule) == CRYPT_OK;
}
