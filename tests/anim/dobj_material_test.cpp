/*
 * Checks the texture name hash and the per-instance material override records. The fixture builds
 * materials and a model that draws them, then the tests apply overrides to a client instance and
 * walk its linked list of records. Records come from one pool shared by all instances, so several
 * tests compare the free count before and after. A record is identified by its base material and
 * its key, and holds its own texture list that overrides can change.
 */
#include "anim/dobj_material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "anim_test_support.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "render/frontend/r_hash.h"
#include "support/expect_error.h"

namespace {

TEST(RHashStringNoCase, FoldsCaseAndExtendsHighBytes) {
  EXPECT_EQ(R_HashStringNoCase(""), 0u);
  // The value fits h = (33 * h) ^ (c | 0x20), starting at 0: 'a' gives 0x61, 'b' gives 0xCE3 and
  // 'c' gives 0x1A920.
  EXPECT_EQ(R_HashStringNoCase("abc"), 0x0001A920u);
  EXPECT_EQ(R_HashStringNoCase("ABC"), 0x0001A920u);
  // 0x80 becomes 0xFFFFFF80 before the OR: 0xFFFFFFA0.
  EXPECT_EQ(R_HashStringNoCase("\x80"), 0xFFFFFFA0u);
  // Folding sets bit 0x20 on any character, not just letters: '@' is 0x40 and becomes 0x60, the
  // code of '`'.
  EXPECT_EQ(R_HashStringNoCase("@"), R_HashStringNoCase("`"));
}

struct TestTexture {
  const char* name;
  GfxImage* image;
};

class DObjMaterialTest : public AnimTest {
 protected:
  // A material registered in the asset pool, with textures of those names.
  Material* NewMaterial(const char* name, const std::vector<TestTexture>& textures) {
    // The materials keep raw pointers into these containers. A deque does not move its elements
    // when it grows at the end, so tables made earlier stay valid.
    auto& table = tables_.emplace_back(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
      const uint32_t hash = R_HashStringNoCase(textures[i].name);
      table[i].nameHash = hash;
      table[i].image = textures[i].image;
    }
    Material& m = materials_.emplace_back();
    m = Material{};
    m.info.name = name;
    m.textureCount = static_cast<uint8_t>(textures.size());
    m.textureTable = table.data();
    XAssetHeader header = &m;
    DB_AddXAsset(ASSET_TYPE_MATERIAL, &header);
    // Returns the pointer that is in the header after the database call, since the call gets the
    // header by address and may change it. Tests compare records against this pointer, not against
    // the local element.
    return static_cast<Material*>(header);
  }
  // A model whose level 0 draws these materials.
  XModel* ModelDrawing(const std::vector<Material*>& list) {
    XModel* model = TestBuildModel({"gun", {"tag_origin"}});
    auto& kept = materialLists_.emplace_back(list);
    model->materials = kept.data();
    model->materialCount = static_cast<uint8_t>(list.size());
    // The surface count equals the material count and the surfaces start at 0, so level 0 covers
    // the whole list.
    model->lods[0].numsurfs = static_cast<uint16_t>(list.size());
    model->lods[0].surfIndex = 0;
    return model;
  }
  // Gives null when the record has no texture of that name. The tests dereference the result
  // directly, so they ask only for names the base material has.
  static const MaterialTextureDef* Texture(const DObjMaterialOverride* record, const char* name) {
    const uint32_t hash = R_HashStringNoCase(name);
    for (const MaterialTextureDef& t : record->textures) {
      if (t.nameHash == hash) return &t;
    }
    return nullptr;
  }
  static int ListLength(const DObj* obj) {
    int n = 0;
    for (const DObjMaterialOverride* r = obj->materialOverrides; r; r = r->next) ++n;
    return n;
  }
  GfxImage* Image(int n) { return reinterpret_cast<GfxImage*>(&images_[n]); }

