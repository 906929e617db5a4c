#include "playerdata/costume_models.h"
#include "playerdata/customization.h"

// Not built yet: no per-client character streaming, colour maps or active costume mask.
bool Customization_IsCharacterStreamingEnabled() { return false; }
Material* Customization_GetColorMapMaterial(int) { return nullptr; }
bool Customization_CostumeMatchesMask(const CustomizationCostume*) { return false; }
