/*
 * Stores a "new" flag per unlockable item in a controller's ranked player data, along with counts
 * per category and subcategory. Every read and write goes through Element, which asks
 * Breadcrumbs_GetRoot for the root and then steps to one array entry. When that fails, reads give
 * 0 or false and writes do nothing. Breadcrumbs_SetItemNew keeps flags and counts in step, while
 * the count setters change a count alone.
 */
#include "playerdata/breadcrumbs.h"

#include "core/config/dvar.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "online/platform/live_loading.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

namespace {

// The element of one of the three arrays, over a freshly bound context.
bool Element(int controller, const char* array, int index, DDLState* state, DDLContext* context) {
  if (index < 0 || !Breadcrumbs_GetRoot(controller, state, context)) return false;
  return DDL_StateMoveToName(state, state, array) && DDL_StateMoveToIndex(state, state, index);
}

uint16_t GetCount(int controller, const char* array, int index) {
  DDLState state;
  DDLContext context;
  if (!Element(controller, array, index, &state, &context)) return 0;
  return static_cast<uint16_t>(DDL_GetShort(&state, &context));
}

void SetCount(int controller, const char* array, int index, uint16_t count) {
  // The casts here and in GetCount undo each other, so counts above 32767 survive the signed
  // field: 40000 is stored as -25536 and read back as 40000.
  DDLState state;
  DDLContext context;
  if (Element(controller, array, index, &state, &context)) DDL_SetShort(&state, &context, static_cast<int16_t>(count));
}

}  // namespace

void Breadcrumbs_Init() { Dvar_RegisterBool(BREADCRUMB_DVAR_ENABLED, "", true, 0); }

// The context must be bound before the section state is taken, because that step reads
// context->def. On false, neither output should be used.
bool Breadcrumbs_GetRoot(int controller, DDLState* state, DDLContext* context) {
  if (!Dvar_GetBoolByHash(BREADCRUMB_DVAR_ENABLED) || controller < 0) return false;
  if (!Live_IsHostOrDisconnected(controller) || !LiveStorage_IsNotOnRemoteServer()) return false;
  if (!LiveStorage_GetPlayerDataRoot(context, controller, PLAYERDATA_SECTION_RANKED)) return false;
  LiveStorage_GetSectionRootState(context->def, state, PLAYERDATA_SECTION_RANKED);
  return DDL_StateMoveToName(state, state, "unlockBreadcrumbs");
}

uint16_t Breadcrumbs_GetCategoryCount(int controller, int category) {
  return GetCount(controller, "categoriesState", category);
}
void Breadcrumbs_SetCategoryCount(int controller, int category, uint16_t count) {
  SetCount(controller, "categoriesState", category, count);
}
uint16_t Breadcrumbs_GetSubCategoryCount(int controller, int subCategory) {
  return GetCount(controller, "subCategoriesState", subCategory);
}
void Breadcrumbs_SetSubCategoryCount(int controller, int subCategory, uint16_t count) {
  if (subCategory != BREADCRUMB_NONE) SetCount(controller, "subCategoriesState", subCategory, count);
}

// False can also mean that the data is unavailable, not just that the flag is clear.
bool Breadcrumbs_IsItemNew(int controller, int item) {
  DDLState state;
  DDLContext context;
  return Element(controller, "unlockableState", item, &state, &context) && DDL_GetBool(&state, &context);
}

void Breadcrumbs_SetItemNew(int controller, int category, int subCategory, int item, bool isNew) {
  DDLState flag;
  DDLContext context;
  if (!Element(controller, "unlockableState", item, &flag, &context)) return;
  // Repeating a call must not count an item twice: with 4 new items, flagging a fifth gives 5, and
  // flagging it again stops here.
  if (DDL_GetBool(&flag, &context) == isNew) return;
  // Counts change only together with a flag, so each stays the number of new items under it.
  const int step = isNew ? 1 : -1;
  if (category != BREADCRUMB_NONE) {
    Breadcrumbs_SetCategoryCount(controller, category,
                                 static_cast<uint16_t>(Breadcrumbs_GetCategoryCount(controller, category) + step));
  }
  if (subCategory != BREADCRUMB_NONE) {
    Breadcrumbs_SetSubCategoryCount(
        controller, subCategory, static_cast<uint16_t>(Breadcrumbs_GetSubCategoryCount(controller, subCategory) + step));
  }
  // SetCount does not mark the stats as changed, so this one call covers the flag and both counts.
  if (DDL_SetBool(&flag, &context, isNew)) LiveStorage_MarkStatsChanged(controller);
}
