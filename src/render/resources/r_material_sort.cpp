/*
 * Orders the loaded materials by a nine-step comparison and writes each one's position into its
 * record, so that a sort key leads back to its material. Callers mark the order or the data dirty;
 * R_UpdateMaterialSort later gathers the pool, sorts it by packed integer keys with slower
 * comparisons for close pairs, and opens a gap at the split for the override slots. Group starts
 * and the world flag set are derived from the finished list, so they must be built after it.
 * Everything works on the one static s_msort, scratch arrays included, so one sort cannot run
 * inside another.
 */
#include "render/resources/r_material_sort.h"

#include <algorithm>
#include <cstring>

#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"

namespace {

// Byte offsets of the material record that the order reads and writes.
constexpr size_t MAT_FLAGS_A = 8;
// Leads the order among ordinary materials, decides which side of the split a material falls on
// and goes into the secondary template as well.
constexpr size_t MAT_SORT_GROUP = 9;
constexpr size_t MAT_FLAGS_B = 14;
// Carries the sorted position, so its value holds only until the next sort rewrites it.
constexpr size_t MAT_PRIMARY_TEMPLATE = 16;
constexpr size_t MAT_SECONDARY_TEMPLATE = 24;
constexpr size_t MAT_FLAGS_C = 291;
constexpr size_t MAT_FLAGS_D = 295;
constexpr size_t TECHSET_FLAGS = 8;
constexpr size_t TECHNIQUE_FLAGS = 8;

// One material as the sort sees it, gathered once so that the sort compares integers and
// reaches the records only for technique state and names whose first eight bytes agree.
struct MaterialSortEntry {
  // The prefix fills the upper 32 bits and the rank the lower ones, so one integer comparison
  // settles steps 1 to 6 and then 8; step 7 has to be slotted in between by the comparison
  // function.
  uint64_t head;   // steps 1 to 6 above the tech-set name's rank
  uint64_t name8;  // the first eight bytes of the name, big-endian, zero past its end
  uint16_t index;
  bool techState;  // step 7 applies: the material has technique X or Y
};

// sorted, groups and layers run in parallel, indexed by sorted position, override slots included.
// entries, techSets and the tech-set tables are scratch that R_SortMaterialList refills on each
// sort.
struct MaterialSortGlobals {
  uint16_t sorted[R_SORTED_LIST_CAPACITY];
  uint32_t sortedCount;
  uint32_t split;
  uint8_t groups[R_SORTED_LIST_CAPACITY];
  // Element 0 is the count, followed by that many pool indices.
  uint16_t layers[R_SORTED_LIST_CAPACITY][R_MATERIAL_LAYER_ENTRY];
  uint16_t groupStarts[R_MATERIAL_SORT_GROUPS];
  // One bit per 13-bit sorted index.
  uint32_t worldFlags[8192 / 32];
  MaterialSortEntry entries[R_MATERIAL_POOL_SLOTS];
  const TechSet* techSets[R_MATERIAL_POOL_SLOTS];  // the listed materials' distinct sets
  // The length has to match R_TECHSET_TABLE_SIZE, whose mask wraps the probes.
  uint16_t techSetTable[16384];                     // 1 + the distinct set, by address hash
  uint16_t techSetOf[R_MATERIAL_POOL_SLOTS];        // 0 or 1 + the distinct set, by list position
  uint16_t techSetByName[R_MATERIAL_POOL_SLOTS];
  uint16_t techSetRank[R_MATERIAL_POOL_SLOTS + 1];  // by 1 + the distinct set
  bool fullDirty;
  bool held;  // the shader upload loads and unloads zones: one rebuild after it
  bool partialDirty;
  GfxMaterialSortSource source;
  bool customSource;
  uint32_t generation;  // sorts done: a sorted index is good while it is unchanged
};
MaterialSortGlobals s_msort;

Material* R_EngineMaterialAt(uint32_t poolIndex) { return static_cast<Material*>(DB_GetMaterialAtIndex(poolIndex)); }

// Goes through the installed source first, so the same sort runs over a test's pool or the
// database.
Material* R_SortMaterialAt(uint32_t poolIndex) {
  return s_msort.source.materialAt ? s_msort.source.materialAt(poolIndex) : R_EngineMaterialAt(poolIndex);
}

const uint8_t* R_Bytes(const Material* m) { return reinterpret_cast<const uint8_t*>(m); }
uint8_t R_MatByte(const Material* m, size_t at) { return R_Bytes(m)[at]; }

uint64_t R_MatU64(const Material* m, size_t at) {
  uint64_t v;
  std::memcpy(&v, R_Bytes(m) + at, sizeof(v));
  return v;
}
void R_SetMatU64(Material* m, size_t at, uint64_t v) { std::memcpy(reinterpret_cast<uint8_t*>(m) + at, &v, sizeof(v)); }

uint16_t R_Flags16(const void* record, size_t at) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof(v));
  return v;
}

