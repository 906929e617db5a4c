// The material order: pairs decided by each criterion, a strict weak order over random
// materials, and the tables one sort leaves (templates, split, override positions, group starts).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// A technique of one pass, laid out as zones store it.
struct TestTechnique {
  // Raw bytes give the pass storage directly behind the technique header, so Get() can hand out a
  // technique whose passes[0] lies inside this object. The alignment of 8 suits the pointers a
  // pass holds.
  alignas(8) uint8_t bytes[sizeof(MaterialTechnique) + sizeof(MaterialPass)];
  MaterialTechnique* Get() { return reinterpret_cast<MaterialTechnique*>(bytes); }
};

// Materials keep raw pointers into these containers, so nothing may move once it is added. The two
// vectors get their full size at the start, and the rest are deques because push_back on a deque
// leaves existing elements where they are. A vector of strings would break short names, whose
// characters live inside the string object itself.
struct SortPool {
  std::vector<Material> mats = std::vector<Material>(R_MATERIAL_POOL_SLOTS);
  std::vector<bool> used = std::vector<bool>(R_MATERIAL_POOL_SLOTS);
  std::deque<std::string> names;
  std::deque<TechSet> sets;
  std::deque<TestTechnique> techniques;
  std::deque<PixelShader> shaders;
  std::deque<std::vector<MaterialShaderArgument>> args;
  std::deque<std::vector<uint8_t>> constants;
  std::map<std::string, uint32_t> byName;
  // Indices below the override count stay free for AddOverrideSlots, so the first Add returns 872
  // and no asset can land on an override slot.
  uint32_t next = R_MATERIAL_OVERRIDE_COUNT;
};
// PoolAt and PoolFind are plain function pointers and cannot carry the fixture, so they reach the
// running test's pool through this pointer. It is valid from SetUp to TearDown.
SortPool* g_pool;

// The range check must come first, because indexing used past its end is undefined. A slot in
// range that was not added also gives null.
Material* PoolAt(uint32_t i) { return i < R_MATERIAL_POOL_SLOTS && g_pool->used[i] ? &g_pool->mats[i] : nullptr; }
// An unknown name gives 0, which is also the index of the first override slot, so a caller cannot
// tell the two apart.
uint32_t PoolFind(const char* name) {
  auto it = g_pool->byName.find(name);
  return it == g_pool->byName.end() ? 0 : it->second;
}

// Reaches packed fields by their offset from the start of the material. The tests use 8, 14, 291
// and 295 for flag bytes and 9 for the sort group.
uint8_t& Byte(Material* m, size_t at) { return reinterpret_cast<uint8_t*>(m)[at]; }
uint64_t U64(const Material* m, size_t at) {
  uint64_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(m) + at, 8);
  return v;
}

class MaterialSortTest : public ::testing::Test {
 public:
  void SetUp() override {
    g_pool = &pool_;
    const GfxMaterialSortSource source = {PoolAt, PoolFind, nullptr, 0, false, 0};
    R_SetMaterialSortSource(&source);
  }
  void TearDown() override {
    // The source is detached before the pointer is cleared, since both callbacks dereference
    // g_pool without a check.
    R_SetMaterialSortSource(nullptr);
    g_pool = nullptr;
  }

