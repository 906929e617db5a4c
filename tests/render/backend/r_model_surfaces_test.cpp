/*
 * Checks how a model's surfaces are packed into the scene surface area shared by a frame, and how
 * skinning flags and GPU objects of a surface are handled. A block holds, in surface order, an
 * 88-byte record for a drawn surface or a single 4-byte word for a skipped one, so later offsets
 * depend on what came before. Motion blur data follows the records. Blocks advance one counter
 * that R_BeginSceneSurfaceFrame resets, which is why tests start a frame before relying on offsets
 * from zero. The last test uses the recording device to count releases.
 */
#include "render/backend/r_model_surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "platform/gpu_device.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_buffers.h"
#include "support/render_recording_fixture.h"

namespace {

// Takes a byte offset from the start of the frame's area, not from a block. The copy avoids
// alignment trouble, since 4-byte skip words can leave a following record at any multiple of 4.
int32_t WordAt(uint32_t offset) {
  int32_t w;
  std::memcpy(&w, R_GetSceneSurfaceArea() + offset, 4);
  return w;
}

// Starts a new frame before each test, so the first block added lies at offset 0. Add passes fixed
// arguments, among them tag 9 and model index 2, that the tests look for in the records and the
// entry.
class ModelSurfacesTest : public ::testing::Test {
 protected:
  void SetUp() override { R_BeginSceneSurfaceFrame(); }
  bool Add(const std::vector<XModelSurface>& surfaces, const uint32_t* hidden, bool blur = false, uint32_t* entry = nullptr) {
    uint32_t e = 0;
    return R_AddSurfaceBlock(entry ? entry : &e, surfaces.data(), int(surfaces.size()), hidden, &placement_, 1.5f,
                             &prev_, 0.25f, blur, 9, 2);
  }
  // The origin is chosen for its fixed-point form, 4096 steps to a unit: 1.0 gives 4096, -2.5
  // gives -10240 and 0.00012 gives about 0.49, which shows how fractions are rounded.
  GfxPlacement placement_{{0, 0, 0, 1}, {1.0f, -2.5f, 0.00012f}, 1.0f};
  GfxPlacement prev_{{0, 0, 1, 0}, {2.0f, 0, 0}, 1.0f};
};

TEST_F(ModelSurfacesTest, HiddenPartsLeaveSkipWords) {
  std::vector<XModelSurface> surfaces(3);
  for (auto& s : surfaces) {
    std::memset(&s, 0, sizeof(s));
    s.partBits[2] = 0x10;
  }
  uint32_t hidden[8] = {};
  // The surfaces' bit 0x10 is among the hidden bits 0x30 of the same word, so all three are
  // hidden. The block is still added, and takes 3 * 4 = 12 bytes.
  hidden[2] = 0x30;
  uint32_t entry = 0;
  ASSERT_TRUE(Add(surfaces, hidden, false, &entry));
  EXPECT_EQ(R_GetSceneSurfaceBytes(), 12u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(WordAt(4 * i), R_SCENE_SURFACE_SKIPPED);
  EXPECT_EQ(entry, 1u | (2u << 8));  // tagged, model 2, offset 0
}

TEST_F(ModelSurfacesTest, RecordFieldsAndMotionBlur) {
  std::vector<XModelSurface> surfaces(2);
  for (auto& s : surfaces) std::memset(&s, 0, sizeof(s));
  uint32_t entry = 0;
  ASSERT_TRUE(Add(surfaces, nullptr, true, &entry));
  // Two 88-byte records come first, then one 32-byte blur block for each, 240 bytes in all. The
  // first blur offset is therefore 2 * 88 = 176 and the second 176 + 32 = 208.
  EXPECT_EQ(R_GetSceneSurfaceBytes(), 2 * 88u + 2 * 32u);
  const uint8_t* rec = R_GetSceneSurfaceArea();
  EXPECT_EQ(WordAt(0), R_SCENE_SURFACE_RECORD);
  uint16_t tag, blurOffset;
  std::memcpy(&tag, rec + 4, 2);
  std::memcpy(&blurOffset, rec + 32, 2);
  EXPECT_EQ(tag, 9);
  EXPECT_EQ(blurOffset, 176);  // behind both records
  EXPECT_EQ(WordAt(52), R_SCENE_SURFACE_NOT_SKINNED);
  EXPECT_EQ(WordAt(72), 4096);
  EXPECT_EQ(WordAt(76), -10240);
  EXPECT_EQ(WordAt(80), 0);  // 0.49 truncates toward zero
  EXPECT_EQ(WordAt(176 + 20), 8192);  // the previous origin
  uint16_t second;
  std::memcpy(&second, rec + 88 + 32, 2);
  EXPECT_EQ(second, 208);
}

TEST_F(ModelSurfacesTest, SurfaceBufferHoldsNinetyThree) {
  std::vector<XModelSurface> surfaces(100);
  for (auto& s : surfaces) std::memset(&s, 0, sizeof(s));
  const int before = R_GetWarningCount(R_WARN_MAX_SURFACE_BUFFER);
  ASSERT_TRUE(Add(surfaces, nullptr));
  // The surfaces past the 93rd shrink to skip words and raise one warning each, but the call still
  // succeeds: 93 * 88 + 7 * 4 = 8212 bytes.
  EXPECT_EQ(R_GetSceneSurfaceBytes(), 93 * 88u + 7 * 4u);
  EXPECT_EQ(WordAt(92 * 88), R_SCENE_SURFACE_RECORD);
  for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(WordAt(93 * 88 + 4 * i), R_SCENE_SURFACE_SKIPPED);
  EXPECT_EQ(R_GetWarningCount(R_WARN_MAX_SURFACE_BUFFER), before + 7);
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_MAX_SURFACE_BUFFER), "max surface buffer exceeded\n");
}