const TechSet* R_TechSet(const Material* m) {
  const TechSet* set;
  std::memcpy(&set, R_Bytes(m) + offsetof(Material, techniqueSet), sizeof(set));
  return set;
}

// A material without a set and a set without this technique both give null; callers treat the two
// alike.
const MaterialTechnique* R_Technique(const Material* m, int slot) {
  const TechSet* set = R_TechSet(m);
  return set ? set->techniques[slot] : nullptr;
}

uint16_t R_TechSetFlags(const Material* m) {
  const TechSet* set = R_TechSet(m);
  return set ? R_Flags16(set, TECHSET_FLAGS) : 0;
}

// 0, 1 or 3: the first technique's kind, 3 when there is none to speak of.
uint32_t R_MaterialSortKind(const Material* m) {
  const MaterialTechnique* first = R_Technique(m, 0);
  // The flag overrides whatever the first technique says, so a material with a usable technique
  // can still be kind 3.
  if (!first || (R_MatByte(m, MAT_FLAGS_C) & 0x04)) return 3;
  return (R_Flags16(first, TECHNIQUE_FLAGS) & 0x04) ? 0 : 1;
}

// A technique with zero passes counts as missing, which spares callers a separate check before
// they read pass 0.
const MaterialPass* R_FirstPass(const Material* m, int slot) {
  const MaterialTechnique* t = R_Technique(m, slot);
  return t && t->passCount ? &t->passes[0] : nullptr;
}

// -1 when only a has the property (a first), 1 when only b has it, 0 otherwise.
int R_FirstWith(bool a, bool b) { return a == b ? 0 : (a ? -1 : 1); }

