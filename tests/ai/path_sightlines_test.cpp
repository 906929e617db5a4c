// Sight lines: the level's sight-line entities, the visibility bytes their patches write as they
// are switched, and patch data refused before a byte is written.

#include "ai/path/path_sightlines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/path/path_nodes.h"
#include "ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "core/platform/com_error.h"
#include "game/g_init.h"
#include "path_graph_fixture.h"
#include "support/expect_error.h"

namespace {

// Packs sight-line patch records byte by byte, hands them to the path code with an eight-node
// graph and checks which visibility bytes change as lines are switched. Record turns variants and
// spans into the packed form, Use installs the bytes and SightLine makes the entities;
// Path_InitSightLines has to follow both before a line is switched. The graph holds bare pointers
// into the fixture's vectors, so those must stay alive and unmoved while the level uses them.
struct Variant {
  uint32_t mask;
  std::vector<uint8_t> bytes;
};

// Lowest byte first: 1000 becomes e8 03 00 00 on a host of either byte order.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; k++) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// One record with a section for the visibility bits only.
std::vector<uint8_t> Record(uint32_t relevant, const std::vector<Variant>& variants, const std::vector<uint16_t>& spans) {
  // Built before the record because the record opens with its length, which counts its own four
  // bytes too. Two variants of one byte and one span pair make a body of 30 bytes and a length of
  // 34.
  std::vector<uint8_t> body;
  PutU32(&body, relevant);
  PutU32(&body, static_cast<uint32_t>(variants.size()));
  for (const Variant& v : variants) PutU32(&body, v.mask);
  PutU32(&body, static_cast<uint32_t>(spans.size() * 2));
  // One length serves every variant and is taken from the first, so a caller must give them all
  // equally many bytes.
  PutU32(&body, variants.empty() ? 0 : static_cast<uint32_t>(variants[0].bytes.size()));
  // Spans are pairs, bytes to skip and then bytes to copy: {2, 1} passes over bytes 0 and 1 and
  // writes byte 2.
  for (uint16_t s : spans) {
    body.push_back(static_cast<uint8_t>(s));
    body.push_back(static_cast<uint8_t>(s >> 8));
  }
  for (const Variant& v : variants) body.insert(body.end(), v.bytes.begin(), v.bytes.end());
  std::vector<uint8_t> record;
  PutU32(&record, static_cast<uint32_t>(body.size() + 4));
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

class SightLineTest : public SentientLevelTest {
 protected:
  // Sight lines are cleared while graph, vis and patches still exist; the fixture's members are
  // destroyed only after TearDown.
  void TearDown() override {
    Path_ClearSightLines();
    SentientLevelTest::TearDown();
  }
  // Eight nodes: 28 pair bits in 4 bytes of visibility, the only table patched.
  void Use(const std::vector<uint8_t>& patchBytes) {
    graph = std::make_unique<GraphData>(8, 1);
    vis.assign(4, 0);
    patches = patchBytes;
    graph->data.visBits = vis.data();
    graph->data.visBytes = static_cast<int32_t>(vis.size());
    graph->data.sightLinePatches = patches.empty() ? nullptr : patches.data();
    graph->data.sightLinePatchBytes = static_cast<int32_t>(patches.size());
    Path_UseData("mp_test", &graph->data);
  }
  // In these tests the first sight line made gets bit 0 of the mask and the second bit 1.
  GameEntity* SightLine() {
    GameEntity* ent = At(0.0f);
    ent->s.eType = ET_SCRIPTMOVER;
    ent->spawnFlags = PATH_SIGHT_LINE_SPAWNFLAG;
    ent->codeClassname = scr_const.script_brushmodel;
    return ent;
  }
  std::unique_ptr<GraphData> graph;
  std::vector<uint8_t> vis;
  std::vector<uint8_t> patches;
};

TEST_F(SightLineTest, SwitchingALineWritesTheVariantOfEveryRecordThatDependsOnIt) {
  std::vector<uint8_t> data = Record(1, {{0, {0x00}}, {1, {0xff}}}, {1, 1});
  // Byte 2 depends on both lines; the state 3 has two variants and the later holds.
  const std::vector<uint8_t> both =
      Record(3, {{0, {0x11}}, {1, {0x22}}, {2, {0x33}}, {3, {0x44}}, {3, {0x55}}}, {2, 1});
  data.insert(data.end(), both.begin(), both.end());
  Use(data);
  GameEntity* a = SightLine();
  GameEntity* b = SightLine();
  GameEntity* other = At(0.0f);
  Path_InitSightLines();
  EXPECT_EQ(Path_GetSightLineMask(), 3u) << "every sight line starts enabled";
  EXPECT_EQ(vis, (std::vector<uint8_t>{0, 0xff, 0x55, 0}));

  struct Step {
    GameEntity* line;
    bool enable;
    uint32_t mask;
    std::vector<uint8_t> vis;
  };
  // The steps build on each other, starting from mask 3. A record sees the mask only through its
  // relevant bits: at mask 2 the first sees 2 & 1 = 0 and writes 0x00, the second sees 2 & 3 = 2
  // and writes 0x33.
  const Step steps[] = {
      {a, false, 2, {0, 0x00, 0x33, 0}},
      {b, false, 0, {0, 0x00, 0x11, 0}},
      {a, true, 1, {0, 0xff, 0x22, 0}},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(Path_SetSightLineEnabled(s.line, s.enable));
    EXPECT_EQ(Path_GetSightLineMask(), s.mask);
    EXPECT_EQ(vis, s.vis) << "mask " << s.mask;
  }
  // A byte changed behind the patches' back shows what a toggle to the state it has writes:
  // nothing.
  vis[1] = 0x77;
  EXPECT_TRUE(Path_SetSightLineEnabled(a, true));
  EXPECT_EQ(vis, (std::vector<uint8_t>{0, 0x77, 0x22, 0}));
  EXPECT_FALSE(Path_SetSightLineEnabled(other, false)) << "not a sight line";
}

// With no patch data even an entity that is no sight line gets true, and the mask keeps its
// starting value.
TEST_F(SightLineTest, WithoutPatchesASwitchSucceedsAndChangesNothing) {
  Use({});
  GameEntity* a = SightLine();
  Path_InitSightLines();
  EXPECT_TRUE(Path_SetSightLineEnabled(a, false));
  EXPECT_TRUE(Path_SetSightLineEnabled(At(0.0f), false));
  EXPECT_EQ(Path_GetSightLineMask(), 1u);
}

TEST_F(SightLineTest, MoreThan32SightLinesIsADropError) {
  Use({});
  for (int i = 0; i < PATH_MAX_SIGHT_LINES; i++) SightLine();
  Path_InitSightLines();
  EXPECT_EQ(Path_GetSightLineTable()->count, PATH_MAX_SIGHT_LINES);
  // The entities are counted afresh on each call, so this 33rd one makes the second call fail
  // where the first passed.
  SightLine();
  Q7_EXPECT_COM_ERROR(Path_InitSightLines(), ERR_DROP, "Too many AI_SIGHT_LINE entities. (limited to 32)");
}

TEST_F(SightLineTest, ARestoredMaskIsPatchedInAndAForeignTableRefused) {
  Use(Record(1, {{0, {0x00}}, {1, {0xff}}}, {1, 1}));
  SightLine();
  Path_InitSightLines();
  // A copy by value: the edits below make it differ from the live table, which stays as it is.
  SightLineTable table = *Path_GetSightLineTable();
  EXPECT_TRUE(Path_RestoreSightLines(&table, 0));
  EXPECT_EQ(vis[1], 0x00);
  EXPECT_FALSE(Path_RestoreSightLines(&table, 2)) << "a bit of no sight line";
  table.entities[0]++;
  EXPECT_FALSE(Path_RestoreSightLines(&table, 1)) << "another entity";
  table.count = 33;
  EXPECT_FALSE(Path_RestoreSightLines(&table, 1));
}

TEST_F(SightLineTest, BadPatchDataIsRefusedWhenTheLevelTakesItIntoUse) {
  const std::vector<uint8_t> good = Record(1, {{0, {0x00}}, {1, {0xff}}}, {1, 1});
  // Overwrites one 32-bit field of the good record: 0 is the length, 8 the variant count, 20 the
  // span bytes and 24 the bytes per variant.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + at, &value, sizeof(value));  // the host is little-endian, as the data
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"a header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"a record of no size", with(0, 0)},
      {"a record past the end", with(0, static_cast<uint32_t>(good.size() + 1))},
      {"more variants than the record holds", with(8, 1000)},
      {"a span table past the record", with(20, 1000)},
      {"variants past the record", with(24, 1000)},
      {"a skip past the table", Record(1, {{1, {0xff}}}, {5, 1})},
      {"a copy past the variant", Record(1, {{1, {0xff}}}, {0, 2})},
  };
  char why[128];
  const uint32_t sizes[PATH_SIGHT_LINE_TARGETS] = {4, 0, 0};
  EXPECT_TRUE(Path_CheckSightLinePatches(good.data(), static_cast<uint32_t>(good.size()), sizes, why, sizeof(why)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Path_CheckSightLinePatches(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), sizes, why,
                                            sizeof(why)));
  }
  // Index 6 is the skip past the table, so reordering the cases changes what is tested here. Use
  // zeroes vis before the error is raised, and the variant's 0xff would show if it were written.
  Q7_EXPECT_COM_ERROR(Use(cases[6].bytes), ERR_DROP, "sight-line patch");
  EXPECT_EQ(vis, std::vector<uint8_t>(4, 0)) << "no byte written";
}

}  // namespace