  uint16_t Add(const std::string& name, uint8_t group = 0) {
    const uint32_t i = pool_.next++;
    AddAt(i, name, group);
    return static_cast<uint16_t>(i);
  }
  // The material's name points at the stored copy, not at the parameter, which may be a temporary.
  // Adding a name twice makes byName keep the later index, so after AddOverrideSlots "override"
  // finds 871.
  void AddAt(uint32_t i, const std::string& name, uint8_t group) {
    pool_.used[i] = true;
    pool_.names.push_back(name);
    pool_.mats[i].info.name = pool_.names.back().c_str();
    Byte(&pool_.mats[i], 9) = group;
    pool_.byName[name] = i;
  }
  void AddOverrideSlots() {
    for (uint32_t i = 0; i < R_MATERIAL_OVERRIDE_COUNT; i++) AddAt(i, "override", 63);
  }
  Material* M(uint16_t i) { return &pool_.mats[i]; }
  // Creates the set on the first call and returns the same one afterwards, ignoring the name. A
  // test that cares about the name must call this before Tech or SetFlags, which would otherwise
  // create the set as "ts".
  TechSet* Set(uint16_t i, const char* name = "ts") {
    Material* m = M(i);
    if (!m->techniqueSet) {
      pool_.sets.push_back(TechSet{});
      pool_.names.push_back(name);
      pool_.sets.back().name = pool_.names.back().c_str();
      m->techniqueSet = &pool_.sets.back();
    }
    return m->techniqueSet;
  }
  // Installs a zeroed one-pass technique, so shaders are null and argument counts 0 until the
  // caller fills the returned pass. A material without a set gets one here, which itself affects
  // the order.
  MaterialPass* Tech(uint16_t i, int slot, uint16_t flags = 0) {
    pool_.techniques.push_back(TestTechnique{});
    MaterialTechnique* t = pool_.techniques.back().Get();
    std::memcpy(t->bytes8, &flags, 2);
    t->passCount = 1;
    Set(i)->techniques[slot] = t;
    return &t->passes[0];
  }
  PixelShader* Shader(uint32_t identity, uint32_t size) {
    pool_.shaders.push_back(PixelShader{});
    std::memcpy(pool_.shaders.back().program.bytes12, &identity, 4);
    pool_.shaders.back().program.byteCodeSize = size;
    return &pool_.shaders.back();
  }
  // Also creates a missing set, so even flags of 0 turn a material without a set into one with a
  // set.
  void SetFlags(uint16_t i, uint16_t flags) { std::memcpy(Set(i)->bytes8, &flags, 2); }
  // The pass's third group: material constants {register, x} (the material's own values).
  void Constants(uint16_t i, MaterialPass* pass, std::vector<std::pair<uint16_t, float>> regs) {
    pool_.args.emplace_back();
    // One 32-byte entry per constant: the hash at byte 0 and the value's x at byte 16. For k = 1
    // that is bytes 32 and 48. Sizing the table up front keeps the writes below in bounds.
    pool_.constants.emplace_back(regs.size() * 32);
    for (size_t k = 0; k < regs.size(); k++) {
      MaterialShaderArgument a{};
      a.kind = 3;
      a.dest = regs[k].first;
      a.value = 100 + k;
      pool_.args.back().push_back(a);
      // The hash equals the argument's value, which is what ties register regs[k].first to table
      // entry k whatever order the registers are listed in.
      const uint32_t hash = static_cast<uint32_t>(100 + k);
      std::memcpy(&pool_.constants.back()[k * 32], &hash, 4);
      std::memcpy(&pool_.constants.back()[k * 32 + 16], &regs[k].second, 4);
    }
    pass->argumentCounts[2] = static_cast<uint8_t>(regs.size());
    // Taken after the loop because each push_back may reallocate the argument vector and leave an
    // earlier pointer dangling.
    pass->arguments = pool_.args.back().data();
    M(i)->constantTable = pool_.constants.back().data();
    M(i)->constantCount = static_cast<uint8_t>(regs.size());
  }

  SortPool pool_;
};

