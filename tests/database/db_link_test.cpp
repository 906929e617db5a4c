/*
 * Drives the asset registry through zone loads and checks which copy of an asset wins when a name
 * is registered twice. BeginZone makes a zone current, and TestRegister adds an asset and returns
 * the header the registry settled on. The number given to TestRegister fills the asset, so reading
 * it back tells whose contents a header holds. Load mode, zone kind, asset type and whether an
 * entry is in use decide between keeping, replacing and deferring. The last test stands apart and
 * checks how a model's levels are refreshed from their surfaces assets.
 */
#include <gtest/gtest.h>

#include <string>

#include "anim/xmodel_types.h"
#include "database/db_link.h"
#include "database/db_mark.h"
#include "database/db_test_support.h"
#include "support/expect_error.h"

namespace {

class DbLink : public DatabaseTest {};

// Kinds are single bits. The tests give two zones the same kind or different ones to choose how a
// second copy is treated.
constexpr uint32_t kMapKind = 0x4;
constexpr uint32_t kLoadScreenKind = 0x8;

TEST_F(DbLink, AsyncSameKindKeepsTheFirstCopy) {
  g_dbLoad.zoneLoadMode = 0;
  BeginZone(1, "common_mp", kMapKind);
  XAssetHeader first = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 1);
  // Counted after the first registration, so an equal count at the end means the second copy kept
  // no element.
  int freeBefore = DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE);
  BeginZone(2, "mp_x", kMapKind);
  XAssetHeader second = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 2);
  // The second zone's pointer is the first copy; its own header went back to the pool.
  EXPECT_EQ(second, first);
  EXPECT_EQ(TestAssetFill(first, ASSET_TYPE_STRINGTABLE), 1);
  EXPECT_EQ(DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE), freeBefore);
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/t.csv")->nextOverride, 0u);
}

// The header address stays while its contents go from 1 to 2, so pointers handed out earlier see
// the new asset without being updated.
TEST_F(DbLink, SyncReplacesInPlace) {
  BeginZone(1, "common_mp", kMapKind);
  XAssetHeader first = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 1);
  g_dbLoad.zoneLoadMode = 1;
  BeginZone(2, "mp_x", kMapKind);
  XAssetHeader second = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 2);
  EXPECT_EQ(second, first);
  EXPECT_EQ(TestAssetFill(first, ASSET_TYPE_STRINGTABLE), 2);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/t.csv");
  EXPECT_EQ(entry->zoneIndex, 2);
  // Same kind: the old contents are not kept.
  EXPECT_EQ(entry->nextOverride, 0u);
}

TEST_F(DbLink, SyncOverrideAcrossKindsKeepsTheOldContentsChained) {
  BeginZone(1, "common_mp", kMapKind);
  XAssetHeader first = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 1);
  g_dbLoad.zoneLoadMode = 1;
  BeginZone(2, "mp_x_load", kLoadScreenKind);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 2);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/t.csv");
  // The new contents go into the header already handed out, and the old ones move to a second
  // entry. Swapping the entries instead would leave earlier pointers on the overridden copy.
  EXPECT_EQ(entry->asset.header, first);
  EXPECT_EQ(TestAssetFill(first, ASSET_TYPE_STRINGTABLE), 2);
  EXPECT_EQ(entry->zoneIndex, 2);
  // nextOverride is an entry number that has to be resolved, and 0 ends the chain.
  XAssetEntry* old = DB_GetXAssetEntry(entry->nextOverride);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->zoneIndex, 1);
  EXPECT_EQ(TestAssetFill(old->asset.header, ASSET_TYPE_STRINGTABLE), 1);
}

// Both zones are of one kind, so "config.cfg" keeps its first copy although the load is
// synchronous. The name with a slash is replaced as usual.
TEST_F(DbLink, RawFileNamesWithoutSlashFollowTheKindRuleEvenInSync) {
  g_dbLoad.zoneLoadMode = 1;
  BeginZone(1, "common_mp", kMapKind);
  XAssetHeader plain = TestRegister(ASSET_TYPE_RAWFILE, "config.cfg", 1);
  XAssetHeader pathed = TestRegister(ASSET_TYPE_RAWFILE, "maps/mp/x.gsc", 1);
  BeginZone(2, "mp_x", kMapKind);
  TestRegister(ASSET_TYPE_RAWFILE, "config.cfg", 2);
  TestRegister(ASSET_TYPE_RAWFILE, "maps/mp/x.gsc", 2);
  EXPECT_EQ(TestAssetFill(plain, ASSET_TYPE_RAWFILE), 1);
  EXPECT_EQ(TestAssetFill(pathed, ASSET_TYPE_RAWFILE), 2);
}

