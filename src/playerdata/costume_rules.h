#pragma once
// Costumes as the progression data judge them: four category ids (gender, shirt, head, gloves).

#include <cstdint>

#include "playerdata/costume_models.h"

constexpr int COSTUME_ID_COUNT = COSTUME_CATEGORY_COUNT;

// Replaces every id without a registered item by its category's default; false when any was.
bool Customization_ValidateCostume(uint32_t* costume);
// The category named "gender", "shirt", "head" or "gloves" (any case) (0..3), 4 for none.
int Customization_FindCategory(const char* name);
