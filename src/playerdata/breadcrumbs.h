#pragma once
// The new-item marks of the create-a-class screens: per item a new flag, per category and
// sub-category a count of new items.

constexpr int BREADCRUMB_CATEGORY_COUNT = 15;
constexpr int BREADCRUMB_SUBCATEGORY_COUNT = 64;
constexpr int BREADCRUMB_ITEM_COUNT = 4096;

// 0 (false) while the player data is not available or the controller is -1; an index outside
// its table reads 0 and writes nothing.
int Breadcrumbs_GetCategoryCount(int controller, int category);
int Breadcrumbs_GetSubCategoryCount(int controller, int subCategory);
bool Breadcrumbs_IsItemNew(int controller, int item);
// When the item's flag differs from isNew: the category's count (and the sub-category's, unless
// it is -1) goes up or down by one, then the flag changes; the stats are marked changed.
void Breadcrumbs_SetItemNew(int controller, int category, int subCategory, int item, bool isNew);
// Tests: every count and flag cleared.
void Breadcrumbs_ResetForTest();
