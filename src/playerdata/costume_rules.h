#pragma once
// Costumes as the progression data judge them: four category ids (gender, shirt, head, gloves).

#include <cstdint>

#include "playerdata/costume_models.h"

constexpr int COSTUME_ID_COUNT = COSTUME_CATEGORY_COUNT;

// Not built yet: every id is allowed, so the costume stays as it is.
void Customization_ValidateCostume(uint32_t* costume);
// Not built yet: the category named "gender", "shirt", "head" or "gloves" (0..3), 4 for none.
int Customization_FindCategory(const char* name);
// Customization_FindEnvironmentIndex: costume_models.h.