// Compares rather than subtracts: the difference of two 64-bit values need not fit the int result.
int R_CompareUnsigned(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Unsigned bytes; a prefix orders first.
int R_CompareNames(const char* a, const char* b) {
  // A null name is read as the empty one and so orders before every non-empty name.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  while (*x && *x == *y) x++, y++;
  // The loop stops at the first difference or at the end of both, so for "ab" and "abc" this
  // compares 0 with 'c' and "ab" comes first.
  return R_CompareUnsigned(*x, *y);
}

int R_CompareShaders(const ShaderAsset* s, const ShaderAsset* t) {
  // A missing shader orders first (0 against 1), and two missing ones tie.
  if (!s || !t) return R_CompareUnsigned(s != nullptr, t != nullptr);
  return R_CompareShaderIdentity(s, t);
}

// Step 7 of the order for one technique slot both materials have.
int R_CompareTechniqueState(const Material* a, const Material* b, int slot, bool literals) {
  const MaterialPass* pa = R_FirstPass(a, slot);
  const MaterialPass* pb = R_FirstPass(b, slot);
  if (!pa || !pb) return R_CompareUnsigned(pa != nullptr, pb != nullptr);
  if (int c = R_CompareShaders(pa->pixelShader, pb->pixelShader)) return c;
  // Constants weigh more than the vertex shader but less than the pixel shader, so materials
  // sharing a pixel shader are grouped by their constants next.
  if (literals) {
    if (int c = R_CompareTechniqueConstants(a, b, slot)) return c;
  }
  return R_CompareShaders(pa->vertexShader, pb->vertexShader);
}

struct SortTechniques {
  int x, y;
};
// Depends on the loaded world, so a sort fetches the pair once and passes it along; a change of
// pair halfway would mix two orders.
SortTechniques R_SortTechniques() {
  const bool alternate = R_UseAlternateSortTechniques();
  return {alternate ? 25 : 13, alternate ? 10 : 9};
}

// Steps 1 to 6 of the order as one key, smaller first. Only one having technique X would apply
// two different rules to (a, b) and (b, a): the material with the technique orders first, which
// makes step 3 a key of its own and the order strict.
uint32_t R_MaterialSortPrefix(uint16_t index, SortTechniques t) {
  // The layout from the top is bit 31 for override slots, which therefore come last, the group in
  // bits 16 to 23, step 3 in bits 8 to 10, the kind in bits 4 and 5, then one bit each at 3 and 2.
  // Group 5 with technique X, its MAT_FLAGS_A bit set, kind 1, the MAT_FLAGS_C bit set and no
  // tech-set flag gives 0x50010.
  const Material* m = R_SortMaterialAt(index);
  uint32_t key = (index < R_MATERIAL_OVERRIDE_COUNT ? 1u << 31 : 0) | uint32_t{R_MatByte(m, MAT_SORT_GROUP)} << 16;
  uint32_t step3;
  if (R_Technique(m, t.x)) {
    // Materials with X get 0 or 1. Without X the value starts at 4: 4 or 5 when Y is there, 6 or 7
    // when it is not. Equal prefixes therefore mean that both materials agree on having X, and
    // without X on having Y.
    step3 = (R_MatByte(m, MAT_FLAGS_A) & 0x02) ? 0 : 1;
  } else {
    step3 = 4 | (R_Technique(m, t.y) ? 0 : 2) | ((R_MatByte(m, MAT_FLAGS_B) & 0x04) ? 0 : 1);
  }
  key |= step3 << 8 | R_MaterialSortKind(m) << 4;
  key |= ((R_MatByte(m, MAT_FLAGS_C) & 0x08) ? 0u : 1u) << 3;
  key |= ((R_TechSetFlags(m) & 0x02) ? 1u : 0u) << 2;
  return key;
}

// Step 7 for two materials equal in steps 1 to 6: both with or both without X, and when
// without, both with or without Y.
int R_CompareTechniqueStates(const Material* a, const Material* b, SortTechniques t) {
  // Testing a alone is enough, because the equal prefix promises that b has the same techniques
  // and the same MAT_FLAGS_C bit.
  if (R_Technique(a, t.x)) return R_CompareTechniqueState(a, b, t.x, (R_MatByte(a, MAT_FLAGS_C) & 0x08) != 0);
  if (R_Technique(a, t.y)) return R_CompareTechniqueState(a, b, t.y, true);
  return 0;
}

// Steps 7 to 9, for two materials equal in steps 1 to 6.
int R_CompareMaterialTail(uint16_t ia, uint16_t ib, SortTechniques t) {
  const Material* a = R_SortMaterialAt(ia);
  const Material* b = R_SortMaterialAt(ib);
  if (int c = R_CompareTechniqueStates(a, b, t)) return c;
  const TechSet* sa = R_TechSet(a);
  const TechSet* sb = R_TechSet(b);
  // A material without a technique set orders first, so that the names below stay transitive.
  if (int c = R_FirstWith(!sa, !sb)) return c;
  if (sa && sb) {
    if (int c = R_CompareNames(sa->name, sb->name)) return c;
  }
  return R_CompareNames(a->info.name, b->info.name);
}

// Packing the first character highest makes integer order equal to byte order: "ab" becomes
// 0x6162000000000000, below "abc" at 0x6162630000000000. A null name gives 0, like an empty one.
uint64_t R_NameHead(const char* name) {
  uint64_t head = 0;
  for (int i = 0; name && i < 8 && name[i]; i++) head |= uint64_t{static_cast<uint8_t>(name[i])} << (56 - 8 * i);
  return head;
}

// Step 8's order as a number: 0 without a set, else 1 + the place of the set's name among the
// distinct names, so that sets of one name share a rank. The listed materials' distinct sets are
// found through a table by address: a level has few sets and many materials.
constexpr uint32_t R_TECHSET_TABLE_SIZE = 16384;  // a power of two above the pool
// Keeps at least one slot empty, without which the probe loop in R_DistinctTechSet could run
// forever on a set it has not met.
static_assert(R_TECHSET_TABLE_SIZE > R_MATERIAL_POOL_SLOTS);

// Returns 1 + the set's place in techSets, adding it on first sight. The table must be cleared
// before the first call of a sort, since 0 marks a free slot and old entries would point at sets
// of the last sort.
uint16_t R_DistinctTechSet(const TechSet* set, uint32_t* sets) {
  if (!set) return 0;
  uint32_t slot = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(set) >> 4) * 0x9E3779B1u) & (R_TECHSET_TABLE_SIZE - 1);
  while (s_msort.techSetTable[slot] != 0) {
    const uint16_t at = s_msort.techSetTable[slot];
    if (s_msort.techSets[at - 1] == set) return at;
    // Linear probing: on a collision the next slot is tried, wrapping at the table's end.
    slot = (slot + 1) & (R_TECHSET_TABLE_SIZE - 1);
  }
  s_msort.techSets[(*sets)++] = set;
  s_msort.techSetTable[slot] = static_cast<uint16_t>(*sets);
  return static_cast<uint16_t>(*sets);
}

// Sorts the distinct sets by name and stores each one's rank under 1 + its place. Only the order
// of ranks matters, not their spacing: names "a", "a", "b" get 1, 1 and 3.
void R_RankTechSets(uint32_t sets) {
  for (uint32_t i = 0; i < sets; i++) s_msort.techSetByName[i] = static_cast<uint16_t>(i);
  std::sort(s_msort.techSetByName, s_msort.techSetByName + sets, [](uint16_t a, uint16_t b) {
    return R_CompareNames(s_msort.techSets[a]->name, s_msort.techSets[b]->name) < 0;
  });
  s_msort.techSetRank[0] = 0;
  uint16_t rank = 0;
  for (uint32_t k = 0; k < sets; k++) {
    const uint16_t at = s_msort.techSetByName[k];
    // A nonzero comparison means a new name; otherwise the rank of the previous set is kept, so
    // that sets sharing a name tie and the material names decide.
    if (k == 0 || R_CompareNames(s_msort.techSets[s_msort.techSetByName[k - 1]]->name, s_msort.techSets[at]->name)) {
      rank = static_cast<uint16_t>(k + 1);
    }
    s_msort.techSetRank[at + 1] = rank;
  }
}

