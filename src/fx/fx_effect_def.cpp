/*
 * Supplies the repeatable randomness behind the effects and a few lookups on their definitions. A
 * seed and a small offset select one entry of a fixed table, so the same pair gives the same value
 * again and no draw has to be stored. FX_EffectSeed makes an effect's seed, FX_ElemSeed mixes it
 * with an element's own numbers, and the pickers draw from a seed at fixed offsets.
 */
#include "fx/fx_effect_def.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "database/db_assettypes.h"
#include "database/db_registry.h"

namespace {

// Any fixed uniform sequence serves as long as every reader shares it: a 32-bit LCG's top 24 bits.
constexpr FxRandomTable FX_BuildRandomTable() {
  FxRandomTable table{};
  uint32_t state = 0x2545F491u;
  for (float& v : table.values) {
    state = state * 1664525u + 1013904223u;
    // 24 bits fit a float exactly, so the largest value is 16777215/16777216 and 1 is not reached.
    v = static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  }
  return table;
}

// Event effects may name each other in a circle; the search stops this deep.
constexpr int FX_TIME_SEED_MAX_DEPTH = 16;

}  // namespace

constexpr FxRandomTable fx_randomTable = FX_BuildRandomTable();

float FX_RandomFloat(uint32_t seed, int offset) { return fx_randomTable.values[(seed % FX_RAND_SEED_COUNT) + offset]; }

uint32_t FX_Random16(uint32_t seed, int offset) {
  uint32_t bits;
  std::memcpy(&bits, &fx_randomTable.values[(seed % FX_RAND_SEED_COUNT) + offset], sizeof(bits));
  return bits & 0xFFFF;
}

uint32_t FX_ElemSeed(uint32_t sequence, uint32_t effectSeed, uint32_t seedOffset, uint32_t spawnTime) {
  return (sequence * 10111u + effectSeed + seedOffset + spawnTime) % FX_RAND_SEED_COUNT;
}

uint32_t FX_EffectSeed(const EffectDef* def, int32_t startTime) {
  if (FX_UsesTimeSeed(def)) {
    const uint32_t t = static_cast<uint32_t>(startTime) * 214013u + 2531011u;
    // The top 15 bits of t are scaled to 0..16360. Start time 0 gives t = 2531011, t >> 17 = 19,
    // and 19 * 16361 >> 15 = 9.
    return ((t >> 17) * FX_RAND_SEED_COUNT) >> 15;
  }
  return static_cast<uint32_t>(rand() & 0x7FFF) * FX_RAND_SEED_COUNT / 32768u;
}

int FX_ElemDefCount(const EffectDef* def) {
  return static_cast<int>(def->elemCounts[0] + def->elemCounts[1] + def->elemCounts[2]);
}

const EffectDef* FX_FindEffectDef(const char* name) {
  if (!name || !name[0]) return nullptr;
  return static_cast<const EffectDef*>(DB_FindXAssetHeader(ASSET_TYPE_FX, name, 1));
}

const EffectVisual* FX_PickVisual(const EffectElemDef* elemDef, uint32_t seed) {
  if (elemDef->visualCount == 1) return &elemDef->visual;
  if (elemDef->visualCount == 0) return nullptr;
  // Scales the 16-bit draw to an index below the count: a draw of 32768 with 3 visuals gives 98304
  // >> 16 = 1.
  return &elemDef->visuals[(FX_Random16(seed, 21) * elemDef->visualCount) >> 16];
}

// A uniform height z with a uniform angle spreads directions evenly over the unit sphere. As z
// stays within [-1, 1), the square root never sees a negative number.
void FX_RandomDirection(uint32_t seed, float out[3]) {
  const float z = 2.0f * FX_RandomFloat(seed, 10) - 1.0f;
  const float angle = FX_RandomFloat(seed, 9) * 6.2831855f;
  const float r = std::sqrt(1.0f - z * z);
  out[0] = std::cos(angle) * r;
  out[1] = std::sin(angle) * r;
  out[2] = z;
}

// Searches emitted effects at every element, but visuals only for child-effect elements, where
// they hold effects.
static bool FX_UsesTimeSeedDepth(const EffectDef* def, int depth) {
  if (!def || depth > FX_TIME_SEED_MAX_DEPTH) return false;
  const int count = FX_ElemDefCount(def);
  for (int i = 0; i < count; ++i) {
    const EffectElemDef& elem = def->elems[i];
    if (elem.flags & FX_ELEM_TIME_SEED) return true;
    // By index: the records lie on 4 bytes, so no reference to the pointer array may be formed.
    for (int k = 0; k < 3; ++k)
      if (FX_UsesTimeSeedDepth(elem.effects[k], depth + 1)) return true;
    if (elem.type != FX_ELEM_TYPE_CHILD_EFFECT) continue;
    if (elem.visualCount == 1) {
      if (FX_UsesTimeSeedDepth(elem.visual.effect, depth + 1)) return true;
    } else {
      for (int v = 0; v < elem.visualCount; ++v)
        if (FX_UsesTimeSeedDepth(elem.visuals[v].effect, depth + 1)) return true;
    }
  }
  return false;
}

bool FX_UsesTimeSeed(const EffectDef* def) { return FX_UsesTimeSeedDepth(def, 0); }