TEST_F(MaterialSortTest, EachCriterionDecidesAPair) {
  struct Case {
    const char* what;
    std::function<void(MaterialSortTest*, uint16_t first, uint16_t second)> make;
  };
  // Names are given so that the name alone would order the pair the other way.
  const Case cases[] = {
      {"smaller sort group", [](MaterialSortTest* t, uint16_t a, uint16_t b) { Byte(t->M(a), 9) = 3; Byte(t->M(b), 9) = 5; }},
      {"technique 13, both: flag A bit 1",
       [](MaterialSortTest* t, uint16_t a, uint16_t b) { t->Tech(a, 13); t->Tech(b, 13); Byte(t->M(a), 8) = 0x02; }},
      {"technique 13 only in one", [](MaterialSortTest* t, uint16_t a, uint16_t) { t->Tech(a, 13); }},
      {"technique 9 only in one", [](MaterialSortTest* t, uint16_t a, uint16_t) { t->Tech(a, 9); }},
      {"flag B bit 2", [](MaterialSortTest* t, uint16_t a, uint16_t) { Byte(t->M(a), 14) = 0x04; }},
      {"kind 0 before kind 1",
       [](MaterialSortTest* t, uint16_t a, uint16_t b) { t->Tech(a, 0, 0x04); t->Tech(b, 0, 0); }},
      {"kind 1 before no first technique", [](MaterialSortTest* t, uint16_t a, uint16_t) { t->Tech(a, 0, 0); }},
      {"flag C bit 2 counts as no first technique",
       [](MaterialSortTest* t, uint16_t a, uint16_t b) { t->Tech(a, 0, 0); t->Tech(b, 0, 0); Byte(t->M(b), 291) = 0x04; }},
      {"flag C bit 3", [](MaterialSortTest* t, uint16_t a, uint16_t) { Byte(t->M(a), 291) = 0x08; }},
      {"technique set without flag bit 1",
       [](MaterialSortTest* t, uint16_t a, uint16_t b) { t->Set(a); t->SetFlags(b, 0x02); }},
      {"pixel shader identity",
       [](MaterialSortTest* t, uint16_t a, uint16_t b) {
         // The sizes run against the expected result, 900 before 100, so only the identity can put
         // a first.
         t->Tech(a, 13)->pixelShader = t->Shader(1, 900);
         t->Tech(b, 13)->pixelShader = t->Shader(2, 100);
       }},
      {"pixel shader size at equal identity",
       [](MaterialSortTest* t, uint16_t a, uint16_t b) {
         t->Tech(a, 9)->pixelShader = t->Shader(7, 100);
         t->Tech(b, 9)->pixelShader = t->Shader(7, 200);
       }},
      {"literal values with flag C bit 3",
       [](MaterialSortTest* t, uint16_t a, uint16_t b) {
         // Both get the bit so that the flag itself ties and the literals are left to decide.
         Byte(t->M(a), 291) = Byte(t->M(b), 291) = 0x08;
         // Register 2 holds 9.0 in both materials, although they list their registers in opposite
         // orders. The difference is register 4, where 1.0 goes before 2.0.
         t->Constants(a, t->Tech(a, 13), {{4, 1.0f}, {2, 9.0f}});
         t->Constants(b, t->Tech(b, 13), {{2, 9.0f}, {4, 2.0f}});
       }},
      {"technique set name", [](MaterialSortTest* t, uint16_t a, uint16_t b) { t->Set(a, "aaa"); t->Set(b, "bbb"); }},
      {"no technique set first", [](MaterialSortTest* t, uint16_t, uint16_t b) { t->Set(b, "aaa"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh pair for each case keeps one case's flags and techniques out of the next.
    const uint16_t a = Add("zzz");
    const uint16_t b = Add("aaa");
    c.make(this, a, b);
    EXPECT_TRUE(R_MaterialSortLess(a, b));
    // The reverse must be false as well, or a comparison that answers true for everything would
    // pass.
    EXPECT_FALSE(R_MaterialSortLess(b, a));
  }
}

TEST_F(MaterialSortTest, NamesCompareAsUnsignedBytesAndAPrefixFirst) {
  const uint16_t prefix = Add("wall");
  const uint16_t longer = Add("wall_b");
  // The byte 0xE9 is 233 unsigned but -23 as a signed char. Against 'z', which is 122, a signed
  // comparison would put this name first.
  const uint16_t high = Add("\xe9t\xe9");
  const uint16_t plain = Add("z");
  EXPECT_TRUE(R_MaterialSortLess(prefix, longer));
  EXPECT_FALSE(R_MaterialSortLess(longer, prefix));
  EXPECT_TRUE(R_MaterialSortLess(plain, high));
  EXPECT_FALSE(R_MaterialSortLess(prefix, prefix));
  // Index 0 has to be in use before it is compared below, as PoolAt gives null for it until then.
  AddOverrideSlots();
  EXPECT_TRUE(R_MaterialSortLess(plain, 0));  // an override slot after every asset
  EXPECT_FALSE(R_MaterialSortLess(0, plain));
}

TEST_F(MaterialSortTest, ALoadedWorldWithOptionBitClearSwitchesTheTechniquePair) {
  const uint16_t t25 = Add("b");
  const uint16_t t13 = Add("a");
  Tech(t25, 25);
  Tech(t13, 13);
  EXPECT_TRUE(R_MaterialSortLess(t13, t25));
  R_SetMaterialSortWorld(nullptr, 0, 0);
  EXPECT_TRUE(R_UseAlternateSortTechniques());
  // The name would put t13 first, so this result has to come from the switch to the other
  // techniques.
  EXPECT_TRUE(R_MaterialSortLess(t25, t13));
  R_SetMaterialSortWorld(nullptr, 0, 1);
  EXPECT_FALSE(R_UseAlternateSortTechniques());
  // The world is set outside the fixture and TearDown does not clear it, so it would otherwise
  // stay set for later tests.
  R_ClearMaterialSortWorld();
}

TEST_F(MaterialSortTest, RandomMaterialsFormAStrictWeakOrder) {
  // A fixed seed gives the same numbers on every run, so a failure can be repeated. The small
  // ranges below make ties common, which pushes pairs down to the later criteria.
  std::mt19937 rng(94);
  std::vector<uint16_t> ids;
  PixelShader* shaders[3] = {Shader(1, 10), Shader(1, 20), Shader(2, 10)};
  for (int i = 0; i < 160; i++) {
    const uint16_t id = Add(std::string(1, static_cast<char>('a' + rng() % 3)));
    Byte(M(id), 9) = static_cast<uint8_t>(rng() % 2);
    Byte(M(id), 8) = static_cast<uint8_t>(rng() % 2 ? 0x02 : 0);
    Byte(M(id), 14) = static_cast<uint8_t>(rng() % 2 ? 0x04 : 0);
    Byte(M(id), 291) = static_cast<uint8_t>((rng() % 2 ? 0x08 : 0) | (rng() % 4 ? 0 : 0x04));
    if (rng() % 4) {
      SetFlags(id, static_cast<uint16_t>(rng() % 16));
      if (rng() % 2) Tech(id, 0, static_cast<uint16_t>(rng() % 2 ? 0x04 : 0));
      if (rng() % 2) Tech(id, 13)->pixelShader = shaders[rng() % 3];
      if (rng() % 2) Tech(id, 9)->vertexShader = reinterpret_cast<VertexShader*>(shaders[rng() % 3]);
    }
    ids.push_back(id);
  }
  // The pairs include a material with itself, so this also checks that none is less than itself.
  for (uint16_t a : ids) {
    for (uint16_t b : ids) {
      ASSERT_FALSE(R_MaterialSortLess(a, b) && R_MaterialSortLess(b, a)) << a << " " << b;
    }
  }
  // 160 materials make 4,096,000 ordered triples, so transitivity is sampled instead of tried in
  // full.
  for (int n = 0; n < 40000; n++) {
    const uint16_t a = ids[rng() % ids.size()], b = ids[rng() % ids.size()], c = ids[rng() % ids.size()];
    if (R_MaterialSortLess(a, b) && R_MaterialSortLess(b, c)) {
      ASSERT_TRUE(R_MaterialSortLess(a, c));
    }
    // Incomparability is transitive too.
    const bool ab = !R_MaterialSortLess(a, b) && !R_MaterialSortLess(b, a);
    const bool bc = !R_MaterialSortLess(b, c) && !R_MaterialSortLess(c, b);
    if (ab && bc) {
      ASSERT_TRUE(!R_MaterialSortLess(a, c) && !R_MaterialSortLess(c, a));
    }
  }
}

// The list sort gathers each material's keys once; its order must be the comparison's, for sets
// that share a name, names equal in their first eight bytes and the technique state.
TEST_F(MaterialSortTest, TheSortedListFollowsTheComparison) {
  std::mt19937 rng(160);
  PixelShader* shaders[3] = {Shader(1, 10), Shader(1, 20), Shader(2, 10)};
  const char* setNames[] = {"ts_b", "ts_a", "ts_b", "ts_c"};
  std::vector<uint16_t> list;
  for (int i = 0; i < 400; i++) {
    // "material_" is nine characters long, so such names agree in their first eight bytes and
    // differ only after them. With nine possible endings there are 18 names for 400 materials,
    // hence many duplicates.
    std::string name = rng() % 2 ? "material_" : "mtl_";
    name += std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 3));
    const uint16_t id = Add(name);
    Byte(M(id), 9) = static_cast<uint8_t>(rng() % 3);
    Byte(M(id), 291) = static_cast<uint8_t>(rng() % 2 ? 0x08 : 0);
    if (rng() % 5) {
      // Every material gets its own set object and its own copy of the name, so equal sets can be
      // recognised only by their text. This has to precede Tech, which would name the set "ts".
      Set(id, setNames[rng() % 4]);
      if (rng() % 3 == 0) Tech(id, 13)->pixelShader = shaders[rng() % 3];
      if (rng() % 3 == 0) Tech(id, 9)->pixelShader = shaders[rng() % 3];
    }
    list.push_back(id);
  }
  std::vector<uint16_t> sorted = list;
  R_SortMaterialList(sorted.data(), static_cast<uint32_t>(sorted.size()));
  std::vector<uint16_t> members = sorted;
  // Add hands out rising indices, so list is already ascending, and equality here means that the
  // sort neither lost nor repeated a material.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, list);
  for (size_t i = 1; i < sorted.size(); i++) {
    // Only a reversed neighbour is an error, since tied materials may come out either way round.
    // Checking neighbours is enough because the comparison is transitive.
    ASSERT_FALSE(R_MaterialSortLess(sorted[i], sorted[i - 1])) << "at " << i << ": " << M(sorted[i - 1])->info.name
                                                                << " before " << M(sorted[i])->info.name;
  }
}

TEST_F(MaterialSortTest, WithoutASplitGroupTheOverrideSlotsFollowTheAssets) {
  AddOverrideSlots();
  const uint16_t c = Add("c"), a = Add("a"), b = Add("b");
  const uint16_t later = Add("d", 2);
  Tech(a, 0, 0);
  // Both values contain bit 1. They differ in 0x04 alone, which shows up below as low bits 3 for a
  // and 1 for b.
  SetFlags(a, 0x0E);
  SetFlags(b, 0x0A);
  R_SortMaterials();
  EXPECT_EQ(R_GetMaterialSortSplit(), 4u);
  EXPECT_EQ(R_GetSortedMaterialCount(), 4u + R_MATERIAL_OVERRIDE_COUNT);
  // a: kind 1 before the kind-3 ones; c: no technique set, so none with flag bit 1.
  const uint16_t order[] = {a, c, b, later};
  for (uint32_t p = 0; p < 4; p++) {
    SCOPED_TRACE(p);
    EXPECT_EQ(R_GetSortedMaterialPoolIndex(p), order[p]);
    // The shift binds tighter than the mask, so this reads the 13-bit sorted position stored from
    // bit 50 up.
    EXPECT_EQ(U64(M(order[p]), 16) >> 50 & 0x1FFF, p);
  }
  // The kind starts at bit 3 and the sort group at bit 30: a is kind 1 in group 0, giving 8 + 3 =
  // 11, and b is kind 3, giving 24 + 1 = 25.
  EXPECT_EQ(U64(M(a), 24), uint64_t{1} << 3 | 3);
  EXPECT_EQ(U64(M(b), 24), uint64_t{3} << 3 | 1);
  EXPECT_EQ(U64(M(later), 24), uint64_t{2} << 30 | uint64_t{3} << 3);
  // Override slot i sits at split + i.
  EXPECT_EQ(R_GetSortedMaterialPoolIndex(4), 0);
  EXPECT_EQ(R_GetSortedMaterialPoolIndex(4 + 871), 871);
  EXPECT_EQ(U64(M(5), 16) >> 50 & 0x1FFF, 9u);
  const uint16_t* starts = R_GetMaterialGroupStarts();
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 3);  // no group-1 material: the start of group 2
  EXPECT_EQ(starts[2], 3);
  // The override slots carry group 63, yet the groups from 3 on have no start here: the table
  // counts assets only.
  EXPECT_EQ(starts[3], R_MATERIAL_GROUP_END);
}