// Runs step 7 before looking at the whole head, because the head's lower half already holds step
// 8.
[[gnu::noinline]] bool R_SortEntryLessSlow(const MaterialSortEntry& a, const MaterialSortEntry& b, SortTechniques t) {
  if (a.techState && (a.head >> 32) == (b.head >> 32)) {
    if (int c = R_CompareTechniqueStates(R_SortMaterialAt(a.index), R_SortMaterialAt(b.index), t)) return c < 0;
  }
  if (a.head != b.head) return a.head < b.head;
  if (a.name8 != b.name8) return a.name8 < b.name8;
  // Reached when the first eight bytes agree, so only the full names can still tell the two apart.
  return R_CompareNames(R_SortMaterialAt(a.index)->info.name, R_SortMaterialAt(b.index)->info.name) < 0;
}

// The integers decide almost every pair; technique state and long equal names go the slow way.
inline bool R_SortEntryLess(const MaterialSortEntry& a, const MaterialSortEntry& b, SortTechniques t) {
  const bool samePrefix = (a.head >> 32) == (b.head >> 32);
  // Looking at a's techState is enough: with equal prefixes b's is the same. When the prefixes
  // differ, the head decides at once and step 7 does not apply.
  if (!(a.techState && samePrefix)) {
    if (a.head != b.head) return a.head < b.head;
    if (a.name8 != b.name8) return a.name8 < b.name8;
  }
  return R_SortEntryLessSlow(a, b, t);
}

// Compares one pair directly from the records, without ranks or gathered entries. It has to give
// the same order as R_SortEntryLess, so a change to a step belongs in both.
int R_CompareMaterials(uint16_t ia, uint16_t ib) {
  const SortTechniques t = R_SortTechniques();
  const uint32_t pa = R_MaterialSortPrefix(ia, t), pb = R_MaterialSortPrefix(ib, t);
  if (pa != pb) return pa < pb ? -1 : 1;
  return R_CompareMaterialTail(ia, ib, t);
}

// A linear search by name hash; the first match wins, and null means the material does not define
// the constant.
const float* R_ConstantValue(const Material* m, uint32_t hash) {
  const MaterialConstantDef* table = reinterpret_cast<const MaterialConstantDef*>(m->constantTable);
  for (uint32_t i = 0; table && i < m->constantCount; i++) {
    if (table[i].nameHash == hash) return table[i].literal;
  }
  return nullptr;
}

// The arguments lie in three consecutive groups, so the third starts after the counts of the first
// two. With counts 2, 3 and 4 it covers arguments 5 to 8.
const MaterialShaderArgument* R_ThirdGroup(const MaterialPass* pass, uint32_t* count) {
  *count = pass->argumentCounts[2];
  return pass->arguments ? pass->arguments + pass->argumentCounts[0] + pass->argumentCounts[1] : nullptr;
}

// Collects the run of kind 0 arguments at the front of the third group. Beyond
// R_MAX_PASS_CONSTANTS nothing is stored, and the clamped return value keeps readers inside the
// array.
uint32_t R_LeadingCodeConstants(const MaterialPass* pass, uint16_t* indices) {
  uint32_t count;
  const MaterialShaderArgument* args = R_ThirdGroup(pass, &count);
  uint32_t n = 0;
  while (args && n < count && args[n].kind == 0) {
    if (n < R_MAX_PASS_CONSTANTS) indices[n] = static_cast<uint16_t>(args[n].value);
    n++;
  }
  return std::min(n, R_MAX_PASS_CONSTANTS);
}

constexpr float kZeroVector[4] = {};

// Insertion into a list kept ascending by register: adding 3 to registers 2 and 5 moves 5 up and
// puts 3 between them. Equal registers stay in order of arrival, and a full list drops the
// newcomer. The value pointer is stored, not the four floats.
void R_InsertByRegister(GfxPassConstant* out, uint32_t* n, uint16_t dest, const float* value) {
  if (*n >= R_MAX_PASS_CONSTANTS) return;
  uint32_t at = *n;
  while (at > 0 && out[at - 1].dest > dest) {
    out[at] = out[at - 1];
    at--;
  }
  out[at] = {dest, value};
  (*n)++;
}

