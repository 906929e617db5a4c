#pragma once
// Marks made straight from fragment sets, as the clipper's callback hands them over, and a
// frame whose mark mesh is the test's own arrays.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "fx/fx_test_dvars.h"
#include "fx/marks/fx_mark_place.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/mark_mesh_frame.h"
#include "render/frontend/r_mark_surfs.h"
#include "render/frontend/r_warnings.h"

struct Material;

// Fragments and points of a mark: each triangle its own three points; keyWords gives each
// fragment's draw word (equal words share triangle chunks).
struct MarkDesc {
  uint8_t kind = MARK_KIND_WORLD;
  uint16_t owner = 0;
  uint8_t modelByte = 0;
  std::vector<uint32_t> keyWords = {0};
  float origin[3] = {0, 0, 0};
  float radius = 4.0f;
  const Material* material = nullptr;
  uint32_t slot = 0;
  uint8_t fadeIn = 0, fadeOut = 0, fadeFlags = 0;
  uint32_t extraPoints = 0;  // points beyond the triangles' own
};

inline Mark* MarkTest_Create(const MarkDesc& desc) {
  const uint32_t tris = static_cast<uint32_t>(desc.keyWords.size());
  std::vector<MarkFragment> fragments(tris);
  const uint32_t points = 3 * tris + desc.extraPoints;
  std::vector<MarkPoint> pts(points);
  for (uint32_t t = 0; t < tris; t++) {
    MarkFragment& f = fragments[t];
    std::memset(&f, 0, sizeof(f));
    for (int c = 0; c < 3; c++) f.indices[c] = static_cast<uint16_t>(3 * t + c);
    f.info.kind = desc.kind;
    f.info.number = desc.owner;
    f.info.modelIndex = desc.modelByte;
    f.info.surfaceWord = desc.keyWords[t];
  }
  for (uint32_t p = 0; p < points; p++) {
    std::memset(&pts[p], 0, sizeof(pts[p]));
    pts[p].position[0] = desc.origin[0] + static_cast<float>(p % 3);
    pts[p].position[1] = desc.origin[1] + static_cast<float>(p % 2);
    pts[p].position[2] = desc.origin[2];
    pts[p].normal[2] = 1.0f;
  }
  const float axis[3] = {1, 0, 0};
  const float color[4] = {1, 1, 1, 1};
  return FX_CreateMark(0, tris, points, desc.material, desc.material, desc.fadeIn, desc.fadeOut, desc.fadeFlags,
                       fragments.data(), pts.data(), desc.origin, desc.radius, axis, color, desc.slot);
}

// The marks of a list in order.
inline std::vector<uint32_t> MarkTest_List(uint32_t head) {
  const MarkSystem* s = FX_GetMarkSystem(0);
  std::vector<uint32_t> out;
  for (uint32_t i = head; i != MARK_NONE && out.size() <= MARK_POOL_MARKS; i = s->marks[i].next) out.push_back(i);
  return out;
}

// The renderer's warnings collected as text, each one let through its rate limit.
inline std::vector<std::string>& MarkTest_Warnings() {
  static std::vector<std::string> w;
  return w;
}
inline void MarkTest_CollectWarnings() {
  R_SetWarningClock(nullptr, [] {
    static uint32_t frameCount = 1u << 20;
    return frameCount += 1u << 20;
  });
  R_ClearWarningTimes();
  MarkTest_Warnings().clear();
  R_SetWarningSink([](int, const char* text) { MarkTest_Warnings().push_back(text); });
}
inline void MarkTest_StopCollectingWarnings() {
  R_SetWarningSink(nullptr);
  R_SetWarningClock(nullptr, nullptr);
}

class MarkSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FxTest_ResetDvars(true);
    FX_InitMarkSystem(0);
  }
  void TearDown() override { Dvar_Shutdown(); }
};

// The frame's mark mesh as the test's arrays; warnings are collected.
class MarkMeshTest : public MarkSystemTest {
 protected:
  void SetUp() override {
    MarkSystemTest::SetUp();
    mesh = std::make_unique<MarkMeshFrame>(0xEEEE);
    frame = mesh->frame.get();
    MarkTest_CollectWarnings();
    Emit();
  }
  void TearDown() override {
    Emit();
    mesh.reset();
    MarkTest_StopCollectingWarnings();
    MarkSystemTest::TearDown();
  }
  void Emit() {
    world = {};
    models = {};
    R_EmitWorldMarkSurfs(frame->worldMarks, &world, GFX_MARK_SURF_LIMIT, frame->worldMarkInfos);
    R_EmitModelMarkSurfs(frame->modelMarks, &models, GFX_MARK_SURF_LIMIT);
  }
  GfxMeshBuffer& Mesh() { return mesh->Mesh(); }
  static std::vector<std::string>& warnings() { return MarkTest_Warnings(); }
  std::unique_ptr<MarkMeshFrame> mesh;
  GfxBackEndData* frame = nullptr;
  GfxMarkList world = {}, models = {};
};

// A triangle tree of one leaf over the whole quantised range (model space -1000 to about 3000)
// holding the one reference given.
inline void MarkTest_OneLeafTree(CollTree* tree, CollTreeNode* node, uint16_t* ref, uint16_t reference) {
  *node = {{0, 0, 0}, {65535, 65535, 65535}, 0, static_cast<uint16_t>(COLL_TREE_LEAF + 1)};
  *ref = reference;
  *tree = {};
  for (int a = 0; a < 3; a++) {
    tree->offset[a] = 1000;
    tree->scale[a] = 16;
  }
  tree->nodes = node;
  tree->triangleRefs = ref;
  tree->numNodes = 1;
  tree->numTriangleRefs = 1;
}