TEST_F(DbLink, CommaNameBindsToTheAssetOrToAPlaceholderFilledLater) {
  BeginZone(1, "common_mp", kMapKind);
  XAssetHeader real = TestRegister(ASSET_TYPE_MATERIAL, "mtl_wall", 1);
  // Has to be registered before the unknown name below, because a placeholder takes its contents
  // from the type's default asset.
  TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
  // A leading comma makes the name a reference: it resolves to the asset registered as "mtl_wall"
  // and adds no copy.
  EXPECT_EQ(TestRegister(ASSET_TYPE_MATERIAL, ",mtl_wall"), real);

  XAssetHeader placeholder = TestRegister(ASSET_TYPE_MATERIAL, ",mtl_floor");
  ASSERT_NE(placeholder, nullptr);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, "mtl_floor");
  // Zone 0 means that no loaded zone owns the entry; it only stands in for the missing asset.
  EXPECT_EQ(entry->zoneIndex, 0);
  EXPECT_EQ(entry->flags & XASSET_FLAG_IN_USE, 0);
  EXPECT_EQ(TestAssetFill(placeholder, ASSET_TYPE_MATERIAL), 9);
  // The contents are those of "$default", but the name is the one asked for, without the comma, so
  // a later registration finds this entry.
  EXPECT_STREQ(TestAssetName(placeholder, ASSET_TYPE_MATERIAL), "mtl_floor");

  // Async, but a placeholder nobody asked for is filled at once, in the same header.
  BeginZone(2, "mp_x", kMapKind);
  // Returning the same header matters: whoever took the placeholder's pointer gets the real
  // material without asking again.
  EXPECT_EQ(TestRegister(ASSET_TYPE_MATERIAL, "mtl_floor", 3), placeholder);
  EXPECT_EQ(TestAssetFill(placeholder, ASSET_TYPE_MATERIAL), 3);
  EXPECT_EQ(entry->zoneIndex, 2);
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 0);
}

TEST_F(DbLink, InUseDefaultsAreDeferredInAsyncExceptSounds) {
  BeginZone(1, "code_pre_gfx_mp", 0x1);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 9);
  TestRegister(ASSET_TYPE_SOUND, "null", 9);
  // With no current zone the look-ups act as requests from outside a load. Each missing name gets
  // an entry with the default's contents (9), marked as in use.
  g_dbLoad.currentZone = 0;
  XAssetHeader table = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 1);
  XAssetHeader sound = DB_FindXAssetHeader(ASSET_TYPE_SOUND, "weap_fire", 1);

  g_dbLoad.zoneLoadMode = 0;
  BeginZone(2, "mp_x", kMapKind);
  EXPECT_EQ(TestRegister(ASSET_TYPE_SOUND, "weap_fire", 5), sound);
  EXPECT_EQ(TestAssetFill(sound, ASSET_TYPE_SOUND), 5);
  XAssetHeader pendingCopy = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 5);
  // The zone gets the final address at once, though the contents there stay 9 until the deferred
  // pass.
  EXPECT_EQ(pendingCopy, table);
  EXPECT_EQ(TestAssetFill(table, ASSET_TYPE_STRINGTABLE), 9);
  ASSERT_EQ(DB_GetDeferredOverrideCount(), 1);

  // The pass rewrites contents that readers may be using, so it runs with the writer side of the
  // registry lock held.
  DB_LockRegistryWrite();
  DB_ApplyDeferredOverrides(false);
  DB_UnlockRegistryWrite();
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 0);
  EXPECT_EQ(TestAssetFill(table, ASSET_TYPE_STRINGTABLE), 5);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/t.csv");
  EXPECT_EQ(entry->zoneIndex, 2);
  // Re-marked after the override: still in use, no longer being re-marked.
  EXPECT_EQ(entry->flags & (XASSET_FLAG_IN_USE | XASSET_FLAG_REMARKING), XASSET_FLAG_IN_USE);
}

