/*
 * Gathers small engine services: build text, number formatting, string hashing, animation-tree
 * memory, ownership of the weapon table and clamping of screen markers. Most are independent; the
 * build text and the weapon owner share one static struct. The clamp is the longest path: it works
 * relative to the screen centre, pulls a point inside the margins, then rounds the corners.
 */
#include "core/text/com_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/xanim.h"
#include "bgame/weapons/bg_weapons.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/memory/mem_heap.h"
#include "script/scr_memtree.h"

constexpr const char* COM_BUILD_DATE = "Wed Nov 02 08:42:56 2016";
constexpr uint32_t DVAR_HASH_ROUNDED_CORNERS = 0xE4AECC14;
constexpr int MT_TAG_ANIM_TREE = 6;

struct ComHelperGlobals {
  char buildString[COM_BUILD_STRING_SIZE];
  uint32_t weaponStateOwner;
};

static ComHelperGlobals s_helpers;

int Com_GetBuildNumber() { return COM_BUILD_NUMBER; }

// The text is rebuilt in one shared buffer, so callers must not modify or free it.
const char* Com_GetBuildDateString() {
  snprintf(s_helpers.buildString, sizeof(s_helpers.buildString), "%d %s", COM_BUILD_NUMBER,
           COM_BUILD_DATE);
  return s_helpers.buildString;
}

char Com_GetDecimalSeparator() {
  int language = Loc_GetCurrentLanguage();
  bool comma = (language >= 1 && language <= 7) || language == 12 || language == 13;
  return comma ? ',' : '.';
}

void Com_FormatFloat(float value, char* buffer, int size, int precision) {
  if (size <= 0) return;
  // The output is cut to fit and still terminated; a comma language then has its decimal point
  // replaced.
  snprintf(buffer, static_cast<size_t>(size), "%.*f", precision, static_cast<double>(value));
  if (Com_GetDecimalSeparator() == ',') {
    if (char* point = strchr(buffer, '.')) *point = ',';
  }
}

// A limit of 0 means the whole string. "ab" gives 97 * 31 + 98 = 3105. Characters are widened as
// signed, so bytes from 0x80 up add negative values modulo 2^32.
uint32_t Com_HashString(const char* text, int limit) {
  if (!text || !text[0]) return 0;
  uint32_t hash = 0;
  for (int i = 0; text[i] && (limit == 0 || i < limit); i++) {
    hash = hash * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
  }
  return hash;
}

void Vec3_Round(vec3_t v) {
  // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2.
  for (int i = 0; i < 3; i++) v[i] = std::floor(v[i] + 0.5f);
}

void* Com_Alloc(int size) { return Mem_AllocZeroed(size); }

static void* Com_XAnimTreeAlloc(int size) { return MT_Alloc(size, MT_TAG_ANIM_TREE); }
// The heap needs the block's size back, so trees made by Com_XAnimTreeCreate must be freed through
// Com_XAnimTreeFree.
static void Com_XAnimTreeFreeBlock(void* block, int size) { MT_Free(block, size); }

XAnimTree* Com_XAnimTreeCreate(XAnimSet* animations) {
  return XAnim_CreateTree(animations, Com_XAnimTreeAlloc);
}

void Com_XAnimTreeFree(XAnimTree* tree) { XAnim_FreeTree(tree, Com_XAnimTreeFreeBlock); }

void Com_SetWeaponStateOwner(uint32_t id) { s_helpers.weaponStateOwner = id; }

uint32_t Com_GetWeaponStateOwner() { return s_helpers.weaponStateOwner; }

void Com_ReleaseWeaponStateOwner(uint32_t id) {
  // A former owner that releases late must not clear the table of the current one.
  if (id != s_helpers.weaponStateOwner) return;
  s_helpers.weaponStateOwner = 0;
  BG_ClearWeaponTable();
}

int Com_GetLocalClientForController(int) { return 0; }

// The rounded-corner setting belongs to the client view; until it is registered it has its
// default, on.
static bool Com_RoundedCornersOn() {
  const Dvar* dvar = Dvar_FindByHash(DVAR_HASH_ROUNDED_CORNERS);
  return dvar ? Dvar_GetBool(dvar) : true;
}

// Returns whether the point moved; the direction and distance are written only then.
bool Com_ClampToScreenEdge(int localClient, vec2_t position, float leftMargin, float rightMargin,
                           float topMargin, float bottomMargin, float cornerRadiusFactor,
                           vec2_t outDirection, float* outDistance) {
  const ScreenMapping* screen = CL_GetActiveScreenMapping(localClient);
  float hx = screen->width * 0.5f;
  float hy = screen->height * 0.5f;
  float given[2] = {position[0], position[1]};
  float px = position[0] - hx;
  float py = position[1] - hy;
  float minX = screen->titleSafePixels.left + leftMargin - hx;
  float maxX = screen->titleSafePixels.right - rightMargin - hx;
  float minY = screen->titleSafePixels.top + topMargin - hy;
  float maxY = screen->titleSafePixels.bottom - bottomMargin - hy;
  bool moved = false;

  // Scaling both coordinates keeps the direction from the centre.
  if (px < minX || px > maxX) {
    // With the centre at (640, 360), a right limit of 640 and a point at (960, 240) from the
    // centre, the scale is 2/3 and the point becomes (640, 160). The vertical test below uses this
    // scaled point.
    float scale = (px < minX ? minX : maxX) / px;
    px *= scale;
    py *= scale;
    moved = true;
  }
  if (py < minY || py > maxY) {
    float scale = (py < minY ? minY : maxY) / py;
    px *= scale;
    py *= scale;
    moved = true;
  }

  if (Com_RoundedCornersOn()) {
    float r = (screen->scaleX + screen->scaleY) * cornerRadiusFactor * 0.5f;
    // The corner circle's centre lies one radius inside both edges of the point's quadrant.
    float cx = px < 0.0f ? minX + r : maxX - r;
    float cy = py < 0.0f ? minY + r : maxY - r;
    float dx = px - cx;
    float dy = py - cy;
    float length = std::sqrt(dx * dx + dy * dy);
    // A point exactly on the circle's centre has no direction and needs no rounding.
    if (length > 0.0f) {
      dx /= length;
      dy /= length;
      // Only a point beyond the circle's centre on both axes is in the corner; elsewhere the
      // straight edges hold.
      bool outwardX = px < 0.0f ? dx < 0.0f : dx > 0.0f;
      bool outwardY = py < 0.0f ? dy < 0.0f : dy > 0.0f;
      if (outwardX && outwardY && length > r) {
        px = cx + dx * r;
        py = cy + dy * r;
        moved = true;
      }
    }
  }

  position[0] = px + hx;
  position[1] = py + hy;
  if (moved) {
    // Points from the clamped position back towards the requested one.
    float bx = given[0] - position[0];
    float by = given[1] - position[1];
    float distance = std::sqrt(bx * bx + by * by);
    *outDistance = distance;
    outDirection[0] = distance > 0.0f ? bx / distance : 0.0f;
    outDirection[1] = distance > 0.0f ? by / distance : 0.0f;
  }
  return moved;
}