// Rebuilds both templates from scratch, so nothing from an earlier sort remains in them.
void R_SetTemplates(Material* m, uint32_t position) {
  const uint8_t group = R_MatByte(m, MAT_SORT_GROUP);
  // Group 5 with kind 1 gives 0x140000008 before the low bits are added.
  uint64_t secondary = uint64_t{group} << 30 | uint64_t{R_MaterialSortKind(m)} << 3;
  const uint16_t flags = R_TechSetFlags(m);
  // Both bits of 0x0A are needed; one alone leaves the low bits at 0.
  if ((flags & 0x0A) == 0x0A) secondary |= (flags & 0x04) ? 3 : 1;
  R_SetMatU64(m, MAT_SECONDARY_TEMPLATE, secondary);
  // Moves bits 6 and 7 of the flags to bits 45 and 46.
  uint64_t primary = uint64_t{R_MatByte(m, MAT_FLAGS_A) & 0xC0u} << 39;
  if (group != R_MATERIAL_SPLIT_GROUP) {
    if (position >= R_SORTED_MATERIAL_LIMIT) Sys_Error("\x1f" "Exceeded limit of %d sorted materials.", R_SORTED_MATERIAL_LIMIT);
    primary |= uint64_t{position} << R_MATERIAL_SORT_INDEX_SHIFT;
  } else {
    // The split group gets all ones in place of a position, an index that R_GetSortedMaterial
    // answers with null.
    primary |= R_MATERIAL_SORTED_INDEX_BITS;
  }
  R_SetMatU64(m, MAT_PRIMARY_TEMPLATE, primary);
}

// Fills one layers row. A material without extra names is its own single layer; otherwise each
// name is resolved to a pool index, with the count clamped so that the row cannot overflow.
void R_SetLayerEntry(const Material* m, uint16_t poolIndex, uint16_t* entry) {
  const uint8_t count = std::min<uint8_t>(R_MatByte(m, offsetof(Material, extraStringCount)), R_MATERIAL_LAYER_ENTRY - 1);
  const char* const* names;
  std::memcpy(&names, R_Bytes(m) + offsetof(Material, extraStrings), sizeof(names));
  if (!count || !names) {
    entry[0] = 1;
    entry[1] = poolIndex;
    return;
  }
  entry[0] = count;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t found = s_msort.source.findByName ? s_msort.source.findByName(names[i]) : DB_FindMaterialIndex(names[i]);
    entry[1 + i] = static_cast<uint16_t>(found);
  }
}

}  // namespace

// A full sort also rebuilds the flag set, so a pending partial rebuild is absorbed.
void R_MaterialSortDirty() {
  s_msort.fullDirty = true;
  s_msort.partialDirty = false;
}

void R_MaterialDataDirty() {
  if (!s_msort.fullDirty) s_msort.partialDirty = true;
}

void R_HoldMaterialSort(bool held) { s_msort.held = held; }

bool R_IsMaterialSortDirty() { return s_msort.fullDirty; }
bool R_IsMaterialDataDirty() { return s_msort.partialDirty; }

void R_UpdateMaterialSort() {
  // Returns before the dirty flags are touched, so work asked for during the hold is done by the
  // first update after it.
  if (s_msort.held) return;
  const bool full = s_msort.fullDirty;
  const bool partial = s_msort.partialDirty;
  // Cleared before the work starts, so a mark made during the rebuild survives for the next
  // update.
  s_msort.fullDirty = false;
  s_msort.partialDirty = false;
  if (full) R_SortMaterials();
  // Comes after the sort because it looks materials up by sorted position.
  if (full || partial) R_BuildWorldMaterialFlagSet();
}

// Enumeration callback. Indices past the pool's capacity are dropped, since the scratch entries
// have room for no more.
void R_CollectMaterialIndex(void* header, void*) {
  const uint32_t index = DB_GetMaterialIndex(header);
  if (s_msort.sortedCount < R_MATERIAL_POOL_SLOTS) s_msort.sorted[s_msort.sortedCount++] = static_cast<uint16_t>(index);
}