// A map zone's entities stay behind as in-use defaults once their zone is gone (the collision
// map's look-up marked them); the two of them fill the type's pool of 2. A synchronous load of
// one of the names fills its default in place rather than needing a third element first.
TEST_F(DbLink, ADefaultLeftBehindTakesTheNextCopyWithoutAPoolElementOfItsOwn) {
  const uint16_t zone = BeginZone(1, "mp_a", kMapKind);
  XAssetHeader a = TestRegister(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_a.d3dbsp", 1);
  XAssetHeader b = TestRegister(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_b.d3dbsp", 2);
  g_dbLoad.currentZone = 0;
  // These look-ups mark both entries as in use. Without them the clean-up below would free the
  // entries and the pool would not be full.
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_a.d3dbsp", 0), a);
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_b.d3dbsp", 0), b);
  DB_LockRegistryWrite();
  // Unloading comes first: it turns the zone's in-use assets into defaults, and
  // DB_FreeUnusedDefaults then frees only the defaults nobody asked for. Both stay here, so 0 of 2
  // elements are free.
  DB_UnloadZoneAssets(&zone, 1, true);
  DB_FreeUnusedDefaults();
  DB_UnlockRegistryWrite();
  ASSERT_EQ(DB_CountFreePoolElements(ASSET_TYPE_MAP_ENTS), 0);
  ASSERT_EQ(DB_FindXAssetEntry(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_a.d3dbsp")->zoneIndex, 0);

  g_dbLoad.zoneLoadMode = 1;
  BeginZone(2, "mp_a_again", kMapKind);
  // With no free element, taking one before looking for a default to fill would end in the
  // pool-limit error.
  EXPECT_EQ(TestRegister(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_a.d3dbsp", 3), a);
  EXPECT_EQ(TestAssetFill(a, ASSET_TYPE_MAP_ENTS), 3);
  const XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_a.d3dbsp");
  EXPECT_EQ(entry->zoneIndex, 2);
  EXPECT_EQ(entry->flags & (XASSET_FLAG_IN_USE | XASSET_FLAG_REMARKING), XASSET_FLAG_IN_USE) << "still in use";
  EXPECT_EQ(DB_CountFreePoolElements(ASSET_TYPE_MAP_ENTS), 0);
  EXPECT_EQ(TestAssetFill(b, ASSET_TYPE_MAP_ENTS), 0) << "the other default is left as it was";
}

// A zone that goes before its deferred overrides apply (refused mid-load, or unloaded) takes its
// copies with it: the in-use entry keeps its own contents and nothing later applies the copy.
TEST_F(DbLink, AZoneThatGoesTakesItsDeferredOverridesWithIt) {
  BeginZone(1, "code_pre_gfx_mp", 0x1);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 9);
  g_dbLoad.currentZone = 0;
  XAssetHeader table = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 1);
  BeginZone(2, "common_mp", kMapKind);
  // Gives the zone a second way onto the deferred list: the table is an in-use default of zone 0,
  // while "light_a" is a real asset of zone 2. Discarding has to drop both kinds.
  TestRegister(ASSET_TYPE_LIGHTDEF, "light_a", 1);
  const int freeBefore = DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE);

  g_dbLoad.zoneLoadMode = 0;
  const uint16_t zone = BeginZone(3, "mp_x", kMapKind);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 5);
  TestRegister(ASSET_TYPE_LIGHTDEF, "light_a", 2);
  ASSERT_EQ(DB_GetDeferredOverrideCount(), 2);
  // The waiting copy holds a pool element of its own, which only applying or discarding it gives
  // back.
  ASSERT_EQ(DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE), freeBefore - 1);

  DB_DiscardZoneAssets(zone);
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 0);
  EXPECT_EQ(DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE), freeBefore) << "the copy's element is free again";
  DB_LockRegistryWrite();
  // Run on an empty list on purpose: a pair left behind would now write 5 over the table's 9.
  DB_ApplyDeferredOverrides(false);
  DB_UnlockRegistryWrite();
  EXPECT_EQ(TestAssetFill(table, ASSET_TYPE_STRINGTABLE), 9);
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/t.csv")->zoneIndex, 0);
  const XAssetEntry* light = DB_FindXAssetEntry(ASSET_TYPE_LIGHTDEF, "light_a");
  // The light keeps its owner and its contents (1), so discarding touches only the refused zone's
  // copy, not the entry it was meant for.
  EXPECT_EQ(light->zoneIndex, 2);
  EXPECT_EQ(TestAssetFill(light->asset.header, ASSET_TYPE_LIGHTDEF), 1);
}

