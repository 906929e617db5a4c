/*
 * Switches the path data's visibility and exposure tables between stored variants as sight-line
 * entities are turned on and off. Path_InitSightLines gives each such entity one bit of a mask and
 * notes which tables to patch. A new mask goes through Path_ApplySightLinePatches, which picks a
 * variant for each affected patch record and copies its bytes over the tables in place. Only
 * records whose bits changed are applied, so the stored mask has to match what the tables
 * currently hold.
 */
#include "ai/path/path_sightlines.h"

#include <cstdio>
#include <cstring>

#include "ai/ai_badplace.h"
#include "ai/bot/bot_path.h"
#include "ai/path/path_nodes.h"
#include "bgame/bg_entity_types.h"
#include "core/platform/com_error.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"

namespace {


// One table that patches write into. Null data means the table is absent, and the patch records
// then hold no section for it.
struct PatchTarget {
  uint8_t* data;
  uint32_t bytes;
};

// Bit i of mask stands for table.entities[i], so the order of the entities must not change while
// the mask is in use.
struct SightLineState {
  SightLineTable table;
  uint32_t mask;
  PatchTarget targets[PATH_SIGHT_LINE_TARGETS];
};
SightLineState s_sight;

// Reads low byte first from any alignment: bytes 1, 2, 0, 0 give 513. The top byte is cast first
// because shifting it as a signed int could overflow.
uint32_t LoadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A table smaller than a word counts as absent.
PatchTarget Target(uint8_t* data, int32_t bytes) {
  if (!data || bytes < 4) return {nullptr, 0};
  return {data, static_cast<uint32_t>(bytes)};
}

void TakeTargets(PathData* data) {
  // This order is also the order of the sections inside a patch record.
  s_sight.targets[0] = Target(data->visBits, data->visBytes);
  s_sight.targets[1] = Target(data->visRows, data->visRowsBytes);
  s_sight.targets[2] = Target(data->exposure, data->exposureBytes);
}

bool HasPatches(const PathData* data) { return data && data->sightLinePatches && data->sightLinePatchBytes > 0; }

// Walks one target's spans, copying from the variant; false when a span leaves the target or the
// variant. With dest null only the walk is checked.
bool WalkSpans(const uint8_t* spans, uint32_t spanCount, const uint8_t* source, uint32_t sourceBytes, uint8_t* dest,
               uint32_t destBytes) {
  uint32_t at = 0, from = 0;
  for (uint32_t i = 0; i < spanCount && at < destBytes; i++) {
    // Spans alternate between skipping and copying, and the variant holds only the copied bytes.
    // Lengths 4, 2, 3, 1 keep bytes 0 to 3, write 4 and 5, keep 6 to 8 and write 9, using three
    // source bytes.
    const uint32_t length = LoadU16(spans + 2 * i);
    if (length > destBytes - at) return false;
    if (i & 1) {
      if (length > sourceBytes - from) return false;
      if (dest) std::memcpy(dest + at, source + from, length);
      from += length;
    }
    at += length;
  }
  return true;
}

bool Fail(char* why, int whySize, const char* text, uint32_t offset) {
  std::snprintf(why, static_cast<size_t>(whySize), "sight-line patch at byte %u: %s", offset, text);
  return false;
}

// The variant chosen for the state: the last whose masked bits match, -1 for none.
int64_t ChooseVariant(const uint8_t* record, uint32_t relevant, uint32_t variantCount, uint32_t state) {
  int64_t chosen = -1;
  for (uint32_t i = 0; i < variantCount; i++) {
    // Bits outside relevant are ignored on both sides: with relevant 101, state 110 matches a
    // variant stored as 100.
    if ((LoadU32(record + PATH_SIGHT_PATCH_HEAD_BYTES + 4 * i) & relevant) == (state & relevant)) chosen = i;
  }
  return chosen;
}

}  // namespace

