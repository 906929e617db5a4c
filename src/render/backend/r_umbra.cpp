/*
 * Decides whether static-world culling applies to a view and fills the view's visibility bits,
 * which come out all set in either case. Loading a map's bad places fills a shared table of boxes,
 * and a view origin inside one of them switches culling off. Starting a cull takes that decision
 * once, splits the view into parts and runs one job per part; an atomic count on the view tells
 * which job is last. The visibility pointer and the query counter are shared too, and
 * R_UmbraInitQueries sets both.
 */
#include "render/backend/r_umbra.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/config/dvar.h"
#include "database/db_stringtable.h"

namespace {

// The position of a name is its GfxUmbraMode value, so the two orders must agree; the null pointer
// ends the list.
const char* const s_umbraModeNames[] = {"off", "gameplay only", "always on", nullptr};

struct UmbraGlobals {
  GfxUmbraBadPlace badPlaces[R_UMBRA_MAX_BAD_PLACES];
  int badPlaceCount;
  const void* visibility;  // the world's data; the own runtime needs nothing else of it
  // Atomic because cull jobs add to it, and jobs are written to be able to run side by side.
  std::atomic<uint32_t> queryCount;
};

UmbraGlobals s_umbra;

// A cell that is not wholly a finite number counts as missing.
bool R_UmbraParseCell(const char* text, float* out) {
  if (!text || !*text) return false;
  // A successful strtof leaves errno alone, so an old ERANGE would otherwise reject a good cell.
  errno = 0;
  char* end = nullptr;
  float value = std::strtof(text, &end);
  while (end && (*end == ' ' || *end == '\t' || *end == '\r')) end++;
  // Trailing blanks and a carriage return have been skipped by now, so "12.5 \r" passes while
  // "12.5x" still has text left and fails.
  if (!end || *end || errno == ERANGE || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

}  // namespace

void R_UmbraRegisterDvars() {
  Dvar_RegisterEnum(R_DVAR_HASH_UMBRA_MODE, "", s_umbraModeNames, R_UMBRA_GAMEPLAY_ONLY, 0x4);
  Dvar_RegisterInt(R_DVAR_HASH_UMBRA_PARTS, "", 4, 1, 4, 0x4);
  Dvar_RegisterBool(R_DVAR_HASH_UMBRA_FAR_PLANE, "", false, 0x4);
  Dvar_RegisterInt(R_DVAR_HASH_UMBRA_BAD_PLACES, "", 1, 0, 1, 0);
}

void R_UmbraShutdown() {}

void R_UmbraInitQueries(const void* visibilityData, uint32_t size) {
  // The pointer is kept, not the data, and is later tested for null without being read through.
  s_umbra.visibility = visibilityData && size ? visibilityData : nullptr;
  s_umbra.queryCount = 0;
}

void R_UmbraClearBadPlaces() { s_umbra.badPlaceCount = 0; }

void R_UmbraLoadBadPlaces(const char* mapName) {
  R_UmbraClearBadPlaces();
  // The list is already empty here, so a switched-off setting or a missing map name leaves no
  // places of the previous map behind.
  if (!Dvar_GetIntByHash(R_DVAR_HASH_UMBRA_BAD_PLACES) || !mapName || !*mapName) return;
  const StringTable* table = nullptr;
  StringTable_GetAsset(R_UMBRA_BAD_PLACES_TABLE, &table);
  R_UmbraLoadBadPlacesFromTable(table, mapName);
}

void R_UmbraLoadBadPlacesFromTable(const StringTable* table, const char* mapName) {
  R_UmbraClearBadPlaces();
  // Seven columns are needed: the map name, then three centre and three half-size numbers.
  if (!table || !mapName || StringTable_GetColumnCount(table) < 7) return;
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows && s_umbra.badPlaceCount < R_UMBRA_MAX_BAD_PLACES; row++) {
    if (strcasecmp(StringTable_GetColumnValueForRow(table, row, 0), mapName) != 0) continue;
    float v[6];
    bool complete = true;
    // Reading stops at the first bad cell, and the row is dropped before it takes a slot, so the
    // array has no half-filled entries.
    for (int c = 0; c < 6 && complete; c++) complete = R_UmbraParseCell(StringTable_GetColumnValueForRow(table, row, c + 1), &v[c]);
    if (!complete) continue;
    GfxUmbraBadPlace& place = s_umbra.badPlaces[s_umbra.badPlaceCount++];
    std::memcpy(place.centre, v, sizeof(place.centre));
    std::memcpy(place.halfSize, v + 3, sizeof(place.halfSize));
  }
}

int R_UmbraGetBadPlaceCount() { return s_umbra.badPlaceCount; }
// The pointer leads into the shared array, so the next load can overwrite what it shows; an index
// out of range gives null.
const GfxUmbraBadPlace* R_UmbraGetBadPlace(int index) {
  return index >= 0 && index < s_umbra.badPlaceCount ? &s_umbra.badPlaces[index] : nullptr;
}

bool R_UmbraIsCullingDisabled(const float* viewOrigin, int clientViewMode) {
  if (Dvar_GetIntByHash(R_DVAR_HASH_UMBRA_BAD_PLACES)) {
    for (int i = 0; i < s_umbra.badPlaceCount; i++) {
      const GfxUmbraBadPlace& p = s_umbra.badPlaces[i];
      bool inside = true;
      // The comparison is strict: with centre 100 and half size 50, 149 is inside and 150 is not.
      // A half size of 0 therefore contains nothing.
      for (int a = 0; a < 3; a++) inside = inside && std::fabs(viewOrigin[a] - p.centre[a]) < p.halfSize[a];
      // A bad place wins over the mode, even over "always on".
      if (inside) return true;
    }
  }
  switch (Dvar_GetIntByHash(R_DVAR_HASH_UMBRA_MODE)) {
    case R_UMBRA_OFF: return true;
    case R_UMBRA_ALWAYS_ON: return false;
    default: return clientViewMode == 3 || clientViewMode == 2;
  }
}

void R_UmbraMarkAllVisible(const GfxUmbraViewBits* bits) {
  if (bits->staticModels) std::memset(bits->staticModels, 0xFF, bits->staticModelWords * sizeof(uint32_t));
  if (bits->surfaces) std::memset(bits->surfaces, 0xFF, bits->surfaceWords * sizeof(uint32_t));
}

void R_UmbraStartStaticCull(GfxUmbraView* view, int viewIndex, int clientViewMode, GfxUmbraView* extraViews,
                            int extraViewCount) {
  const bool disabled = R_UmbraIsCullingDisabled(view->origin, clientViewMode);
  int parts = viewIndex == 0 ? Dvar_GetIntByHash(R_DVAR_HASH_UMBRA_PARTS) : 1;
  // The clamp keeps the count within the query contexts and at one or more; with no part at all,
  // no job would finish the view.
  parts = parts < 1 ? 1 : parts > R_UMBRA_QUERY_CONTEXTS ? R_UMBRA_QUERY_CONTEXTS : parts;
  // Both counters must be set before the first job, which compares one with the other.
  view->partCount = uint32_t(parts);
  view->completedParts = 0;
  for (int part = 0; part < parts; part++) {
    GfxUmbraCullJob job{view, viewIndex, part, disabled, extraViews, extraViewCount};
    // The job runs to its end inside this call, so a job record on the stack is enough.
    R_UmbraStaticCullJob(&job);
  }
}

void R_UmbraStaticCullJob(const GfxUmbraCullJob* job) {
  // The own runtime: every object of the query is visible, so the view is marked all visible
  // whether the query ran or culling was off.
  if (s_umbra.visibility && !job->cullingDisabled) s_umbra.queryCount++;
  // The bits are written before the part is counted, so the view is fully marked once the count is
  // complete. With four parts fetch_add returns 0 to 3, and just the one that gets 3 sees 3 + 1 ==
  // 4 and goes on to the extra views.
  R_UmbraMarkAllVisible(&job->view->bits);
  // The part that completes the count finishes the view.
  if (job->view->completedParts.fetch_add(1) + 1 == job->view->partCount)
    for (int i = 0; i < job->extraViewCount; i++) R_UmbraMarkAllVisible(&job->extraViews[i].bits);
}

uint32_t R_UmbraGetQueryCount() { return s_umbra.queryCount; }