TEST_F(ModelSurfacesTest, FullFrameAreaFailsLaterModels) {
  std::vector<XModelSurface> surfaces(90);  // 7920 bytes a model: 33 fit
  for (auto& s : surfaces) std::memset(&s, 0, sizeof(s));
  const int before = R_GetWarningCount(R_WARN_MAX_SCENE_SURFS_SIZE);
  for (int i = 0; i < 33; i++) ASSERT_TRUE(Add(surfaces, nullptr)) << i;
  EXPECT_FALSE(Add(surfaces, nullptr));
  std::vector<XModelSurface> one(1);
  std::memset(&one[0], 0, sizeof(one[0]));
  // One surface needs only 88 bytes, yet it is refused because of the larger model that failed
  // before it. Each refused model adds one warning, and only a new frame makes room again.
  EXPECT_FALSE(Add(one, nullptr));  // the counter stays advanced
  EXPECT_EQ(R_GetWarningCount(R_WARN_MAX_SCENE_SURFS_SIZE), before + 2);
  R_BeginSceneSurfaceFrame();
  EXPECT_TRUE(Add(one, nullptr));
}

TEST_F(ModelSurfacesTest, RefusesBadCallers) {
  std::vector<XModelSurface> many(R_MODEL_MAX_SURFACES + 1);
  uint32_t e = 0;
  // One surface more than a model may have. The next call passes a valid count, so only its
  // negative model index can be the cause of the refusal.
  EXPECT_FALSE(R_AddSurfaceBlock(&e, many.data(), int(many.size()), nullptr, &placement_, 1, nullptr, 0, false, 0, 0));
  EXPECT_FALSE(R_AddSurfaceBlock(&e, many.data(), 1, nullptr, &placement_, 1, nullptr, 0, false, 0, -1));
  // These refusals come before any space is reserved, unlike an overflow, which leaves the counter
  // advanced.
  EXPECT_EQ(R_GetSceneSurfaceBytes(), 0u);
}

// A model's block holds the surfaces of the level asked for, one record each, the pose's hidden
// parts skipped; a level the model does not have, a negative model index or no model adds
// nothing.
TEST_F(ModelSurfacesTest, AModelsBlockHoldsTheSurfacesOfItsLevel) {
  XModelSurface near[2] = {}, far[1] = {};
  // Only the second surface of level 0 carries the bit that the pose hides, so the posed case
  // yields a record and then a skip word, 88 + 4 = 92 bytes.
  near[1].partBits[0] = 0x4;
  XModel model = {};
  model.numLods = 2;
  model.lods[0].surfaces = near;
  model.lods[0].numsurfs = 2;
  model.lods[1].surfaces = far;
  model.lods[1].numsurfs = 1;
  DObj pose = {};
  pose.hidePartBits[0] = 0x4;
  const struct {
    const char* what;
    const XModel* model;
    int lod;
    const DObj* pose;
    int index;
    std::vector<const XModelSurface*> records;  // null: a skipped surface's word
    bool added;
  } cases[] = {
      {"level 0", &model, 0, nullptr, 1, {&near[0], &near[1]}, true},
      {"level 1", &model, 1, nullptr, 1, {&far[0]}, true},
      {"level 0 posed", &model, 0, &pose, 1, {&near[0], nullptr}, true},
      {"a level past the model's", &model, 2, nullptr, 1, {}, false},
      {"a negative model index", &model, 0, nullptr, -1, {}, false},
      {"no model", nullptr, 0, nullptr, 1, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts each case's block at offset 0, where the walk below begins.
    R_BeginSceneSurfaceFrame();
    uint32_t entry = 0;
    EXPECT_EQ(R_AddModelSceneSurfaces(&entry, c.model, c.lod, c.pose, &placement_, 1.0f, nullptr, 0.0f, false, 0,
                                      c.index),
              c.added);
    // Walks the block as a reader must, stepping 4 bytes over a skip word and a whole record
    // otherwise. The final position has to equal the bytes used, which for a refused case means
    // zero.
    uint32_t at = 0;
    for (const XModelSurface* surface : c.records) {
      if (!surface) {
        EXPECT_EQ(WordAt(at), R_SCENE_SURFACE_SKIPPED);
        at += 4;
        continue;
      }
      EXPECT_EQ(WordAt(at), R_SCENE_SURFACE_RECORD);
      const XModelSurface* recorded;
      // The record keeps a pointer to its surface at byte 40, so the source surfaces must outlive
      // the record's use.
      std::memcpy(&recorded, R_GetSceneSurfaceArea() + at + 40, sizeof(recorded));
      EXPECT_EQ(recorded, surface);
      at += R_SCENE_SURFACE_RECORD_SIZE;
    }
    EXPECT_EQ(R_GetSceneSurfaceBytes(), at);
    if (c.added) {
      EXPECT_EQ(entry >> 8 & 0xFF, 1u) << "the entry names the model index";
    }
  }
}

}  // namespace