// A single-instance type has one header: the deferred copy was read into the in-use default's
// own contents, so when its zone is refused the entry is a default again, not the zone's copy.
TEST_F(DbLink, ARefusedSingleInstanceCopyLeavesTheDefaultEmpty) {
  const char* kMap = "maps/mp/mp_a.d3dbsp";
  const uint16_t first = BeginZone(1, "mp_a", kMapKind);
  XAssetHeader map = TestRegister(ASSET_TYPE_COL_MAP_MP, kMap, 3);
  g_dbLoad.currentZone = 0;
  // The look-up marks the map as in use, so discarding its zone leaves a default entry under that
  // name instead of removing it.
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_COL_MAP_MP, kMap, 0), map);
  DB_DiscardZoneAssets(first);
  ASSERT_EQ(DB_FindXAssetEntry(ASSET_TYPE_COL_MAP_MP, kMap)->zoneIndex, 0);

  g_dbLoad.zoneLoadMode = 0;
  const uint16_t again = BeginZone(2, "mp_a_again", kMapKind);
  TestRegister(ASSET_TYPE_COL_MAP_MP, kMap, 7);
  ASSERT_EQ(DB_GetDeferredOverrideCount(), 1);
  DB_DiscardZoneAssets(again);
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 0);
  const XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_COL_MAP_MP, kMap);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->zoneIndex, 0);
  // Neither 3 nor 7 may remain: data of a discarded zone must not be reachable through the shared
  // header. The name does survive, so the entry can still be found and filled later.
  EXPECT_EQ(TestAssetFill(entry->asset.header, ASSET_TYPE_COL_MAP_MP), 0);
  EXPECT_STREQ(TestAssetName(entry->asset.header, ASSET_TYPE_COL_MAP_MP), kMap);
}

TEST_F(DbLink, DeferredEntriesAreReportedOnlyDuringThePass) {
  BeginZone(1, "common_mp", kMapKind);
  TestRegister(ASSET_TYPE_LIGHTDEF, "light_a", 1);
  BeginZone(2, "mp_x", kMapKind);
  TestRegister(ASSET_TYPE_LIGHTDEF, "light_a", 2);
  // A later lightdef takes the override path even in async: deferred.
  ASSERT_EQ(DB_GetDeferredOverrideCount(), 1);
  // A null list with room for 0 asks only for the count. The waiting copy is not included, so the
  // answer is 1 and not 2.
  EXPECT_EQ(DB_CollectXAssetsOfType(ASSET_TYPE_LIGHTDEF, nullptr, 0), 1);
  // The flag alone is not enough: this test does not run on the database thread, so the count
  // below stays 1 during the pass.
  g_dbLoad.deferredPass = 1;
  // Only the database thread sees them.
  EXPECT_EQ(DB_CollectXAssetsOfType(ASSET_TYPE_LIGHTDEF, nullptr, 0), 1);
  g_dbLoad.deferredPass = 0;
}

TEST_F(DbLink, SingleInstanceTypesRefuseASecondZone) {
  BeginZone(1, "mp_a", kMapKind);
  TestRegister(ASSET_TYPE_COL_MAP_MP, "maps/mp/mp_a.d3dbsp");
  // A different kind would let other types override and chain the old contents, but with a single
  // header there is nowhere to keep them, so the load ends with an error naming both zones.
  BeginZone(2, "mp_b", kLoadScreenKind);
  Q7_EXPECT_COM_ERROR(TestRegister(ASSET_TYPE_COL_MAP_MP, "maps/mp/mp_a.d3dbsp"), ERR_FATAL,
                      "Attempting to override asset 'maps/mp/mp_a.d3dbsp' from zone 'mp_a' with zone 'mp_b'");
  // There is no expectation here; the check is that the lock can be taken again after the error.
  DB_LockRegistryRead();  // the error path let go of the writer side
  DB_UnlockRegistryRead();
}