void R_SortMaterials() {
  s_msort.sortedCount = 0;
  if (s_msort.customSource) {
    // A test's pool: every slot past the override slots that holds a material.
    for (uint32_t i = R_MATERIAL_OVERRIDE_COUNT; i < R_MATERIAL_POOL_SLOTS; i++) {
      if (s_msort.source.materialAt(i)) s_msort.sorted[s_msort.sortedCount++] = static_cast<uint16_t>(i);
    }
  } else {
    DB_EnumXAssets(ASSET_TYPE_MATERIAL, R_CollectMaterialIndex, nullptr, false);
  }
  // Leaves a gap of R_MATERIAL_OVERRIDE_COUNT positions at the split, which the loop below fills;
  // until then sortedCount leaves the override slots out.
  R_SortMaterialList(s_msort.sorted, s_msort.sortedCount);
  uint16_t* overrideTable = s_msort.customSource ? nullptr : R_GetMaterialOverrideSlotTable();
  for (uint32_t i = 0; i < R_MATERIAL_OVERRIDE_COUNT; i++) {
    const uint32_t position = s_msort.split + i;
    if (position >= R_SORTED_MATERIAL_LIMIT) Sys_Error("\x1f" "Exceeded limit of %d sorted materials.", R_SORTED_MATERIAL_LIMIT);
    if (Material* slot = R_SortMaterialAt(i)) {
      // Replaces only the index bits and keeps the rest of the slot's template, unlike
      // R_SetTemplates. With the split at 100, slot 3 gets position 103.
      const uint64_t primary = R_MatU64(slot, MAT_PRIMARY_TEMPLATE) & ~R_MATERIAL_SORTED_INDEX_BITS;
      R_SetMatU64(slot, MAT_PRIMARY_TEMPLATE, primary | uint64_t{position} << R_MATERIAL_SORT_INDEX_SHIFT);
      s_msort.groups[position] = R_MatByte(slot, MAT_SORT_GROUP);
    }
    // The second half of the table maps each override slot to its sorted position.
    if (overrideTable) overrideTable[R_MATERIAL_OVERRIDE_COUNT + i] = static_cast<uint16_t>(position);
    s_msort.sorted[position] = static_cast<uint16_t>(i);
    s_msort.layers[position][0] = 1;
    s_msort.layers[position][1] = static_cast<uint16_t>(i);
    s_msort.sortedCount++;
  }
  // Needs the split, the groups and the sortedCount that now includes the override slots.
  R_BuildMaterialGroupStarts();
  s_msort.generation++;
}

uint32_t R_GetMaterialSortGeneration() { return s_msort.generation; }

// Sorts pool indices in place and updates the materials' templates. The list needs room for count
// + R_MATERIAL_OVERRIDE_COUNT elements, and count must not exceed R_MATERIAL_POOL_SLOTS.
void R_SortMaterialList(uint16_t* list, uint32_t count) {
  const SortTechniques t = R_SortTechniques();
  MaterialSortEntry* entries = s_msort.entries;
  std::memset(s_msort.techSetTable, 0, sizeof(s_msort.techSetTable));
  uint32_t sets = 0;
  for (uint32_t i = 0; i < count; i++) {
    const Material* m = R_SortMaterialAt(list[i]);
    entries[i].head = uint64_t{R_MaterialSortPrefix(list[i], t)} << 32;
    entries[i].name8 = R_NameHead(m->info.name);
    entries[i].index = list[i];
    entries[i].techState = R_Technique(m, t.x) || R_Technique(m, t.y);
    s_msort.techSetOf[i] = R_DistinctTechSet(R_TechSet(m), &sets);
  }
  R_RankTechSets(sets);
  // Ranks exist only once every set has been seen, hence a second pass to fill the lower half of
  // each head.
  for (uint32_t i = 0; i < count; i++) entries[i].head |= s_msort.techSetRank[s_msort.techSetOf[i]];
  std::sort(entries, entries + count, [t](const MaterialSortEntry& a, const MaterialSortEntry& b) { return R_SortEntryLess(a, b, t); });
  for (uint32_t i = 0; i < count; i++) list[i] = entries[i].index;
  // The group is the leading step, so the first material at or above the split group starts the
  // second part; without one the split is the list's end.
  uint32_t split = count;
  for (uint32_t i = 0; i < count; i++) {
    if (R_MatByte(R_SortMaterialAt(list[i]), MAT_SORT_GROUP) >= R_MATERIAL_SPLIT_GROUP) {
      split = i;
      break;
    }
  }
  s_msort.split = split;
  // Room for the override slots at the split; the list has room for them behind the pool.
  std::memmove(list + split + R_MATERIAL_OVERRIDE_COUNT, list + split, (count - split) * sizeof(uint16_t));
  for (uint32_t i = 0; i < count; i++) {
    // Materials past the gap count it in their position, so the templates match the final list.
    const uint32_t position = i < split ? i : i + R_MATERIAL_OVERRIDE_COUNT;
    Material* m = R_SortMaterialAt(list[position]);
    R_SetTemplates(m, position);
    s_msort.groups[position] = R_MatByte(m, MAT_SORT_GROUP);
    R_SetLayerEntry(m, list[position], s_msort.layers[position]);
  }
}

