// Effects with their elements, impact tables, particle simulation animations, lasers, animation
// classes and scriptables. The animation class of the zone stream's worked member is written by
// hand, byte by byte, and compared with the writer's payload before the loader reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "anim/xanim_types.h"
#include "database/db_mark.h"
#include "db_load_support.h"
#include "fx/fx_types.h"
#include "script/scr_stringlist.h"

using namespace loadtest;

namespace {

void Put(uint8_t* record, size_t at, const void* pointer) { memcpy(record + at, &pointer, 8); }
template <typename T>
void PutValue(uint8_t* record, size_t at, T value) {
  memcpy(record + at, &value, sizeof(T));
}

const char* const kScriptStrings[] = {nullptr, "idle", "run", "door"};

// The payload as the loaders read it: block 3 holds the script-string list, the asset list, the
// class's sub-records and the effect's name; block 0 the class header and, after it, the
// effect header; block 2 the state's 8 bytes of run-time memory.
std::vector<uint8_t> HandBuiltAnimClass() {
  Bytes b;
  b.Prefix({88 + 64, 0, 8, 196, 0, 0, 0}, 4, 1);
  b.U64(0).U64(kInline).U64(kInline).U64(kInline).Text("idle").Text("run").Text("door");  // 0..46
  b.U32(ASSET_TYPE_ANIMCLASS).U32(0).U64(kInline);                                         // 48..64
  // The 88-byte header: name, group, 4 plain bytes, script string 3, no scriptable, counts 1 and 1.
  b.U64(kInline).U64(kInline).U32(0).U32(3).U64(0).U16(1).U16(1).U32(0);
  for (int i = 0; i < 6; i++) b.U64(kInline);
  b.Text("door_anim");                                   // 64..74
  b.U32(1).U16(1).U16(0).U64(kInline).U64(0);            // group at 76 (padding is not in the file)
  b.U32(2).U32(0).Zero(5).U8(1).Zero(2).U64(0).U64(kInline).U64(kInline);  // state at 100
  b.U32(1).U32(2);                                       // its pair at 140; 8 run-time bytes in block 2
  b.U32(2).U32(1).U32(3).U32(1);                         // the arrays at 40, 48, 56 and 64: 148..164
  b.U64(kInline);                                        // the effect array at 168, rounded to 8
  b.U64(kInline).Zero(56);                               // the effect header, in block 0
  b.Text("fx/door_open");                                // 176..189
  b.U32(2);                                              // the array at 80, at 192
  return b.v;
}

}  // namespace

TEST_F(RecordLoadTest, WorkedAnimClassMatchesTheHandBuiltBytes) {
  alignas(8) uint8_t effect[64] = {};
  Put(effect, 0, "fx/door_open");
  alignas(8) uint8_t state[40] = {};
  uint32_t pair[2] = {1, 2};
  uint8_t runtime[8] = {};
  PutValue<uint32_t>(state, 0, 2);
  state[13] = 1;
  Put(state, 24, pair);
  Put(state, 32, runtime);
  alignas(8) uint8_t group[24] = {};
  PutValue<uint32_t>(group, 0, 1);
  PutValue<uint16_t>(group, 4, 1);
  Put(group, 8, state);
  uint32_t at40 = 2, at48 = 1, at56 = 3, at64 = 1, at80 = 2;
  const void* effects[1] = {effect};
  alignas(8) uint8_t animClass[88] = {};
  Put(animClass, 0, "door_anim");
  Put(animClass, 8, group);
  PutValue<uint32_t>(animClass, 20, 3);
  PutValue<uint16_t>(animClass, 32, 1);
  PutValue<uint16_t>(animClass, 34, 1);
  Put(animClass, 40, &at40);
  Put(animClass, 48, &at48);
  Put(animClass, 56, &at56);
  Put(animClass, 64, &at64);
  Put(animClass, 72, effects);
  Put(animClass, 80, &at80);
  const std::vector<uint8_t> expected = HandBuiltAnimClass();
  EXPECT_EQ(Write({{ASSET_TYPE_ANIMCLASS, animClass}}, {kScriptStrings, kScriptStrings + 4}), expected);

  ASSERT_TRUE(ReadOk(Wrap(expected)));
  const AnimClass* loaded = Find<AnimClass>(ASSET_TYPE_ANIMCLASS, "door_anim");
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(SL_ConvertToString(loaded->treeName), "door");
  const AnimClassGroup* g = Value(loaded->group);
  EXPECT_STREQ(SL_ConvertToString(g->name), "idle");
  const AnimClassState* s = Value(g->states);
  EXPECT_STREQ(SL_ConvertToString(s->name), "run");
  EXPECT_STREQ(SL_ConvertToString(Value(s->anims)[1]), "run");
  EXPECT_EQ(Value(s->handles), Block(ZONE_BLOCK_RUNTIME).data);
  EXPECT_STREQ(SL_ConvertToString(Value(loaded->soundAliases)[0]), "door");
  EXPECT_EQ(Value(Value(loaded->effects)[0]), Find<EffectDef>(ASSET_TYPE_FX, "fx/door_open"));
  EXPECT_STREQ(SL_ConvertToString(Value(loaded->effectTags)[0]), "run");
}