// With a skinning slot a skinned surface needs room in the skinned-vertex cache (which the
// stand-in never has) and is skipped without it; a rigid surface keeps its record, with the slot.
TEST_F(ModelSurfacesTest, ASkinnedSurfaceWithoutCacheRoomIsSkipped) {
  std::vector<XModelSurface> surfaces(2);
  for (auto& s : surfaces) std::memset(&s, 0, sizeof(s));
  surfaces[0].flags = XSURFACE_FLAG_SKINNED;
  uint32_t entry = 0;
  // The last argument, 3, is the skinning slot, which the Add helper leaves at its default. The
  // skipped first surface takes 4 bytes, so the rigid one's record starts at offset 4 and holds
  // the slot in its byte 34.
  ASSERT_TRUE(R_AddSurfaceBlock(&entry, surfaces.data(), 2, nullptr, &placement_, 1.0f, nullptr, 0.0f, false, 0, 0, 3));
  EXPECT_EQ(R_GetSceneSurfaceBytes(), 4u + 88u);
  EXPECT_EQ(WordAt(0), R_SCENE_SURFACE_SKIPPED);
  EXPECT_EQ(WordAt(4), R_SCENE_SURFACE_RECORD);
  EXPECT_EQ(R_GetSceneSurfaceArea()[4 + 34], 3);
  EXPECT_EQ(WordAt(4 + 52), R_SCENE_SURFACE_NOT_SKINNED);
}

TEST(ModelSkinningTest, SkinnedModelsAndSurfaces) {
  XModel skinned = {}, rigid = {};
  skinned.flags = XMODEL_FLAG_SKINNED | XMODEL_FLAG_REBUILD;
  rigid.flags = XMODEL_FLAG_REBUILD;
  XModel* models[2] = {&skinned, &rigid};
  DObj dobj = {};
  dobj.numModels = 2;
  dobj.models = models;
  const struct {
    int index;
    // Index 2 equals the model count and -1 lies below the range; both answer false. The rigid
    // model shows that the rebuild flag alone does not count as skinned.
    bool expected;
  } cases[] = {{0, true}, {1, false}, {2, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(R_IsModelSkinned(&dobj, c.index), c.expected) << c.index;
  XModelSurface surface = {};
  surface.flags = XSURFACE_FLAG_VERTS_A;
  EXPECT_FALSE(R_IsSurfaceSkinned(&surface));
  surface.flags |= XSURFACE_FLAG_SKINNED;
  EXPECT_TRUE(R_IsSurfaceSkinned(&surface));
}

// A surface's buffers and views go at once and leave their zone's list, so the zone's unload
// does not release them a second time; what the surface does not hold stays null.
TEST_F(RecordingDeviceTest, ReleasingASurfaceReleasesWhatItHoldsOnce) {
  // Empties the zone's list first, so that the count of 5 below covers just this test's three
  // buffers and two views.
  R_ReleaseAllZoneBuffers();
  const uint8_t data[64] = {};
  XModelSurface surface = {};
  surface.flags = XSURFACE_FLAG_SKINNED;
  // The first shape stays empty, so the release has to step over null entries to reach the second.
  XSurfaceBlendShape shapes[2] = {};
  surface.blendShapes = shapes;
  surface.blendShapeCount = 2;
  R_CreateDataBuffer(&surface.vertexBuffer, data, sizeof(data), "vb");
  R_CreateBufferView(&surface.vertexBufferView, surface.vertexBuffer, sizeof(data), "vb0View");
  R_CreateDataBuffer(&surface.blendVertsBuffer, data, sizeof(data), "blendVerts");
  R_CreateDataBuffer(&shapes[1].buffer, data, sizeof(data), "blendShapeVerts");
  R_CreateStructuredBufferView(&shapes[1].view, &shapes[1].buffer, "blendShapeVertsView");
  ASSERT_EQ(R_GetZoneGpuObjectCount(), 5);
  // Drops the creation records, leaving only releases to be counted.
  Gpu_ClearRecords();
  R_ReleaseSurfaceGpuData(&surface);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 3);
  EXPECT_EQ(Gpu_CountRecords("ReleaseView"), 2);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 0);
  EXPECT_EQ(surface.vertexBuffer, nullptr);
  EXPECT_EQ(surface.vertexBufferView, nullptr);
  EXPECT_EQ(shapes[1].view, nullptr);
  R_ReleaseAllZoneBuffers();
  // Still 3: the list was already empty, so the zone's release found nothing left to free.
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 3);
}
