#include "playerdata/costume_models.h"

#include <cstring>

namespace {

// The model limits of the categories gender, shirt, head and gloves.
constexpr int s_modelLimits[COSTUME_CATEGORY_COUNT] = {1, 64, 64, 32};

}  // namespace

// Not built yet: without the costume tables a type id within the category's model limit is
// taken as its model number, under every filter; no model is a default one.
int Customization_ResolveModels(CostumeRecord* out, const uint32_t* ids, const CostumeFilter*) {
  memset(out, 0, sizeof(*out));
  int resolved = 0;
  for (int category = 0; category < COSTUME_CATEGORY_COUNT; category++) {
    if (!ids[category]) continue;
    resolved++;
    const uint32_t type = ids[category] & 0x1FFF;
    if (type > static_cast<uint32_t>(s_modelLimits[category])) continue;
    out->model[category] = static_cast<uint16_t>(type);
    out->variant[category] = static_cast<uint8_t>(ids[category] >> 16);
  }
  return resolved;
}

int Customization_ResolveCostumeModels(CostumeRecord* out, const CustomizationCostume* costume) {
  return Customization_ResolveModels(out, costume->ids, &costume->filter);
}

void Customization_GetDefaultCostume(uint32_t* ids) { memset(ids, 0, sizeof(uint32_t) * COSTUME_CATEGORY_COUNT); }
bool Customization_IsDefaultModel(int, int) { return false; }
void Customization_ClearCostume(CustomizationCostume* costume) { memset(costume, 0, sizeof(*costume)); }
void Customization_InitFilter(CostumeFilter* filter) { *filter = {3, 0, -1}; }
int Customization_FindEnvironmentIndex(const char*) { return -1; }
bool Customization_CostumeMatchesMask(const CustomizationCostume*) { return false; }