TEST_F(MaterialSortTest, SplitGroupMaterialsMoveBehindTheOverrideSlots) {
  AddOverrideSlots();
  const uint16_t first = Add("a", 0);
  const uint16_t split = Add("s", 60);
  const uint16_t after = Add("t", 61);
  const uint16_t layered = Add("layered", 0);
  // Deliberately out of name order and with one unknown name, to show that the layer table keeps
  // the order of the strings.
  const char* layerNames[] = {"t", "a", "missing"};
  M(layered)->extraStringCount = 3;
  M(layered)->extraStrings = layerNames;
  R_SortMaterials();
  EXPECT_EQ(R_GetMaterialSortSplit(), 2u);
  // Two assets and 872 override slots come first, so the group 60 material lands at position 874.
  EXPECT_EQ(R_GetSortedMaterialPoolIndex(2 + 872), split);
  // The split material holds all position bits set instead of its 874, while the one after it
  // holds its real position, 875.
  EXPECT_EQ(U64(M(split), 16) & R_MATERIAL_SORTED_INDEX_BITS, R_MATERIAL_SORTED_INDEX_BITS);
  EXPECT_EQ(U64(M(after), 16) >> 50 & 0x1FFF, 3u + 872);
  EXPECT_EQ(R_GetSortedMaterial(3 + 872), M(after));
  const uint16_t* starts = R_GetMaterialGroupStarts();
  // Groups 1 to 59 are empty, so their start is that of the next group in use, 60.
  EXPECT_EQ(starts[1], 2 + 872);
  EXPECT_EQ(starts[60], 2 + 872);
  EXPECT_EQ(starts[61], 3 + 872);
  EXPECT_EQ(starts[62], 4 + 872);
  EXPECT_EQ(starts[63], R_MATERIAL_GROUP_END);
  const uint16_t* layers = R_GetSortedMaterialLayers(1);
  EXPECT_EQ(R_GetSortedMaterialPoolIndex(1), layered);
  // Element 0 is the count and the pool indices follow it.
  EXPECT_EQ(layers[0], 3);
  EXPECT_EQ(layers[1], after);
  EXPECT_EQ(layers[2], first);
  EXPECT_EQ(layers[3], 0);  // a name no material has
  // A material without extra strings still has one layer, itself.
  EXPECT_EQ(R_GetSortedMaterialLayers(0)[0], 1);
  EXPECT_EQ(R_GetSortedMaterialLayers(0)[1], first);
}