// Checks the whole buffer without writing to a table. A record holds its size, its relevant bits
// and its variant count, then one mask per variant, then for each present table a section of spans
// followed by the variants' bytes. A table size of 0 means no section is expected, so the sizes
// must agree with the tables in use.
bool Path_CheckSightLinePatches(const uint8_t* patches, uint32_t bytes, const uint32_t* targetSizes, char* why,
                                int whySize) {
  uint32_t offset = 0;
  while (offset < bytes) {
    const uint32_t left = bytes - offset;
    const uint8_t* record = patches + offset;
    if (left < PATH_SIGHT_PATCH_HEAD_BYTES) return Fail(why, whySize, "record header past the end", offset);
    const uint32_t recordBytes = LoadU32(record);
    const uint32_t variantCount = LoadU32(record + 8);
    // The lower bound also guarantees progress, as a record of size 0 would keep the loop at the
    // same offset.
    if (recordBytes < PATH_SIGHT_PATCH_HEAD_BYTES || recordBytes > left) {
      return Fail(why, whySize, "record size out of range", offset);
    }
    if (variantCount > (recordBytes - PATH_SIGHT_PATCH_HEAD_BYTES) / 4) {
      return Fail(why, whySize, "variant count past the record", offset);
    }
    uint32_t at = PATH_SIGHT_PATCH_HEAD_BYTES + 4 * variantCount;
    for (int t = 0; t < PATH_SIGHT_LINE_TARGETS; t++) {
      if (!targetSizes[t]) continue;
      if (recordBytes - at < PATH_SIGHT_SECTION_HEAD_BYTES) return Fail(why, whySize, "section header past the record", offset);
      const uint32_t spanBytes = LoadU32(record + at);
      const uint32_t variantBytes = LoadU32(record + at + 4);
      at += PATH_SIGHT_SECTION_HEAD_BYTES;
      if ((spanBytes & 1) || spanBytes > recordBytes - at) return Fail(why, whySize, "span table past the record", offset);
      const uint8_t* spans = record + at;
      at += spanBytes;
      // Dividing avoids an overflow in variantBytes * variantCount: with 100 bytes left and 3
      // variants, each may have at most 33.
      if (variantCount && variantBytes > (recordBytes - at) / variantCount) {
        return Fail(why, whySize, "variants past the record", offset);
      }
      // All variants of a section share the spans and the size, so one walk covers them all.
      if (!WalkSpans(spans, spanBytes / 2, nullptr, variantBytes, nullptr, targetSizes[t])) {
        return Fail(why, whySize, "span past its table or its variant", offset);
      }
      at += variantBytes * variantCount;
    }
    offset += recordBytes;
  }
  return true;
}

void Path_ClearSightLines() { s_sight = {}; }

void Path_InitSightLines() {
  s_sight = {};
  const GameLevel* level = G_GetLevel();
  const GameEntity* ents = G_GetEntities();
  for (int i = 0; ents && i < level->num_entities && i < MAX_GENTITIES; i++) {
    const GameEntity* ent = &ents[i];
    if (!ent->inUse || ent->s.eType != ET_SCRIPTMOVER || !(ent->spawnFlags & PATH_SIGHT_LINE_SPAWNFLAG) ||
        ent->codeClassname != scr_const.script_brushmodel) {
      continue;
    }
    if (s_sight.table.count >= PATH_MAX_SIGHT_LINES) {
      Com_Error(ERR_DROP, "\x1fToo many AI_SIGHT_LINE entities. (limited to %i)", PATH_MAX_SIGHT_LINES);
      return;
    }
    s_sight.table.entities[s_sight.table.count] = static_cast<uint32_t>(i);
    // Every sight line starts enabled.
    s_sight.mask |= 1u << s_sight.table.count;
    s_sight.table.count++;
  }
  PathData* data = Path_GetData();
  if (!data) return;
  TakeTargets(data);
  // An old mask of 0 makes every assigned bit count as changed, so the tables are brought to the
  // all-enabled state. The targets must be taken first, or there would be nothing to write to.
  if (HasPatches(data)) Path_ApplySightLinePatches(0, s_sight.mask);
}

int Path_FindSightLine(const GameEntity* ent) {
  const uint32_t number = static_cast<uint32_t>(ent - G_GetEntities());
  for (int i = 0; i < s_sight.table.count; i++) {
    if (s_sight.table.entities[i] == number) return i;
  }
  return -1;
}

bool Path_SetSightLineEnabled(GameEntity* ent, bool enable) {
  // Without patches there is nothing to switch, so this succeeds for any entity and leaves the
  // mask alone.
  if (!HasPatches(Path_GetData())) return true;
  const int line = Path_FindSightLine(ent);
  if (line < 0) return false;
  const uint32_t bit = 1u << line;
  const uint32_t mask = enable ? (s_sight.mask | bit) : (s_sight.mask & ~bit);
  s_sight.mask = Path_ApplySightLinePatches(s_sight.mask, mask);
  return true;
}

