// One effect defined by two zones built with zonetool: while it plays, the second zone's load
// stops it and starts it again under the new definition, and the second zone's unload brings
// the first definition back the same way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_assettypes.h"
#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "database/db_zonelist.h"
#include "fx/fx_create.h"
#include "fx/fx_looping_effect_json.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"

namespace {

using zonefiles::FolderFileSys;
using zonefiles::ZoneFolder;

// Both zones define this same name, which is what lets the patch replace the base definition.
constexpr const char* kEffect = "vfx/test/glow";

class FxZoneFilesTest : public DatabaseTest {
 protected:
  ZoneFolder folder;
  // Must be declared after folder, because members are initialised in order and this one reads
  // folder.dir.
  FolderFileSys folderFs{folder.dir};

  void SetUp() override {
    DatabaseTest::SetUp();
    DB_ActiveFileSys = &folderFs;
    // The number is how many looping elements the definition gets, so elemCounts[0] tells which
    // zone's contents are in effect.
    BuildZone("fx_base", q7test::LoopingEffectJson(1));
    BuildZone("fx_patch", q7test::LoopingEffectJson(2));
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
    sys->cullView.valid = 1;
    sys->time = 1000;
  }
  void TearDown() override {
    // Effects go first, while the definitions they point to are still loaded; pending loads then
    // finish before the zones are unloaded.
    FX_ShutdownSystem(0);
    DB_WaitForZoneLoads();
    DB_UnloadAllZones();
    DatabaseTest::TearDown();
  }
  // Writes the effect's source and a zone list that names it, then builds the zone. The source
  // path differs per zone while the asset name stays the same.
  void BuildZone(const std::string& zone, const std::string& effect) {
    folder.Write("src/" + zone + ".json", effect);
    folder.Write(zone + ".txt", std::string("fx ") + kEffect + " src/" + zone + ".json\n");
    folder.Build(zone);
    // Each zone comes with the language's zone beside it.
    folder.WriteManifest("eng_" + zone, {});
    folder.Build("eng_" + zone);
  }
  static void Load(const char* zone, uint32_t flags) {
    // The last field holds the flags of zones to unload, so 0 leaves the loaded ones in place.
    const ZoneLoadRequest request = {zone, flags, 0};
    DB_LoadZones(&request, 1, DB_LOAD_SYNC);
  }
  // Counts list 0, which holds the looping elements.
  int LiveElems(const FxEffect* effect) const {
    int n = 0;
    for (uint32_t h = effect->firstElem[0]; h != FX_HANDLE_NONE; h = sys->elemNext[h / FX_ELEM_HANDLE_SCALE]) ++n;
    return n;
  }
  EffectSystem* sys = nullptr;
};

TEST_F(FxZoneFilesTest, APlayingEffectRestartsUnderEachZonesDefinition) {
  // Loaded as permanent, so that unloading the map zones later leaves the base definition to fall
  // back on.
  Load("fx_base", DB_ZONE_FLAG_PERMANENT);
  const auto* def = static_cast<const EffectDef*>(DB_FindXAssetHeader(ASSET_TYPE_FX, kEffect, 0));
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->elemCounts[0], 1u);
  const float origin[3] = {0, 0, 0};
  const Mat33 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  FX_PlayEffect(0, def, 900, origin, axis);
  // Playing just queues a request; the effect exists once the requests are processed.
  FX_ProcessPendingRequests(sys, 0, nullptr, 0);
  ASSERT_EQ(sys->endActive, 1);
  // This pointer is used through both steps, so the test also shows that the effect keeps its
  // record across the restarts.
  FxEffect* effect = FX_EffectFromHandle(sys, sys->ring[0]);
  ASSERT_EQ(LiveElems(effect), 1);

  struct Step {
    const char* what;
    const char* load;  // null: unload the patch
    uint32_t elems;
  };
  // The order matters: the second step unloads what the first one loaded.
  const Step steps[] = {{"the patch loaded", "fx_patch", 2}, {"the patch unloaded", nullptr, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.load) {
      Load(s.load, DB_ZONE_FLAG_MAP);
    } else {
      // With no name nothing is loaded; the request unloads the zones flagged as map, here the
      // patch.
      const ZoneLoadRequest unload = {nullptr, 0, DB_ZONE_FLAG_MAP};
      DB_LoadZones(&unload, 1, DB_LOAD_SYNC);
    }
    DB_WaitForZoneLoads();
    // The address stays the same while the contents behind it change, so def can be read again
    // after each step without a new lookup.
    EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_FX, kEffect, 0), def) << "the asset keeps its record";
    EXPECT_EQ(def->elemCounts[0], s.elems) << "and takes the zone's contents";
    EXPECT_EQ(sys->endActive, 1) << "the same effect plays on";
    EXPECT_EQ(effect->def, def);
    EXPECT_EQ(sys->effectListCount, 0) << "nothing is left to restart";
    EXPECT_EQ(effect->lastUpdateTime, 900) << "it emits again from its begin time";
    EXPECT_EQ(LiveElems(effect), static_cast<int>(s.elems)) << "with the definition's elements";
  }
}

}  // namespace