  std::deque<std::vector<MaterialTextureDef>> tables_;
  std::deque<Material> materials_;
  std::deque<std::vector<Material*>> materialLists_;
  uint64_t images_[8] = {};
};

TEST_F(DObjMaterialTest, DecalsReplaceOnlyTheTexturesTheOverrideHas) {
  Material* base = NewMaterial("base", {{"colorMap", Image(0)}, {"decalColorMap1", Image(1)},
                                        {"decalNormalMap1", Image(2)}, {"decalSpecColorMap1", Image(3)}});
  // The null image is deliberate: an override texture without an image must leave the base's
  // decalColorMap1 in place, so Image(1) is expected below.
  Material* decal = NewMaterial("decal", {{"decalNormalMap1", Image(4)}, {"decalColorMap1", nullptr}});
  DObjModelEntry entry = {};
  entry.model = ModelDrawing({base});
  entry.replacedMaterials[0] = base;
  entry.overrideMaterials[0] = decal;
  DObj* obj = ClientObj(nullptr, 7, entry.model);
  DObj_ApplyModelOverrides(obj, &entry, 1);
  ASSERT_EQ(ListLength(obj), 1);
  const DObjMaterialOverride* r = obj->materialOverrides;
  EXPECT_EQ(r->baseMaterial, base);
  // A decal does not take the base's place: the replacement remains base, and only the texture
  // list and the material index show the decal.
  EXPECT_EQ(r->replacement, base);
  EXPECT_EQ(r->key, 1u);
  EXPECT_EQ(r->materialIndex, DB_GetMaterialIndex(decal));
  EXPECT_EQ(Texture(r, "decalNormalMap1")->image, Image(4));
  EXPECT_EQ(Texture(r, "decalColorMap1")->image, Image(1));
  EXPECT_EQ(Texture(r, "decalSpecColorMap1")->image, Image(3));
  EXPECT_EQ(Texture(r, "colorMap")->image, Image(0));

  // Again: the record is updated, not doubled.
  DObj_ApplyModelOverrides(obj, &entry, 1);
  EXPECT_EQ(ListLength(obj), 1);
}

TEST_F(DObjMaterialTest, ReplacementsKeyedByTheirFirstOverride) {
  Material* base = NewMaterial("base", {{"colorMap", Image(0)}});
  Material* red = NewMaterial("red", {{"colorMap", Image(1)}});
  Material* blue = NewMaterial("blue", {{"colorMap", Image(2)}});
  Material* unused = NewMaterial("unused", {});
  // The replaced material is second in the list, so finding it means looking past the first
  // material drawn.
  XModel* model = ModelDrawing({unused, base});
  DObjModelEntry entries[3] = {};
  for (DObjModelEntry& e : entries) {
    e.model = model;
    e.replaceMaterials = 1;
    e.replacedMaterials[0] = base;
  }
  entries[0].overrideMaterials[0] = red;
  entries[1].overrideMaterials[0] = blue;
  entries[2].overrideMaterials[0] = red;
  const int before = DObj_GetFreeMaterialOverrideCount();
  DObj* obj = ClientObj(nullptr, 7, model);
  DObj_ApplyModelOverrides(obj, entries, 3);
  ASSERT_EQ(ListLength(obj), 2);
  for (const DObjMaterialOverride* r = obj->materialOverrides; r; r = r->next) {
    EXPECT_EQ(r->baseMaterial, base);
    if (r->replacement == red) {
      // The key has one bit per entry that uses the replacement. Red is in entries 0 and 2, giving
      // 1 + 4 = 5; blue is in entry 1 alone, giving 2. Three entries thus need only two records.
      EXPECT_EQ(r->key, 0x5u);
    } else {
      EXPECT_EQ(r->replacement, blue);
      EXPECT_EQ(r->key, 0x2u);
    }
    EXPECT_EQ(r->materialIndex, DB_GetMaterialIndex(r->replacement));
    EXPECT_EQ(r->textures[0].image, r->replacement->textureTable[0].image);
  }
  // A material the model does not draw at level 0 makes no record.
  DObj_ReplaceModelMaterial(obj, model, blue, red, 8);
  EXPECT_EQ(ListLength(obj), 2);
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), before - 2);
  DObj_FreeMaterialOverrides(obj->materialOverrides);
  // The records have just been given back by hand. Clearing the pointer keeps the instance's own
  // release in TearDown from returning them again.
  obj->materialOverrides = nullptr;
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), before);
}

