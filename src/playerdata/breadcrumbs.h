#pragma once
// The new-item marks of the create-a-class screens, kept under "unlockBreadcrumbs" of the ranked
// match data: per item a new flag, per category and sub-category a count of new items.

#include <cstdint>

struct DDLContext;
struct DDLState;

constexpr uint32_t BREADCRUMB_DVAR_ENABLED = 0x4DACDBE0;
// The create-a-class categories that Engine.GetAnyNewCACItemBreadcrumbState looks at.
constexpr int BREADCRUMB_CATEGORY_COUNT = 15;
// The menus' "none" index.
constexpr int BREADCRUMB_NONE = -1;

void Breadcrumbs_Init();
// The state of "unlockBreadcrumbs" over the controller's ranked data; false while breadcrumbs are
// off, the controller is -1, the client plays on a server this machine does not run, or the
// ranked section cannot be bound.
bool Breadcrumbs_GetRoot(int controller, DDLState* state, DDLContext* context);
// 0 (false) whenever Breadcrumbs_GetRoot fails; an index past the definition's array reads 0 and
// writes nothing.
uint16_t Breadcrumbs_GetCategoryCount(int controller, int category);
void Breadcrumbs_SetCategoryCount(int controller, int category, uint16_t count);
uint16_t Breadcrumbs_GetSubCategoryCount(int controller, int subCategory);
void Breadcrumbs_SetSubCategoryCount(int controller, int subCategory, uint16_t count);
bool Breadcrumbs_IsItemNew(int controller, int item);
// When the item's flag differs from isNew: the category's count (and the sub-category's, unless
// it is none) goes up or down by one, then the flag changes; the stats are marked changed.
void Breadcrumbs_SetItemNew(int controller, int category, int subCategory, int item, bool isNew);
