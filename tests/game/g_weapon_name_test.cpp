// Weapons by full name: suffix tokens, sorted attachments, registration while the level sets
// up; and the camouflage table with whole-material rows, suffix rows and rows that have no
// place in the tables.

#include "game/g_weapon_name.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>

#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "game/g_configstring.h"
#include "game/g_level.h"
#include "render/resources/r_material_types.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "server/server.h"
#include "server/sv_configstring.h"

namespace {

using namespace bg_test_weapons;

class WeaponNameTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    SL_ResetForTest();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;
    SV_InitConfigstrings();
    G_GetLevel()->initializing = 0;
    rifle = Add(AutomaticRifle());
    for (const char* a : {"acog", "gl", "grip", "reflex", "silencer", "akimbo"}) Keep(AttachmentBuilder(a)).Register();
  }
  void TearDown() override {
    G_GetLevel()->initializing = 0;
    WeaponTableTest::TearDown();
  }
  static std::string Name(WeaponValue v) {
    char out[BG_WEAPON_NAME_SIZE];
    return BG_GetWeaponName(v, out, sizeof(out));
  }
  uint32_t rifle = 0;
};

TEST_F(WeaponNameTest, SuffixTokensGiveCamouflageScopeAndSortedAttachments) {
  struct Case {
    const char* name;
    uint32_t camo, scope;
    const char* written;
  };
  const Case cases[] = {
      {"q7_ar_mp", 0, 0, "q7_ar_mp"},
      {"q7_ar_mp_camo05", 5, 0, "q7_ar_mp_camo05"},
      {"q7_ar_mp_camo126", 126, 0, "q7_ar_mp_camo126"},
      {"q7_ar_mp_camo127", 0, 0, "q7_ar_mp"},
      {"q7_ar_mp_camo200", 0, 0, "q7_ar_mp"},
      {"q7_ar_mp_scope63", 0, 63, "q7_ar_mp_scope63"},
      {"q7_ar_mp_scope64", 0, 0, "q7_ar_mp"},
      {"q7_ar_mp_silencer_acog", 0, 0, "q7_ar_mp_acog_silencer"},
      {"q7_ar_mp_acog_silencer", 0, 0, "q7_ar_mp_acog_silencer"},
      // The fifth attachment is dropped before the four are sorted.
      {"q7_ar_mp_silencer_reflex_grip_gl_acog", 0, 0, "q7_ar_mp_gl_grip_reflex_silencer"},
      {"alt_q7_ar_mp_acog_camo05_scope2", 5, 2, "q7_ar_mp_acog_camo05_scope2"},
  };
  for (const Case& c : cases) {
    const WeaponValue v = G_GetWeaponForName(c.name);
    EXPECT_EQ(BG_GetWeaponIndex(v), rifle) << c.name;
    EXPECT_EQ(BG_GetWeaponCamo(v), c.camo) << c.name;
    EXPECT_EQ(BG_GetWeaponScope(v), c.scope) << c.name;
    EXPECT_EQ(Name(v), c.written) << c.name;
  }
  EXPECT_EQ(G_GetWeaponForName("q7_ar_mp_silencer_acog"), G_GetWeaponForName("q7_ar_mp_acog_silencer"));
  // The cache answers the second lookup with the parse's value.
  EXPECT_EQ(G_GetWeaponForName("q7_ar_mp_acog_silencer"), G_ParseWeaponName("q7_ar_mp_acog_silencer"));
}

TEST_F(WeaponNameTest, NoneUnknownAndBareWeapons) {
  Keep(WeaponBuilder("q7_gl_mp")).Register();
  const uint32_t burst = Add(BurstRifle().AltWeapon("q7_gl_mp"));
  EXPECT_EQ(G_GetWeaponForName("none"), 0u);
  EXPECT_EQ(G_GetWeaponForName(""), 0u);
  EXPECT_EQ(G_GetWeaponForName("q7_unknown_mp_acog"), 0u);
  // A weapon that names an alternate weapon keeps its bare value.
  EXPECT_EQ(G_GetWeaponForName("q7_burst_mp_acog_camo05"), burst);
}