TEST_F(DbLink, PoolsRunOutAtTheirCapacity) {
  BeginZone(1, "common_mp", kMapKind);
  TestRegister(ASSET_TYPE_SNDDRIVERGLOBALS, "globals_a");
  // The literal is split after "\x1f" because a hex escape takes in every hex digit that follows,
  // and the 'E' of "Exceeded" is one.
  Q7_EXPECT_COM_ERROR(TestRegister(ASSET_TYPE_SNDDRIVERGLOBALS, "globals_b"), ERR_FATAL,
                      "\x1f" "Exceeded limit of 1 'snddriverglobals' assets.\n");
  TestRegister(ASSET_TYPE_EQUIPSNDTABLE, "default");
  Q7_EXPECT_COM_ERROR(TestRegister(ASSET_TYPE_EQUIPSNDTABLE, "other"), ERR_FATAL,
                      "\x1f" "Exceeded limit of 1 'equipsndtable' assets.\n");
  // The asset stores the name's pointer, so a name built at run time goes through KeepName; the
  // temporary string is gone after the statement. Four registrations fill the pool and the fifth
  // fails.
  for (int i = 0; i < 4; ++i) TestRegister(ASSET_TYPE_IMPACTFX, KeepName("impact_" + std::to_string(i)));
  Q7_EXPECT_COM_ERROR(TestRegister(ASSET_TYPE_IMPACTFX, "impact_4"), ERR_FATAL,
                      "\x1f" "Exceeded limit of 4 'impactfx' assets.\n");
}

TEST_F(DbLink, FirstZoneMaterialTakesIndexAfterTheReserved) {
  BeginZone(1, "code_pre_gfx_mp", 0x1);
  XAssetHeader first = TestRegister(ASSET_TYPE_MATERIAL, "$default");
  // The reserved materials take the indices before this one, so the first material a zone brings
  // does not start at 0.
  EXPECT_EQ(DB_GetMaterialIndex(first), DB_RESERVED_MATERIAL_COUNT);
  EXPECT_EQ(DB_GetMaterialAtIndex(DB_RESERVED_MATERIAL_COUNT), first);
  EXPECT_EQ(DB_FindMaterialIndex("$DEFAULT"), DB_RESERVED_MATERIAL_COUNT);
  // 0 is the answer for an unknown name, so a caller must not take it for a loaded material.
  EXPECT_EQ(DB_FindMaterialIndex("never_loaded"), 0u);
  // The reserved materials use up pool elements as well, and the one registered here takes one
  // more.
  EXPECT_EQ(DB_CountFreePoolElements(ASSET_TYPE_MATERIAL),
            g_assetPoolCapacity[ASSET_TYPE_MATERIAL] - static_cast<int>(DB_RESERVED_MATERIAL_COUNT) - 1);
  // Starts at 99 so that the 0 checked below is seen to be written by the failed look-up.
  uint16_t index = 99;
  EXPECT_FALSE(DB_GetSoundIndexByName("missing", &index));
  EXPECT_EQ(index, 0);
  TestRegister(ASSET_TYPE_SOUND, "a");
  XAssetHeader second = TestRegister(ASSET_TYPE_SOUND, "b");
  EXPECT_TRUE(DB_GetSoundIndexByName("B", &index));
  // Sounds are numbered from 0 in order of registration, so "a" has index 0. That is also what a
  // failed look-up writes, so only the return value tells a miss.
  EXPECT_EQ(index, 1);
  EXPECT_NE(second, nullptr);
}

TEST_F(DbLink, DeferredListHoldsAtMost4096Pairs) {
  BeginZone(1, "code_pre_gfx_mp", 0x1);
  TestRegister(ASSET_TYPE_MATERIAL, "$default");
  g_dbLoad.currentZone = 0;
  // Runs one past the limit, making 4097 in-use defaults. The first 4096 copies fill the list and
  // the last finds no room.
  for (int i = 0; i <= DB_MAX_COPY_INFO; ++i) {
    DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, KeepName("mtl_" + std::to_string(i)), 1);
  }
  BeginZone(2, "mp_x", kMapKind);
  // Each waiting copy takes a material of its own beside its default, over 8192 in all. The type's
  // pool of 10624 is large enough for the list limit to be reached first.
  for (int i = 0; i < DB_MAX_COPY_INFO; ++i) TestRegister(ASSET_TYPE_MATERIAL, KeepName("mtl_" + std::to_string(i)));
  EXPECT_EQ(DB_GetDeferredOverrideCount(), DB_MAX_COPY_INFO);
  Q7_EXPECT_COM_ERROR(TestRegister(ASSET_TYPE_MATERIAL, KeepName("mtl_" + std::to_string(DB_MAX_COPY_INFO))),
                      ERR_FATAL, "g_copyInfo exceeded");
}