namespace {

// Effect elements of counts 2, 0 and 3: material triples, a pair of models, an effect named in
// place, a type-3 element with one extra byte, then a string visual that follows that byte. The
// defaults come first: references to assets the zone lacks become defaults of them.
std::vector<Source> EffectZone() {
  return {
      {"fx", "vfx/code/missing_fx_zuro", "{}"},
      {"material", "$default", "{}"},
      {"xmodel", "void", "{}"},
      {"material", "m1", "{}"},
      {"xmodel", "model_a", "{}"},
      {"fx", "fx/spark", R"({"20": {"u32": [2, 0, 3]}, "56": [
          {"180": {"u8": 15}, "182": {"u8": 1}, "208": [{"0": ["m1", "m2", "m1"]}], "240": "fx/child"},
          {"180": {"u8": 11}, "182": {"u8": 2}, "208": [{"0": "model_a"}, {"0": "model_b"}]},
          {"180": {"u8": 16}, "182": {"u8": 1}, "208": {"0": "fx/child"}, "183": {"u8": 1}, "192": {"zero": 192}},
          {"180": {"u8": 3}, "280": {"hex": "7f"}},
          {"180": {"u8": 14}, "182": {"u8": 1}, "208": {"0": "smoke_trail"}}]})"},
  };
}

}  // namespace

TEST_F(RecordLoadTest, EffectElementsByType) {
  ASSERT_TRUE(Load(EffectZone()));
  const EffectDef* effect = Find<EffectDef>(ASSET_TYPE_FX, "fx/spark");
  ASSERT_NE(effect, nullptr);
  const EffectElemDef* elems = Value(effect->elems);
  // Type 15 with one visual still points to one record of three materials.
  const void* triple = Value(elems[0].triples);
  EXPECT_EQ(At<const void*>(triple, 0), Find(ASSET_TYPE_MATERIAL, "m1"));
  EXPECT_EQ(At<const void*>(triple, 16), At<const void*>(triple, 0));
  EXPECT_TRUE(DB_IsXAssetDefault(ASSET_TYPE_MATERIAL, "m2"));
  // Two visuals: a pointer to two models.
  EXPECT_EQ(At<const void*>(Value(elems[1].visuals), 0), Find(ASSET_TYPE_XMODEL, "model_a"));
  // An effect named in place is found by name; a missing one becomes a default.
  EXPECT_EQ(Value(elems[2].visual.effect), Find<EffectDef>(ASSET_TYPE_FX, "fx/child"));
  EXPECT_EQ(Value(elems[0].effects[0]), Value(elems[2].visual.effect));
  EXPECT_TRUE(DB_IsXAssetDefault(ASSET_TYPE_FX, "fx/child"));
  EXPECT_EQ(elems[2].count192, 1);
  // The type-3 element's extra byte is read where the stream stands, and the next string
  // follows it at once.
  const uint8_t* extra = Value(elems[3].extra);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra[0], 0x7f);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(Value(elems[4].visual.text)), extra + 1);
  EXPECT_STREQ(Value(elems[4].visual.text), "smoke_trail");
}

