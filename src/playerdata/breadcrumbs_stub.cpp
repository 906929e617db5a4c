/*
 * Keeps the new-item marks in a static in-memory table, one record per controller, with signed
 * counts per category and sub-category and one bit per item. RecordOf is the gate that readers and
 * the setter pass through: while it gives null, reads come out as zero or false and writes do
 * nothing. Breadcrumbs_SetItemNew moves the counts and the item's bit together, so a count changes
 * only when a bit really flips.
 */
#include "playerdata/breadcrumbs.h"

#include <cstdint>
#include <cstring>

#include "core/text/ddl_buffer.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

// Not built yet: the marks live in memory beside the player data instead of under
// "unlockBreadcrumbs"; they count only while a controller's player data is bound.
namespace {

constexpr int BREADCRUMB_CONTROLLERS = 4;

struct BreadcrumbRecord {
  int32_t categories[BREADCRUMB_CATEGORY_COUNT];
  int32_t subCategories[BREADCRUMB_SUBCATEGORY_COUNT];
  uint8_t items[BREADCRUMB_ITEM_COUNT / 8];
};
BreadcrumbRecord s_breadcrumbs[BREADCRUMB_CONTROLLERS];

// The player data root is bound only as a test that the controller has data; the context it fills
// is dropped.
BreadcrumbRecord* RecordOf(int controller) {
  if (controller < 0 || controller >= BREADCRUMB_CONTROLLERS) return nullptr;
  DDLContext context;
  return LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_COMMON) ? &s_breadcrumbs[controller]
                                                                                         : nullptr;
}

}  // namespace

int Breadcrumbs_GetCategoryCount(int controller, int category) {
  const BreadcrumbRecord* r = RecordOf(controller);
  return r && category >= 0 && category < BREADCRUMB_CATEGORY_COUNT ? r->categories[category] : 0;
}

int Breadcrumbs_GetSubCategoryCount(int controller, int subCategory) {
  const BreadcrumbRecord* r = RecordOf(controller);
  return r && subCategory >= 0 && subCategory < BREADCRUMB_SUBCATEGORY_COUNT ? r->subCategories[subCategory] : 0;
}

bool Breadcrumbs_IsItemNew(int controller, int item) {
  const BreadcrumbRecord* r = RecordOf(controller);
  // Item 13 is bit 5 of byte 1.
  return r && item >= 0 && item < BREADCRUMB_ITEM_COUNT && (r->items[item / 8] >> (item % 8) & 1);
}

void Breadcrumbs_SetItemNew(int controller, int category, int subCategory, int item, bool isNew) {
  BreadcrumbRecord* r = RecordOf(controller);
  if (!r || item < 0 || item >= BREADCRUMB_ITEM_COUNT || category < 0 || category >= BREADCRUMB_CATEGORY_COUNT) return;
  if (subCategory < -1 || subCategory >= BREADCRUMB_SUBCATEGORY_COUNT) return;
  // Repeating a mark must not count twice, and the toggle further down is right only because the
  // bit is known to differ here.
  if (Breadcrumbs_IsItemNew(controller, item) == isNew) return;
  const int step = isNew ? 1 : -1;
  r->categories[category] += step;
  // A sub-category of -1 means none and touches the category's count alone.
  if (subCategory >= 0) r->subCategories[subCategory] += step;
  r->items[item / 8] = static_cast<uint8_t>(r->items[item / 8] ^ (1u << (item % 8)));
  LiveStorage_MarkStatsChanged(controller);
}

void Breadcrumbs_ResetForTest() { memset(s_breadcrumbs, 0, sizeof(s_breadcrumbs)); }
