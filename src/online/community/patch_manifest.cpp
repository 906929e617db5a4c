/*
 * Turns the manifest's JSON text into a fixed binary record and checks the signature over that
 * record's bytes. PatchManifest_CheckStored runs the whole path: it finds the cache entry by name,
 * loads and parses it, verifies it, and only then gives out its version as the status word.
 * PatchManifest_LoadKey must have installed the public key before a record can be verified. Since
 * the signature covers memory and not text, the layout of the record and the zeros in its unused
 * bytes are part of what is signed.
 */
#include "online/community/patch_manifest.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "online/community/cached_content.h"
#include "online/community/disk_cache.h"
#include "online/community/patch_streamer.h"
#include "online/services/foundation/qv_json.h"

namespace {

// Empty leaves the bytes zero; anything else must be exactly their digits.
bool ReadHex(const qvJSONValue& object, const char* member, uint8_t* out, uint32_t count) {
  // Sized for the longest field, the 48-byte key: 96 digits and a terminator. A 32-byte hash is
  // read with a limit of 65.
  char text[2 * 48 + 1];
  if (!object.getMemberString(member, text, 2 * count + 1)) return false;
  // Nothing is written here; the zeros come from the memset in PatchManifest_Parse.
  if (!text[0]) return true;
  return strlen(text) == 2 * count && CachedContent_HexToBytes(text, 2 * count, out, count);
}

// A number, never a text of digits.
bool ReadU32(const qvJSONValue& object, const char* member, uint32_t* out) {
  qvJSONValue value;
  return object.getMember(member, value, true) && value.getType() == QV_JSON_NUMBER && value.toUInt32(*out);
}

bool ReadU16(const qvJSONValue& object, const char* member, uint16_t* out) {
  uint32_t value = 0;
  if (!ReadU32(object, member, &value)) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

bool ReadEntry(const qvJSONValue& object, PatchManifestEntry* entry) {
  // Zero-filled: the bytes past the terminator are signed too.
  char name[PATCH_MANIFEST_NAME_SIZE] = {};
  if (!object.getMemberString("name", name, sizeof(name))) return false;
  memcpy(entry->name, name, sizeof(name));
  // Paired by index with the member names below. A change to one list must be made in the other at
  // the same place, or a number lands in the wrong field.
  uint32_t* const numbers[] = {&entry->mode,    &entry->version, &entry->sizeRaw, &entry->sizeEnc, &entry->sizeCmp,
                               &entry->restart, &entry->minTU,   &entry->isDormant};
  const char* const members[] = {"mode", "version", "sizeRaw", "sizeEnc", "sizeCmp", "restart", "minTU", "isDormant"};
  for (size_t i = 0; i < sizeof(members) / sizeof(members[0]); ++i) {
    if (!ReadU32(object, members[i], numbers[i])) return false;
  }
  return ReadHex(object, "rawHash", entry->rawHash, 32) && ReadHex(object, "encHash", entry->encHash, 32) &&
         ReadHex(object, "zipHash", entry->zipHash, 32) && ReadHex(object, "key", entry->key, 48);
}

}  // namespace

void PatchManifest_RegisterDvars() {
  const uint32_t hash = Dvar_HashName(PATCH_MANIFEST_KEY_DVAR_NAME);
  // Registered only when absent, so a value that is already set is kept.
  if (!Dvar_FindByHash(hash)) Dvar_RegisterString(hash, PATCH_MANIFEST_KEY_DVAR_NAME, PATCH_MANIFEST_KEY_DEFAULT, 0);
}

bool PatchManifest_LoadKey() {
  const uint32_t hash = Dvar_HashName(PATCH_MANIFEST_KEY_DVAR_NAME);
  const char* name = Dvar_FindByHash(hash) ? Dvar_GetStringByHash(hash) : PATCH_MANIFEST_KEY_DEFAULT;
  CachedContentCrypto* crypto = CachedContentCrypto_Get();
  // The old key is dropped first, so each early return below leaves no key in place rather than a
  // stale one.
  crypto->SetPublicKey(nullptr, 0);
  if (!name || !name[0]) return false;
  void* buffer = nullptr;
  const int length = FS_ReadFile(name, &buffer);
  if (length <= 0 || !buffer) return false;
  const bool ok = crypto->SetPublicKey(static_cast<const uint8_t*>(buffer), static_cast<uint32_t>(length));
  // The buffer is released whether or not the key was accepted.
  FS_FreeFile(buffer);
  return ok;
}

// The buffer must hold PATCH_MANIFEST_NAME_SIZE bytes; a longer setting is cut to fit.
bool PatchManifest_GetName(char* out) {
  const char* setting = Dvar_FindByHash(PATCH_MANIFEST_DVAR_NAME) ? Dvar_GetStringByHash(PATCH_MANIFEST_DVAR_NAME) : "";
  if (setting && setting[0]) {
    snprintf(out, PATCH_MANIFEST_NAME_SIZE, "%s", setting);
    return true;
  }
  snprintf(out, PATCH_MANIFEST_NAME_SIZE, "%s_%s_%s.txt", "patch_manifest", "pc", "1.4");
  return false;
}

bool PatchManifest_Parse(const char* text, PatchManifestRecord* record) {
  if (!text || !record) return false;
  const qvJSONValue root(text);
  if (!root.isObject()) return false;
  // Unused entries and the padding are hashed too, so they must be zero. With a count of 3, the
  // other 509 entries are signed as zeros.
  memset(record, 0, sizeof(*record));
  // The upper limit keeps the loop below inside the entries array.
  if (!ReadU32(root, "count", &record->count) || record->count > PATCH_MANIFEST_MAX_ENTRIES) return false;
  if (!ReadU16(root, "manifestver", &record->manifestVersion) || !ReadU16(root, "dataverff", &record->dataVersion) ||
      !ReadU16(root, "purgeCache", &record->purgeCache)) {
    return false;
  }
  for (uint32_t i = 0; i < record->count; ++i) {
    char member[32];
    // Entries are separate members of the root, named entry0, entry1 and so on, and a gap in the
    // numbering fails the parse.
    snprintf(member, sizeof(member), "%s%u", "entry", i);
    qvJSONValue object;
    if (!root.getMemberObject(member, object) || !ReadEntry(object, &record->entries[i])) return false;
  }
  char signature[2 * 256 + 1];
  if (!root.getMemberString("signature", signature, sizeof(signature))) return false;
  // 256 bytes take exactly 512 digits. Unlike a hash or key, the signature may not be empty.
  return strlen(signature) == 512 && CachedContent_HexToBytes(signature, 512, record->signature, 256);
}

bool PatchManifest_Load(int cache, uint64_t id, PatchManifestRecord* record) {
  // One byte past the longest text: the reader always finds the terminator.
  static char* s_text = new (std::nothrow) char[PATCH_MANIFEST_TEXT_MAX + 1];
  // The buffer is allocated once and shared by later calls, so loads must not overlap. If that
  // allocation failed, the pointer stays null and later loads fail as well.
  if (!s_text || !record) return false;
  // Cleared for each load, so a shorter text is not followed by the tail of the previous one.
  memset(s_text, 0, PATCH_MANIFEST_TEXT_MAX + 1);
  uint32_t got = 0;
  if (!DiskCache_ReadRange(cache, id, DCKIND_MANIFEST, 0, PATCH_MANIFEST_TEXT_MAX, s_text, &got, true)) return false;
  return PatchManifest_Parse(s_text, record);
}

bool PatchManifest_Verify(const PatchManifestRecord* record) {
  if (!record) return false;
  CachedContentCrypto* crypto = CachedContentCrypto_Get();
  uint8_t digest[32];
  // Hashes the raw bytes from the first entry up to the signature: 512 * 432 for the entries plus
  // 12 for count, versions, purge flag and padding, 221196 in all. Changing the struct's layout
  // changes the digest.
  if (!crypto->BeginHash() || !crypto->UpdateHash(record, PATCH_MANIFEST_SIGNED_SIZE) || !crypto->EndHash(digest)) {
    return false;
  }
  return crypto->VerifySignature(digest, record->signature);
}

bool PatchManifest_CheckStored(Online_PatchStreamer* streamer, uint16_t* status) {
  if (DiskCache_GetPatchingDisabled()) {
    *status = PATCH_MANIFEST_STATUS_NONE;
    return true;
  }
  char name[PATCH_MANIFEST_NAME_SIZE];
  PatchManifest_GetName(name);
  const uint64_t id = DiskCache_FindIdByName(name, DISKCACHE_PATCH, DCKIND_MANIFEST);
  // An absent manifest returns false but leaves the streamer's state alone; an unreadable or
  // wrongly signed one marks it failed.
  if (!id) {
    *status = PATCH_MANIFEST_STATUS_NONE;
    return false;
  }
  // The record takes 221452 bytes, so one heap copy is made on the first call and reused instead
  // of burdening the stack.
  static PatchManifestRecord* s_record = new (std::nothrow) PatchManifestRecord;
  if (!s_record || !PatchManifest_Load(DISKCACHE_PATCH, id, s_record)) {
    *status = PATCH_MANIFEST_STATUS_UNREADABLE;
    if (streamer) streamer->state = PATCH_STATE_FAILED;
    return false;
  }
  if (!PatchManifest_Verify(s_record)) {
    *status = PATCH_MANIFEST_STATUS_BAD_SIGNATURE;
    if (streamer) streamer->state = PATCH_STATE_FAILED;
    return false;
  }
  *status = s_record->manifestVersion;
  return true;
}