// A live element keeps its definition index in 6 bits: 64 element definitions load, 65 are refused.
TEST_F(RecordLoadTest, EffectWithMoreThan64ElementsIsRefused) {
  std::vector<EffectElemDef> elems(64);
  EffectDef effect{};
  effect.name = "fx/many";
  effect.elemCounts[0] = 0x3C;
  effect.elemCounts[1] = 0x3;
  effect.elemCounts[2] = 0x1;
  effect.elems = elems.data();
  const std::vector<uint8_t> payload = Write({{ASSET_TYPE_FX, &effect}});
  ASSERT_TRUE(ReadOk(Wrap(payload)));
  ResetDatabase();
  const uint8_t counts[12] = {0x3C, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
  std::vector<uint8_t> bad = payload;
  auto at = std::search(bad.begin(), bad.end(), std::begin(counts), std::end(counts));
  ASSERT_NE(at, bad.end());
  at[8] = 2;
  ExpectRefused(Wrap(bad));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_FX, "fx/many"));
}

// The walk from an effect reaches its models and materials; effects named in place are not
// walked.
TEST_F(RecordLoadTest, EffectWalkSkipsEffectsFoundByName) {
  ASSERT_TRUE(Load(EffectZone()));
  DB_LockRegistryWrite();
  for (uint32_t i = 1; i < XASSET_ENTRY_POOL_SIZE; i++) DB_GetXAssetEntry(i)->flags &= ~XASSET_FLAG_REFERENCED;
  const int walked = DB_MarkXAssetTree(DB_FindXAssetEntry(ASSET_TYPE_FX, "fx/spark"), XASSET_FLAG_REFERENCED, true);
  DB_UnlockRegistryWrite();
  EXPECT_EQ(walked, 1);
  EXPECT_TRUE(DB_FindXAssetEntry(ASSET_TYPE_XMODEL, "model_a")->flags & XASSET_FLAG_REFERENCED);
  EXPECT_TRUE(DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, "m1")->flags & XASSET_FLAG_REFERENCED);
  EXPECT_FALSE(DB_FindXAssetEntry(ASSET_TYPE_FX, "fx/child")->flags & XASSET_FLAG_REFERENCED);
}

// A particle simulation header lies at a multiple of 32 in the temporary block: behind an impact
// table (16 bytes) and an effect (64) it starts at 96, so block 0 takes 96 + 96 bytes.
TEST_F(RecordLoadTest, ParticleSimulationHeadersAlignTo32) {
  std::string entries;
  for (int i = 0; i < 19; i++) entries += std::string(i ? "," : "") + (i == 0 ? R"({"0": ["fx/sim"]})" : "{}");
  const std::vector<uint8_t> file =
      Build({{"impactfx", "impacts", R"({"8": [)" + entries + "]}"},
             {"fx", "fx/sim", R"({"20": {"u32": 1}, "56": [{"180": {"u8": 7}, "182": {"u8": 1}, "208": {"0": "sim_a"}}]})"},
             {"particlesimanimation", "sim_a", R"({"72": {"zero": 64}, "88": {"zero": 16}})"}});
  ASSERT_FALSE(file.empty());
  uint64_t block0 = 0;
  memcpy(&block0, &PayloadOf(file)[16], 8);
  EXPECT_EQ(block0, 192u);
  ASSERT_TRUE(ReadOk(file));
  const ParticleSimAnimation* sim = Find<ParticleSimAnimation>(ASSET_TYPE_PARTICLESIMANIMATION, "sim_a");
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->count72, 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Value(sim->data72)) % 32, 0u);
  const ImpactFx* impacts = Find<ImpactFx>(ASSET_TYPE_IMPACTFX, "impacts");
  EXPECT_EQ(Value(Value(impacts->table)[0].effects[0]), Find<EffectDef>(ASSET_TYPE_FX, "fx/sim"));
}