// Records where each group begins. An empty group gets the start of whatever follows: groups 0, 0,
// 2 with no split in between give starts 0, 2 and 2.
void R_BuildMaterialGroupStarts() {
  uint32_t p = 0;
  uint32_t g = 0;
  for (; g < R_MATERIAL_SORT_GROUPS - 1; g++) {
    if (p == s_msort.split) {
      // Steps over the override slots, whose own group bytes do not follow the ascending order and
      // would end the walk early.
      p += R_MATERIAL_OVERRIDE_COUNT;
      if (p >= s_msort.sortedCount) break;
    }
    s_msort.groupStarts[g] = static_cast<uint16_t>(p);
    while (p < s_msort.sortedCount && s_msort.groups[p] == g) {
      p++;
      if (p == s_msort.split) break;
    }
  }
  s_msort.groupStarts[g] = R_MATERIAL_GROUP_END;
}

void R_BuildWorldMaterialFlagSet() {
  std::memset(s_msort.worldFlags, 0, sizeof(s_msort.worldFlags));
  const GfxMaterialSortSource& src = s_msort.source;
  for (uint32_t i = 0; src.worldSurfaces && i < src.worldSurfaceCount; i++) {
    // Surfaces are pairs of 64-bit words, and the first carries the sorted index in the same place
    // as the primary template.
    const uint32_t sorted = static_cast<uint32_t>(src.worldSurfaces[2 * i] >> R_MATERIAL_SORT_INDEX_SHIFT) & 0x1FFF;
    const Material* m = R_GetSortedMaterial(sorted);
    // Sorted index 70 sets bit 6 of word 2. Surfaces sharing a material set the same bit again.
    if (m && (R_MatByte(m, MAT_FLAGS_D) & 0x02)) s_msort.worldFlags[sorted >> 5] |= 1u << (sorted & 31);
  }
}

bool R_MaterialSortLess(uint16_t a, uint16_t b) { return R_CompareMaterials(a, b) < 0; }

// Setting or clearing a world marks nothing dirty, so a changed choice reaches the order only with
// the next full sort.
bool R_UseAlternateSortTechniques() { return s_msort.source.worldLoaded && !(s_msort.source.worldOptions & 0x01); }

// Looks only at the first four bytes of bytes12 and at the byte code size; shaders that agree in
// both tie, even as separate assets.
int R_CompareShaderIdentity(const ShaderAsset* s, const ShaderAsset* t) {
  uint32_t is, it;
  std::memcpy(&is, s->program.bytes12, sizeof(is));
  std::memcpy(&it, t->program.bytes12, sizeof(it));
  if (int c = R_CompareUnsigned(is, it)) return c;
  return R_CompareUnsigned(s->program.byteCodeSize, t->program.byteCodeSize);
}

// Gathers material constants, then literals, in register order; out needs room for
// R_MAX_PASS_CONSTANTS. This relies on the third group being ordered by kind, as each loop resumes
// where the last one stopped. The pointers lead into the material's or the pass's data and are
// good only as long as that is.
uint32_t R_CollectPassConstants(const Material* material, int technique, GfxPassConstant* out) {
  const MaterialPass* pass = R_FirstPass(material, technique);
  uint32_t count;
  const MaterialShaderArgument* args = pass ? R_ThirdGroup(pass, &count) : nullptr;
  uint32_t i = 0, n = 0;
  if (!args) return 0;
  while (i < count && args[i].kind < 3) i++;
  for (; i < count && args[i].kind == 3; i++) {
    const float* v = R_ConstantValue(material, static_cast<uint32_t>(args[i].value));
    // A constant the material lacks still takes its place as zeros, so materials using the same
    // pass keep comparable register lists.
    R_InsertByRegister(out, &n, args[i].dest, v ? v : kZeroVector);
  }
  for (; i < count && args[i].kind == MATERIAL_ARG_KIND_LITERAL; i++) {
    R_InsertByRegister(out, &n, args[i].dest, args[i].literal ? reinterpret_cast<const float*>(args[i].literal) : kZeroVector);
  }
  return n;
}