TEST_F(MaterialSortTest, FlagsAndWorldMaterialSet) {
  R_MaterialSortDirty();
  R_MaterialDataDirty();
  EXPECT_TRUE(R_IsMaterialSortDirty());
  // Marking the data has no effect while a sort is pending, because the sort rebuilds the flag set
  // anyway.
  EXPECT_FALSE(R_IsMaterialDataDirty());
  AddOverrideSlots();
  const uint16_t flagged = Add("a"), plain = Add("b");
  Byte(M(flagged), 295) = 0x02;
  // Two words per surface, with the sorted position from bit 50 of the first, so these two
  // surfaces use positions 0 and 1.
  const uint64_t surfaces[] = {uint64_t{0} << 50, 0, uint64_t{1} << 50, 0};
  R_SetMaterialSortWorld(surfaces, 2, 1);
  R_UpdateMaterialSort();
  EXPECT_FALSE(R_IsMaterialSortDirty());
  EXPECT_EQ(R_GetSortedMaterialPoolIndex(0), flagged);
  EXPECT_EQ(R_GetSortedMaterialPoolIndex(1), plain);
  EXPECT_TRUE(R_IsWorldMaterialFlagged(0));
  EXPECT_FALSE(R_IsWorldMaterialFlagged(1));
  // With no sort pending the mark now holds, and the update below refreshes the flags without a
  // new sort.
  R_MaterialDataDirty();
  Byte(M(plain), 295) = 0x02;
  R_UpdateMaterialSort();  // the flag set alone
  EXPECT_FALSE(R_IsMaterialDataDirty());
  EXPECT_TRUE(R_IsWorldMaterialFlagged(1));
  R_ClearMaterialSortWorld();
}

using MaterialSortDeathTest = MaterialSortTest;

TEST_F(MaterialSortDeathTest, MoreSortedMaterialsThanThirteenBitsIsFatal) {
  // Indices run from 872 to 9062, so the pool needs at least 9063 slots; AddAt does not check the
  // range.
  for (int i = 0; i < 8191; i++) Add("m" + std::to_string(i));
  // The statement runs in a child process, so its exit does not end the test program.
  EXPECT_EXIT(R_SortMaterials(), ::testing::ExitedWithCode(255), "Exceeded limit of 8191 sorted materials\\.");
}

}  // namespace
