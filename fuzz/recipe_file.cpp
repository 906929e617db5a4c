// Saved-recipe file images from disk: read with and without the data, and written back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "playerdata/recipe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > RECIPE_FILE_MAX_BYTES) size = RECIPE_FILE_MAX_BYTES;
  const uint32_t length = static_cast<uint32_t>(size);
  RecipeSlotHeader header;
  MatchRules_ParseSlotImage(data, length, &header, true);
  if (MatchRules_ParseSlotImage(data, length, &header, false) == RECIPE_FILE_READ) {
    static std::vector<uint8_t> out(RECIPE_FILE_MAX_BYTES);
    MatchRules_WriteSlotImage(&header, out.data(), static_cast<uint32_t>(out.size()));
  }
  return 0;
}