TEST_F(DbLink, BadRegistrationsEndTheLoadCleanly) {
  BeginZone(1, "common_mp", kMapKind);
  XAssetHeader none = nullptr;
  Q7_EXPECT_COM_ERROR(DB_AddXAsset(ASSET_TYPE_RAWFILE, &none), ERR_FATAL, "no header");
  // A valid asset, so that in the two checks after it only the type is wrong.
  TestAsset asset(ASSET_TYPE_RAWFILE, "x");
  XAssetHeader slot = asset.header();
  Q7_EXPECT_COM_ERROR(DB_AddXAsset(ASSET_TYPE_COUNT, &slot), ERR_FATAL, "bad asset type");
  // This number is inside the type range but has no records, so it is refused just like one past
  // the end.
  Q7_EXPECT_COM_ERROR(DB_AddXAsset(ASSET_TYPE_AITYPE, &slot), ERR_FATAL, "bad asset type");
  TestAsset unnamed(ASSET_TYPE_RAWFILE, nullptr);
  slot = unnamed.header();
  Q7_EXPECT_COM_ERROR(DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot), ERR_FATAL, "unnamed");
}

TEST_F(DbLink, EveryRegistrationFunctionRegistersItsType) {
  BeginZone(1, "common_mp", kMapKind);
  TestAsset sound(ASSET_TYPE_SOUND, "snd");
  // Registration takes the address of the pointer because it may redirect it to a header the
  // registry already holds.
  XAssetHeader slot = sound.header();
  DB_AddXAsset_sound(&slot);
  // The function takes no type argument, so looking the name up under the expected type shows
  // which type it registered.
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_SOUND, "snd"));
  TestAsset clut(ASSET_TYPE_CLUT, "clut_a");
  slot = clut.header();
  DB_AddXAsset_clut(&slot);
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_CLUT, "clut_a"));
}

}  // namespace

// A model's levels read their surfaces through the surfaces assets they name; the refresh takes
// each asset's present surfaces, as after a map's zone came back in place of their defaults.
TEST(DbModelLodRefresh, LevelsTakeTheirSurfacesAssetsCurrentSurfacesNumberedInOrder) {
  XModelSurface first[2] = {}, second[3] = {};
  XModelSurfs near{}, far{};
  near.surfaces = first;
  near.surfaceCount = 2;
  // A mark that shows below whether the asset's data is copied into the level along with the
  // surfaces.
  near.lodData[0] = 0x5A;
  far.surfaces = second;
  far.surfaceCount = 3;
  XModel model{};
  model.numLods = 3;
  model.flags = XMODEL_FLAG_DEFAULT_SURFACES | XMODEL_FLAG_REBUILD;
  model.lods[0].surfs = &near;
  model.lods[1].surfs = &far;
  model.lods[2].surfs = nullptr;
  // Both this count and the surface pointer have to be cleared; leaving either would keep the
  // level tied to surfaces it no longer has.
  model.lods[2].numsurfs = 4;  // stale
  model.lods[2].surfaces = first;
  DB_RefreshXModelLodSurfs(&model);
  EXPECT_EQ(model.lods[0].surfaces, first);
  EXPECT_EQ(model.lods[0].numsurfs, 2);
  EXPECT_EQ(model.lods[0].surfIndex, 0);
  EXPECT_EQ(model.lods[0].surfsData[0], 0x5A);
  EXPECT_EQ(model.lods[1].surfaces, second);
  EXPECT_EQ(model.lods[1].numsurfs, 3);
  // surfIndex is the running total of the levels before: 0, then 2, then 2 + 3 = 5.
  EXPECT_EQ(model.lods[1].surfIndex, 2);
  EXPECT_EQ(model.lods[2].surfaces, nullptr) << "a level without its asset draws nothing";
  EXPECT_EQ(model.lods[2].numsurfs, 0);
  EXPECT_EQ(model.lods[2].surfIndex, 5);
  // Only the default-surfaces flag is worked out again; other flags have to come through the
  // refresh unchanged.
  EXPECT_EQ(model.flags, XMODEL_FLAG_REBUILD) << "no level is on the default surfaces";

  // The surfaces asset took new contents in place (its header keeps its address).
  XModelSurface replaced[1] = {};
  near.surfaces = replaced;
  near.surfaceCount = 1;
  DB_RefreshXModelLodSurfs(&model);
  EXPECT_EQ(model.lods[0].surfaces, replaced);
  // The second level did not change itself, but its start moves from 2 to 1 because the first
  // level lost a surface. A change to one level therefore means renumbering those after it.
  EXPECT_EQ(model.lods[1].surfIndex, 1);
  // A null model is accepted and does nothing.
  DB_RefreshXModelLodSurfs(nullptr);
}