TEST_F(DObjMaterialTest, ColorMapsAndSingleTextures) {
  Material* sticker = NewMaterial("sticker", {{"colorMap", Image(5)}});
  Material* bare = NewMaterial("bare", {{"normalMap", Image(6)}});
  Material* target = NewMaterial("target", {{"normalMap", Image(0)}, {"colorMap", Image(1)}});
  DObjModelEntry entry = {};
  entry.model = ModelDrawing({target});
  // The image is taken from sticker's colour map and put in the record for target; the other
  // textures stay target's own.
  entry.colorMapFrom = sticker;
  entry.colorMapTo = target;
  DObj* obj = ClientObj(nullptr, 7, entry.model);
  DObj_ApplyColorMapOverrides(obj, &entry, 1);
  ASSERT_EQ(ListLength(obj), 1);
  DObjMaterialOverride* r = obj->materialOverrides;
  EXPECT_EQ(r->key, DOBJ_COLOR_MAP_KEY);
  EXPECT_EQ(Texture(r, "colorMap")->image, Image(5));
  EXPECT_EQ(Texture(r, "normalMap")->image, Image(0));
  EXPECT_EQ(r->materialIndex, DB_GetMaterialIndex(sticker));

  // A source without a colour map changes nothing; nor does a name the record lacks.
  DObj_OverrideColorMap(obj, bare, target);
  EXPECT_EQ(Texture(r, "colorMap")->image, Image(5));
  DObj_SetOverrideTexture(r, R_HashStringNoCase("specularMap"), Image(7), 99);
  EXPECT_EQ(r->materialIndex, DB_GetMaterialIndex(sticker));
  // A null record must be accepted; the test passes here simply by returning.
  DObj_SetOverrideTexture(nullptr, 0, nullptr, 0);
  // The upper-case name finds normalMap because the hash folds case. This time the texture exists,
  // so both the image and the material index change.
  DObj_SetOverrideTexture(r, R_HashStringNoCase("NORMALMAP"), Image(7), 99);
  EXPECT_EQ(Texture(r, "normalMap")->image, Image(7));
  EXPECT_EQ(r->materialIndex, 99u);
}

TEST_F(DObjMaterialTest, FreeingAnInstanceReturnsItsRecords) {
  const int before = DObj_GetFreeMaterialOverrideCount();
  Material* a = NewMaterial("a", {});
  Material* b = NewMaterial("b", {});
  DObj* obj = ClientObj(nullptr, 9);
  EXPECT_EQ(DObj_GetMaterialOverride(obj, a, 1, nullptr)->replacement, a);
  DObj_GetMaterialOverride(obj, b, 1, nullptr);
  // New records go to the front, so after a and then b the list is b, a. Asking for a with key 1
  // again finds the old record in second place instead of adding one.
  EXPECT_EQ(DObj_GetMaterialOverride(obj, a, 1, nullptr), obj->materialOverrides->next);
  DObj_GetMaterialOverride(obj, a, 2, nullptr);
  // Four requests, three records: a with key 1, b with key 1 and a with key 2.
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), before - 3);
  Com_ClientDObjFree(9);
  // Entity 9 is already freed, so it is taken off the list that TearDown frees.
  clientEnts_.clear();
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), before);
}

// Every record of the pool can be taken; one more is a drop error naming the limit; the records
// an instance gives back when it goes are the next ones taken.
TEST_F(DObjMaterialTest, ThePoolsRecordsCanAllBeTakenAndComeBackWhenTheirInstanceGoes) {
  // Starts from a full pool, so the exact counts below don't depend on what ran earlier.
  DObj_InitMaterialOverrides();
  ASSERT_EQ(DObj_GetFreeMaterialOverrideCount(), DOBJ_MATERIAL_OVERRIDE_COUNT);
  Material* a = NewMaterial("a", {});
  DObj* most = ClientObj(nullptr, 9);
  DObj* last = ClientObj(nullptr, 10);
  // Keys run from 1 to one below the pool size, which leaves exactly one record for the second
  // instance.
  for (uint32_t key = 1; key < DOBJ_MATERIAL_OVERRIDE_COUNT; key++) {
    ASSERT_NE(DObj_GetMaterialOverride(most, a, key, nullptr), nullptr);
  }
  ASSERT_NE(DObj_GetMaterialOverride(last, a, 1, nullptr), nullptr);
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), 0);
  // A key not used before forces a new record. With an existing key the call would find its record
  // and raise no error.
  Q7_EXPECT_COM_ERROR(DObj_GetMaterialOverride(most, a, DOBJ_MATERIAL_OVERRIDE_COUNT, nullptr), ERR_DROP,
                      "exceeded the 3488 material override records");
  Com_ClientDObjFree(10);
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), 1);
  // The same request that failed now succeeds with the record the other instance returned, so the
  // error left the list and pool usable.
  EXPECT_NE(DObj_GetMaterialOverride(most, a, DOBJ_MATERIAL_OVERRIDE_COUNT, nullptr), nullptr);
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), 0);
  EXPECT_EQ(ListLength(most), DOBJ_MATERIAL_OVERRIDE_COUNT);
  Com_ClientDObjFree(9);
  clientEnts_.clear();
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), DOBJ_MATERIAL_OVERRIDE_COUNT);
}

}  // namespace