TEST_F(RecordLoadTest, LasersReferToLasers) {
  ASSERT_TRUE(Load({{"fx", "fx/beam", "{}"},
                    {"laser", "laser_end", R"({"40": "glint"})"},
                    {"laser", "laser_a", R"({"8": ["m_core", "m_glow"], "24": "fx/beam", "32": "laser_end", "40": "beam"})"},
                    {"material", "m_core", "{}"},
                    {"material", "m_glow", "{}"}}));
  const LaserDef* laser = Find<LaserDef>(ASSET_TYPE_LASER, "laser_a");
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(Value(laser->friendlyLaser), Find<LaserDef>(ASSET_TYPE_LASER, "laser_end"));
  EXPECT_EQ(Value(laser->light), Find<Material>(ASSET_TYPE_MATERIAL, "m_glow"));
  EXPECT_EQ(Value(laser->endEffect), Find<EffectDef>(ASSET_TYPE_FX, "fx/beam"));
  EXPECT_STREQ(SL_ConvertToString(laser->tagName), "beam");
}

// Events resolve by their kind: 7 a model, 14 nothing, 3 a sound by name, 4 a name record;
// notetracks of kind 0 an effect, of kind 1 a sound.
TEST_F(RecordLoadTest, ScriptableEventsByKind) {
  ASSERT_TRUE(Load({{"sound", "null", "{}"},
                    {"xmodel", "crate", "{}"},
                    {"fx", "fx/crate_break", "{}"},
                    {"scriptable", "crate_scriptable", R"({"8": "crate", "16": "crate_script", "24": "crates",
                        "32": [{"8": "lid", "0": [{"0": ["closed", "open"], "8": [
                            {"0": {"u32": 7}, "8": "crate"},
                            {"0": {"u32": 14}, "8": {"u64": 77}},
                            {"0": {"u32": 3}, "8": "crate_creak"},
                            {"0": {"u32": 4}, "8": {"0": "break_name"}}]}]}],
                        "40": [{"0": "nt_break", "4": {"u32": 0}, "8": "fx/crate_break", "16": "break"},
                               {"0": "nt_creak", "4": {"u32": 1}, "8": "crate_creak"}]})"}}));
  const uint8_t* scriptable = Find(ASSET_TYPE_SCRIPTABLE, "crate_scriptable");
  ASSERT_NE(scriptable, nullptr);
  EXPECT_EQ(scriptable[53], 1);
  const uint8_t* part = PtrAt(scriptable, 32);
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(part, 8)), "lid");
  const uint8_t* events = PtrAt(PtrAt(part, 0), 8);
  EXPECT_EQ(PtrAt(events, 8), Find(ASSET_TYPE_XMODEL, "crate"));
  EXPECT_EQ(At<uint64_t>(events + 40, 8), 77u);
  EXPECT_EQ(PtrAt(events + 80, 8), Find(ASSET_TYPE_SOUND, "crate_creak"));
  EXPECT_STREQ(TextAt(events + 120, 8), "break_name");
  const uint8_t* notetracks = PtrAt(scriptable, 40);
  EXPECT_EQ(PtrAt(notetracks, 8), Find(ASSET_TYPE_FX, "fx/crate_break"));
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(notetracks, 16)), "break");
  EXPECT_EQ(PtrAt(notetracks + 24, 8), PtrAt(events + 80, 8));
}