// Compares from the coarse to the fine: code constant counts and indices, then register counts,
// registers and finally values. The checks on equal counts let the later loops use one bound for
// both sides.
int R_CompareTechniqueConstants(const Material* a, const Material* b, int technique) {
  const MaterialPass* pa = R_FirstPass(a, technique);
  const MaterialPass* pb = R_FirstPass(b, technique);
  if (!pa || !pb) return R_CompareUnsigned(pa != nullptr, pb != nullptr);
  uint16_t codeA[R_MAX_PASS_CONSTANTS], codeB[R_MAX_PASS_CONSTANTS];
  const uint32_t na = R_LeadingCodeConstants(pa, codeA);
  const uint32_t nb = R_LeadingCodeConstants(pb, codeB);
  if (int c = R_CompareUnsigned(na, nb)) return c;
  for (uint32_t i = 0; i < na; i++) {
    if (int c = R_CompareUnsigned(codeA[i], codeB[i])) return c;
  }
  GfxPassConstant ca[R_MAX_PASS_CONSTANTS], cb[R_MAX_PASS_CONSTANTS];
  const uint32_t ka = R_CollectPassConstants(a, technique, ca);
  const uint32_t kb = R_CollectPassConstants(b, technique, cb);
  if (int c = R_CompareUnsigned(ka, kb)) return c;
  for (uint32_t i = 0; i < ka; i++) {
    if (int c = R_CompareUnsigned(ca[i].dest, cb[i].dest)) return c;
  }
  // Starts only when all registers match, so a register difference outweighs any value. Values
  // compare as floats, which makes 0 and -0 tie.
  for (uint32_t i = 0; i < ka; i++) {
    for (int k = 0; k < 4; k++) {
      float x, y;
      std::memcpy(&x, ca[i].value + k, sizeof(x));
      std::memcpy(&y, cb[i].value + k, sizeof(y));
      if (x < y) return -1;
      if (x > y) return 1;
    }
  }
  return 0;
}

uint32_t R_GetSortedMaterialCount() { return s_msort.sortedCount; }
uint32_t R_GetMaterialSortSplit() { return s_msort.split; }
// Out of range gives 0, which is also a real pool index, so callers must check the position
// themselves where that matters.
uint16_t R_GetSortedMaterialPoolIndex(uint32_t position) { return position < s_msort.sortedCount ? s_msort.sorted[position] : 0; }

Material* R_GetSortedMaterial(uint32_t position) {
  // 8191 (all ones) is the index of no material: the split group's.
  if (position >= R_SORTED_MATERIAL_LIMIT || position >= s_msort.sortedCount) return nullptr;
  return R_SortMaterialAt(s_msort.sorted[position]);
}

uint8_t R_GetSortedMaterialGroup(uint32_t position) { return position < R_SORTED_LIST_CAPACITY ? s_msort.groups[position] : 0; }
const uint16_t* R_GetSortedMaterialLayers(uint32_t position) {
  // Out of range falls back to the row of position 0, so the result is never null.
  return s_msort.layers[position < R_SORTED_LIST_CAPACITY ? position : 0];
}
const uint16_t* R_GetMaterialGroupStarts() { return s_msort.groupStarts; }
// Null gives 0, the same as the material at position 0; a split group material gives all ones.
uint32_t R_GetMaterialSortedIndex(const Material* material) {
  if (!material) return 0;
  uint64_t primary;
  std::memcpy(&primary, reinterpret_cast<const uint8_t*>(material) + MAT_PRIMARY_TEMPLATE, sizeof(primary));
  return static_cast<uint32_t>((primary & R_MATERIAL_SORTED_INDEX_BITS) >> R_MATERIAL_SORT_INDEX_SHIFT);
}
void R_GetMaterialSortKey(const Material* material, uint64_t* key) {
  if (!material) {
    // No material gets an index at the limit, which R_GetSortedMaterial turns back into null.
    key[0] = uint64_t{R_SORTED_MATERIAL_LIMIT} << R_MATERIAL_SORT_INDEX_SHIFT;
    key[1] = 0;
    return;
  }
  std::memcpy(&key[0], reinterpret_cast<const uint8_t*>(material) + MAT_PRIMARY_TEMPLATE, sizeof(key[0]));
  std::memcpy(&key[1], reinterpret_cast<const uint8_t*>(material) + MAT_SECONDARY_TEMPLATE, sizeof(key[1]));
}
bool R_IsWorldMaterialFlagged(uint32_t sortedIndex) {
  return sortedIndex < 8192 && (s_msort.worldFlags[sortedIndex >> 5] >> (sortedIndex & 31) & 1);
}

// Copies the struct, but not the surfaces it points to. Null returns to the database and also
// forgets the world, whose fields live in the same struct.
void R_SetMaterialSortSource(const GfxMaterialSortSource* source) {
  s_msort.source = source ? *source : GfxMaterialSortSource{};
  s_msort.customSource = source && source->materialAt;
}

// Keeps the pointer only: the surfaces must stay in place until the world is cleared or replaced.
void R_SetMaterialSortWorld(const uint64_t* surfaces, uint32_t count, uint8_t options) {
  s_msort.source.worldSurfaces = surfaces;
  s_msort.source.worldSurfaceCount = count;
  s_msort.source.worldLoaded = true;
  s_msort.source.worldOptions = options;
}

void R_ClearMaterialSortWorld() {
  s_msort.source.worldSurfaces = nullptr;
  s_msort.source.worldSurfaceCount = 0;
  // worldOptions keeps its old value, which R_UseAlternateSortTechniques does not consult while no
  // world is loaded.
  s_msort.source.worldLoaded = false;
}