TEST_F(WeaponNameTest, BaseWeaponsAreRegisteredOnlyWhileTheLevelSetsUp) {
  Keep(WeaponBuilder("q7_new_mp")).Register();
  EXPECT_EQ(G_GetWeaponForName("q7_new_mp"), 0u);
  G_GetLevel()->initializing = 1;
  const WeaponValue v = G_GetWeaponForName("q7_new_mp_acog");
  ASSERT_NE(BG_GetWeaponIndex(v), 0u);
  char text[64];
  SV_GetConfigstring(G_CS_WEAPONS + static_cast<int>(BG_GetWeaponIndex(v)), text, sizeof(text));
  EXPECT_STREQ(text, "q7_new_mp");
  G_GetLevel()->initializing = 0;
  EXPECT_EQ(G_GetWeaponForName("q7_new_mp_acog"), v);
}

TEST_F(WeaponNameTest, GivingAHeldWeaponLeavesItsSlotAlone) {
  PlayerState ps = {};
  const WeaponValue v = G_GetWeaponForName("q7_ar_mp_acog");
  ps.weapons[3] = v;
  ps.weaponRecords[3].dualWield = 7;
  EXPECT_TRUE(G_GivePlayerWeapon(&ps, v, true, true, true, 9));
  EXPECT_EQ(ps.weaponRecords[3].dualWield, 7);
  EXPECT_EQ(ps.weaponRecords[3].itemFlag, 0);
}

// Materials by name, made on first use; unknown names are the renderer's default (none here).
struct TestMaterials {
  static std::map<std::string, Material*>& All() {
    static std::map<std::string, Material*> all;
    return all;
  }
  // Main thread only: a lookup from another thread is the fault the threaded case looks for.
  static int& Lookups() {
    static int n = 0;
    return n;
  }
  static Material* Make(const std::string& name) {
    static std::deque<std::string> names;
    static std::deque<Material> materials;
    names.push_back(name);
    Material& m = materials.emplace_back();
    std::memset(&m, 0, sizeof(m));
    m.info.name = names.back().c_str();
    All()[name] = &m;
    return &m;
  }
  static Material* Register(const char* name) {
    Lookups()++;
    auto it = All().find(name);
    return it == All().end() ? nullptr : it->second;
  }
};

class CamoTableTest : public WeaponNameTest {
 protected:
  void SetUp() override {
    WeaponNameTest::SetUp();
    TestMaterials::All().clear();
    TestMaterials::Lookups() = 0;
    G_SetCamoMaterialRegistrar(TestMaterials::Register);
    whole = TestMaterials::Make("mtl_camo_whole");
    snowBody = TestMaterials::Make("m/rifle_snow");
    snowEmpty = TestMaterials::Make("m/_snow");
  }
  void TearDown() override {
    G_SetCamoMaterialRegistrar(nullptr);
    WeaponNameTest::TearDown();
  }
  // Column 0 the number, 8 a whole material, 10 a suffix; the others carry names.
  static std::string Row(int n, const char* material, const char* suffix) {
    return std::to_string(n) + ",c1,c2,c3,c4,c5,c6,c7," + material + ",c9," + suffix + "\n";
  }
  Material* whole = nullptr;
  Material* snowBody = nullptr;
  Material* snowEmpty = nullptr;
};

TEST_F(CamoTableTest, WholeMaterialAndSuffixRows) {
  TestRegisterStringTable(G_CAMO_TABLE_FILE,
                          Row(0, "mtl_ignored", "") + Row(1, "mtl_camo_whole", "") + Row(2, "", "_snow"));
  G_LoadCamoTable(true);
  EXPECT_EQ(G_GetCamoMaterial(1), whole);
  EXPECT_EQ(G_GetCamoMaterial(2), nullptr);

  Material* rifleBody = TestMaterials::Make("mc/rifle_body");
  Material* exact = TestMaterials::Make("mc/abcde");
  Material* tiny = TestMaterials::Make("mc/abc");
  Material* in[4] = {rifleBody, nullptr, exact, tiny};
  Material* out[4] = {};
  uint8_t perSurface = 9;
  G_GetCamoMaterials(G_GetWeaponForName("q7_ar_mp_camo01"), 0, 0, 0, in, out, 4, &perSurface);
  for (Material* m : out) EXPECT_EQ(m, whole);
  EXPECT_EQ(perSurface, 0);

  const WeaponValue snowy = G_GetWeaponForName("q7_ar_mp_camo02");
  G_GetCamoMaterials(snowy, 1, 0, 7, in, out, 4, &perSurface);
  EXPECT_EQ(out[0], snowBody);
  EXPECT_EQ(out[1], nullptr);
  EXPECT_EQ(out[2], snowEmpty);
  EXPECT_EQ(out[3], nullptr);  // under 5 characters: nothing to cut, no camouflage
  EXPECT_EQ(perSurface, 1);

  // The same weapon, variant and key come from the cache without new lookups.
  const int lookups = TestMaterials::Lookups();
  Material* again[4] = {};
  G_GetCamoMaterials(snowy, 1, 0, 7, in, again, 4, &perSurface);
  EXPECT_EQ(TestMaterials::Lookups(), lookups);
  EXPECT_EQ(again[0], snowBody);
  EXPECT_EQ(again[2], snowEmpty);
}

