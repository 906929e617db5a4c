// A patch manifest text as the content service or a damaged cache may give it: parsing never
// reads past the text, and a record that parses holds terminated names and at most 512 entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/community/patch_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > PATCH_MANIFEST_TEXT_MAX) return 0;
  // Exactly the text and its terminator, so that a read past them is a finding.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  static PatchManifestRecord* record = new PatchManifestRecord;
  if (!PatchManifest_Parse(text.data(), record)) return 0;
  if (record->count > PATCH_MANIFEST_MAX_ENTRIES) abort();
  for (uint32_t i = 0; i < record->count; ++i) {
    if (!memchr(record->entries[i].name, 0, PATCH_MANIFEST_NAME_SIZE)) abort();
  }
  PatchManifest_Verify(record);
  return 0;
}
