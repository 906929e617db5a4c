#pragma once
// The signed list of patch files: its JSON text, the binary record the text is parsed into and
// the check of the record's signature (which covers the record, not the text).

#include <cstddef>
#include <cstdint>

class Online_PatchStreamer;

constexpr uint32_t PATCH_MANIFEST_MAX_ENTRIES = 512;
constexpr uint32_t PATCH_MANIFEST_TEXT_MAX = 524288;
constexpr uint32_t PATCH_MANIFEST_NAME_SIZE = 256;
constexpr uint32_t PATCH_MANIFEST_SIGNED_SIZE = 221196;  // the bytes before the signature
constexpr uint16_t PATCH_MANIFEST_DATA_VERSION = 66;    // the zone-file version it must name
constexpr uint32_t PATCH_MANIFEST_DVAR_NAME = 0x6F8BA306;

// Status words for the version stamp besides a manifest's own version.
constexpr uint16_t PATCH_MANIFEST_STATUS_NONE = 32767;
constexpr uint16_t PATCH_MANIFEST_STATUS_UNREADABLE = 32766;
constexpr uint16_t PATCH_MANIFEST_STATUS_BAD_SIGNATURE = 32765;

struct PatchManifestEntry {
  char name[PATCH_MANIFEST_NAME_SIZE];
  uint8_t rawHash[32];
  uint8_t encHash[32];
  uint8_t zipHash[32];
  uint8_t key[48];
  uint32_t sizeRaw;
  uint32_t sizeEnc;
  uint32_t sizeCmp;
  uint32_t version;
  uint32_t minTU;
  uint32_t restart;
  uint32_t isDormant;
  uint32_t mode;
};
static_assert(sizeof(PatchManifestEntry) == 432);
static_assert(offsetof(PatchManifestEntry, key) == 352);
static_assert(offsetof(PatchManifestEntry, sizeRaw) == 400);
static_assert(offsetof(PatchManifestEntry, mode) == 428);

struct PatchManifestRecord {
  PatchManifestEntry entries[PATCH_MANIFEST_MAX_ENTRIES];
  uint32_t count;
  uint16_t manifestVersion;
  uint16_t dataVersion;
  uint16_t purgeCache;
  uint16_t pad;
  uint8_t signature[256];
};
static_assert(sizeof(PatchManifestRecord) == 221452);
static_assert(offsetof(PatchManifestRecord, count) == 221184);
static_assert(offsetof(PatchManifestRecord, signature) == PATCH_MANIFEST_SIGNED_SIZE);

// The file of the public key manifests are checked with (DER, in the game folder): a setting,
// never a key built into the program.
constexpr const char* PATCH_MANIFEST_KEY_DVAR_NAME = "patch_manifestKeyFile";
constexpr const char* PATCH_MANIFEST_KEY_DEFAULT = "patch_manifest_key.der";

void PatchManifest_RegisterDvars();
// Reads the key file named by the setting and installs it; false (and no key) when it is
// missing or not an RSA public key.
bool PatchManifest_LoadKey();

// The setting's name, else "patch_manifest_pc_1.4.txt"; true when the setting gave it.
bool PatchManifest_GetName(char* out);
// The text must end with a 0 byte. Any member missing, of another type, longer than its field
// or not decodable fails.
bool PatchManifest_Parse(const char* text, PatchManifestRecord* record);
// At most 524288 bytes of the cache entry (kind DCKIND_MANIFEST), parsed.
bool PatchManifest_Load(int cache, uint64_t id, PatchManifestRecord* record);
bool PatchManifest_Verify(const PatchManifestRecord* record);
// Finds, loads and verifies the stored manifest and gives the status word; a failure marks the
// streamer failed.
bool PatchManifest_CheckStored(Online_PatchStreamer* streamer, uint16_t* status);