TEST_F(CamoTableTest, ACamouflageNameLongerThan63CharactersIsRefused) {
  TestRegisterStringTable(G_CAMO_TABLE_FILE, Row(2, "", "_snow"));
  G_LoadCamoTable(true);
  struct Case {
    int stem;  // characters kept of the source name
    bool found;
  };
  // "m/" + stem + "_snow": 63 characters at a stem of 56.
  for (const Case c : {Case{56, true}, Case{57, false}, Case{60, false}}) {
    const std::string stem(static_cast<size_t>(c.stem), 'a');
    Material* source = TestMaterials::Make(("mc/" + stem + "_camo").c_str());
    const std::string full = "m/" + stem + "_snow";
    Material* named = TestMaterials::Make(full.c_str());
    // What a name cut to 63 characters would find.
    if (full.size() > 63) TestMaterials::Make(full.substr(0, 63).c_str());
    Material* in[1] = {source};
    Material* out[1] = {};
    G_GetCamoMaterials(G_GetWeaponForName("q7_ar_mp_camo02"), 1, 0, c.stem, in, out, 1, nullptr);
    EXPECT_EQ(out[0], c.found ? named : nullptr) << c.stem;
  }
}

TEST_F(CamoTableTest, RowsBeyondTheTablesAreSkipped) {
  std::string csv = Row(127, "mtl_camo_whole", "") + Row(128, "mtl_camo_whole", "") + Row(900, "", "_far");
  for (int n = 1; n <= 20; n++) csv += Row(n, "", ("_s" + std::to_string(n)).c_str());
  TestRegisterStringTable(G_CAMO_TABLE_FILE, csv);
  G_LoadCamoTable(true);
  EXPECT_EQ(G_GetCamoMaterial(127), whole);
  EXPECT_EQ(G_GetCamoMaterial(128), nullptr);
  Material* body = TestMaterials::Make("mc/rifle_body");
  TestMaterials::Make("m/rifle_s19");
  TestMaterials::Make("m/rifle_s20");
  Material* in[1] = {body};
  Material* out[1] = {};
  G_GetCamoMaterials(G_GetWeaponForName("q7_ar_mp_camo19"), 18, 0, 0, in, out, 1, nullptr);
  EXPECT_EQ(out[0], TestMaterials::All()["m/rifle_s19"]);
  // The 20th suffix has no slot: that camouflage leaves the materials as they are.
  out[0] = body;
  G_GetCamoMaterials(G_GetWeaponForName("q7_ar_mp_camo20"), 19, 0, 0, in, out, 1, nullptr);
  EXPECT_EQ(out[0], body);
}

// A reload forced from another thread is carried out by the main thread, which owns the cache.
TEST_F(CamoTableTest, AReloadFromTheServerThreadLeavesTheCacheToTheMainThread) {
  TestRegisterStringTable(G_CAMO_TABLE_FILE, Row(2, "", "_snow"));
  G_LoadCamoTable(true);
  Material* body = TestMaterials::Make("mc/rifle_body");
  Material* in[1] = {body};
  const WeaponValue snowy = G_GetWeaponForName("q7_ar_mp_camo02");
  std::atomic<bool> stop{false};
  std::thread server([&] {
    for (int i = 0; i < 2000 && !stop; i++) G_LoadCamoTable(true);
  });
  int wrong = 0;
  for (int i = 0; i < 2000; i++) {
    Material* out[1] = {};
    G_GetCamoMaterials(snowy, 1, 0, i & 3, in, out, 1, nullptr);
    if (out[0] != snowBody) wrong++;
  }
  stop = true;
  server.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