uint32_t Path_GetSightLineMask() { return s_sight.mask; }
// Stores the mask without touching the tables. The next change is worked out against this value.
void Path_SetSightLineMask(uint32_t mask) { s_sight.mask = mask; }
const SightLineTable* Path_GetSightLineTable() { return &s_sight.table; }

bool Path_RestoreSightLines(const SightLineTable* table, uint32_t mask) {
  // The saved entities must equal the current ones in number and order, since the mask's bits mean
  // nothing otherwise.
  if (table->count < 0 || table->count > PATH_MAX_SIGHT_LINES || table->count != s_sight.table.count) return false;
  for (int i = 0; i < table->count; i++) {
    if (table->entities[i] != s_sight.table.entities[i]) return false;
  }
  // In a table that is not full, bits past the last line are refused: with 3 lines, mask 1000
  // fails.
  if (table->count < PATH_MAX_SIGHT_LINES && (mask >> table->count)) return false;
  s_sight.mask = Path_ApplySightLinePatches(s_sight.mask, mask);
  return true;
}

// Returns the new mask for the caller to store and does not write s_sight.mask itself. Between the
// two BadPlace_ReapplyAll calls the loops leave only by break, so the +1 call always follows the
// -1 call.
uint32_t Path_ApplySightLinePatches(uint32_t oldMask, uint32_t newMask) {
  const PathData* data = Path_GetData();
  if (!HasPatches(data)) return newMask;
  BadPlace_ReapplyAll(BADPLACE_FLAG_ONLY_SKY, -1);
  const uint32_t changed = oldMask ^ newMask;
  const uint8_t* patches = data->sightLinePatches;
  const uint32_t bytes = static_cast<uint32_t>(data->sightLinePatchBytes);
  uint32_t offset = 0;
  // The data was checked when the level took it into use; the bounds below only keep a walk of
  // it from leaving the buffer.
  while (bytes - offset >= PATH_SIGHT_PATCH_HEAD_BYTES) {
    const uint8_t* record = patches + offset;
    const uint32_t recordBytes = LoadU32(record);
    if (recordBytes < PATH_SIGHT_PATCH_HEAD_BYTES || recordBytes > bytes - offset) break;
    // Moved on before the tests below, so that each continue goes to the next record.
    offset += recordBytes;
    const uint32_t relevant = LoadU32(record + 4);
    const uint32_t variantCount = LoadU32(record + 8);
    if (!(relevant & changed)) continue;
    if (variantCount > (recordBytes - PATH_SIGHT_PATCH_HEAD_BYTES) / 4) continue;
    const int64_t variant = ChooseVariant(record, relevant, variantCount, newMask);
    // With no matching variant the tables keep what they have for this record.
    if (variant < 0) continue;
    uint32_t at = PATH_SIGHT_PATCH_HEAD_BYTES + 4 * variantCount;
    for (const PatchTarget& target : s_sight.targets) {
      if (!target.data) continue;
      if (recordBytes - at < PATH_SIGHT_SECTION_HEAD_BYTES) break;
      const uint32_t spanBytes = LoadU32(record + at);
      const uint32_t variantBytes = LoadU32(record + at + 4);
      at += PATH_SIGHT_SECTION_HEAD_BYTES;
      if (spanBytes > recordBytes - at) break;
      const uint8_t* spans = record + at;
      at += spanBytes;
      if (variantCount && variantBytes > (recordBytes - at) / variantCount) break;
      // The variants lie back to back after the spans: variant 2 of 40 bytes each begins 80 bytes
      // in.
      const uint8_t* source = record + at + static_cast<uint64_t>(variantBytes) * static_cast<uint64_t>(variant);
      WalkSpans(spans, spanBytes / 2, source, variantBytes, target.data, target.bytes);
      at += variantBytes * variantCount;
    }
  }
  BadPlace_ReapplyAll(BADPLACE_FLAG_ONLY_SKY, +1);
  // Called once the tables and bad places are final, so that bots react to the finished data.
  Bot_OnPathDataChanged();
  return newMask;
}
