// The ring of streamed materials: an entry remembered again trades places with the entry at the
// cursor, so each material is held once; the cursor wraps; materials without a streamed image
// (or whose only texture is a grid) are not kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/resources/r_material_types.h"
#include "ui/menus/ui_context.h"

namespace {

class MaterialRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UI_ClearRememberedMaterials();
    streamed.streamingKind = 1;
    streamedTexture.image = &streamed;
    for (Material& m : materials) {
      m.textureCount = 1;
      m.textureTable = &streamedTexture;
    }
  }
  void TearDown() override { UI_ClearRememberedMaterials(); }
  // The ring's first entries as letters (a = materials[0]), '.' for an empty one.
  std::string Ring(int n) const {
    std::string out;
    for (int i = 0; i < n; i++) {
      const Material* m = UI_GetRememberedMaterial(i);
      out += m ? static_cast<char>('a' + (m - materials)) : '.';
    }
    return out;
  }
  void Remember(const std::string& letters) {
    for (char c : letters) UI_RememberMaterial(&materials[c - 'a']);
  }

  GfxImage streamed{};
  MaterialTextureDef streamedTexture{};
  Material materials[UI_REMEMBERED_MATERIAL_COUNT + 4]{};
};

TEST_F(MaterialRingTest, ARememberedMaterialTradesPlacesWithTheCursorsEntry) {
  const struct {
    const char* remembered;
    const char* ring;  // the first five entries after
  } cases[] = {
      {"abc", "abc.."},
      {"abca", ".bca."},   // a, found at 0, takes the cursor's empty entry 3 and leaves 0 empty
      {"abcab", "..cab"},
      {"abcc", "ab.c."},
      {"aaaa", "...a."},
  };
  for (const auto& c : cases) {
    UI_ClearRememberedMaterials();
    Remember(c.remembered);
    EXPECT_EQ(Ring(5), c.ring) << c.remembered;
  }
}

TEST_F(MaterialRingTest, TheCursorWrapsAndOverwritesTheOldest) {
  constexpr int kCount = UI_REMEMBERED_MATERIAL_COUNT;
  for (int i = 0; i < kCount + 2; i++) UI_RememberMaterial(&materials[i]);
  EXPECT_EQ(UI_GetRememberedMaterial(0), &materials[kCount]) << "entries 0 and 1 written again";
  EXPECT_EQ(UI_GetRememberedMaterial(1), &materials[kCount + 1]);
  EXPECT_EQ(UI_GetRememberedMaterial(2), &materials[2]);
  EXPECT_EQ(UI_GetRememberedMaterial(kCount - 1), &materials[kCount - 1]);
  EXPECT_EQ(UI_GetRememberedMaterial(kCount), nullptr);
  EXPECT_EQ(UI_GetRememberedMaterial(-1), nullptr);
  UI_RememberMaterial(&materials[2]);
  EXPECT_EQ(UI_GetRememberedMaterial(2), &materials[2]) << "found at the cursor: it stays, the cursor moves on";
  UI_RememberMaterial(&materials[5]);
  EXPECT_EQ(UI_GetRememberedMaterial(3), &materials[5]);
  EXPECT_EQ(UI_GetRememberedMaterial(5), &materials[3]) << "the cursor's entry took its old place";
}

TEST_F(MaterialRingTest, OnlyMaterialsWithAStreamedImageAreKept) {
  GfxImage resident{};
  MaterialTextureDef residentTexture{}, gridTexture{};
  residentTexture.image = &resident;
  gridTexture.kind = MATERIAL_TEXTURE_KIND_GRID;
  // A grid's record is no image: its bytes would read as a streamed one.
  std::vector<uint64_t> grid(16, ~0ull);
  gridTexture.grid = reinterpret_cast<MaterialGridDef*>(grid.data());
  MaterialTextureDef mixed[2] = {residentTexture, streamedTexture};
  Material plain{}, onlyResident{}, onlyGrid{}, secondStreamed{};
  onlyResident.textureCount = 1;
  onlyResident.textureTable = &residentTexture;
  onlyGrid.textureCount = 1;
  onlyGrid.textureTable = &gridTexture;
  secondStreamed.textureCount = 2;
  secondStreamed.textureTable = mixed;
  const Material* ignored[] = {&plain, &onlyResident, &onlyGrid, nullptr};
  for (const Material* m : ignored) {
    UI_RememberMaterial(m);
  }
  EXPECT_EQ(UI_GetRememberedMaterial(0), nullptr);
  UI_RememberMaterial(&secondStreamed);
  EXPECT_EQ(UI_GetRememberedMaterial(0), &secondStreamed) << "any one streamed texture will do";
}

}  // namespace
