/*
 * Places small hand-made vector fields in the instance table and checks what points sample from
 * them, how slots are handed out and freed, how nearby fields are found and which volumes the load
 * check refuses. A GridField owns the samples, volume and field; Place registers it and returns a
 * slot index, which the sampling calls take in a list. The table is shared by all tests, so the
 * fixture clears it before and after each one.
 */
#include "fx/fx_vector_field.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "fx/fx_test_dvars.h"

namespace {

// Three floats of position come first, then the three axes; Place overwrites just the position.
constexpr float kIdentity[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// A 2 x 2 x 2 grid over [0, 1]^3 whose sample (ix, iy, iz) is (ix, iy, iz) + (10, 20, 30) at
// index 0 only, so that a constant reading of the data is told apart from a trilinear one.
struct GridField {
  std::vector<float> samples;
  VectorFieldVolume volume{};
  VectorField field{};
  explicit GridField(uint32_t kind = FX_VECTOR_FIELD_ADD) {
    // x runs fastest, then y, then z, with four floats per sample. Sample values equal their grid
    // positions, so a blend returns the point itself: (0.25, 0.5, 0.75) reads as (0.25, 0.5,
    // 0.75).
    for (uint32_t iz = 0; iz < 2; ++iz)
      for (uint32_t iy = 0; iy < 2; ++iy)
        for (uint32_t ix = 0; ix < 2; ++ix) samples.insert(samples.end(), {float(ix), float(iy), float(iz), 0});
    // Taken after the samples are all in, because a growing vector moves its storage.
    volume.data = samples.data();
    volume.maxs[0] = volume.maxs[1] = volume.maxs[2] = 1;
    volume.cellSize[0] = volume.cellSize[1] = volume.cellSize[2] = 1;
    volume.width = volume.depth = volume.height = 2;
    volume.kind = kind;
    field.name = "vectorfields/grid";
    // The field points at a member of the same object, so a copied GridField would still refer to
    // the original's volume.
    field.volumes = &volume;
    field.volumeCount = 1;
    field.extents[0] = field.extents[1] = field.extents[2] = 1;
  }
};

class FxVectorFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FxTest_ResetDvars(true);
    FX_RegisterVectorFieldSetting();
    // Tests expect slots to be given out from 0, which needs an empty table.
    FX_ClearVectorFields();
  }
  void TearDown() override { FX_ClearVectorFields(); }
  FxVectorFieldInstance* Instance(int i) { return &FX_GetVectorFieldInstances()[i]; }
  // Returns the slot, or -1 when the table is full. Strength is no argument of the registration,
  // so it is written to the instance afterwards, and not at all for -1, which is no valid index.
  int Place(const VectorField* field, float x, float y, float z, float strength = 1, uint32_t elem = 1) {
    float placement[12];
    std::copy(kIdentity, kIdentity + 12, placement);
    placement[0] = x, placement[1] = y, placement[2] = z;
    const int i = FX_RegisterVectorField(field, placement, elem);
    if (i >= 0) Instance(i)->strength = strength;
    return i;
  }
};

// What a point gets from one free grid instance at the origin: the trilinear blend inside, the
// faces included (the upper face reads no sample past the grid), nothing outside.
TEST_F(FxVectorFieldTest, AGridIsBlendedTrilinearlyFacesIncluded) {
  GridField g;
  // Strength 2 doubles what is read, so the first case expects (0.5, 1, 1.5) for the point (0.25,
  // 0.5, 0.75).
  const uint32_t i = static_cast<uint32_t>(Place(&g.field, 0, 0, 0, 2));
  struct Case {
    float p[3];
    bool inside;
    float v[3];
  };
  const Case cases[] = {
      {{0.25f, 0.5f, 0.75f}, true, {0.5f, 1.0f, 1.5f}},
      {{0, 0, 0}, true, {0, 0, 0}},
      {{1, 1, 1}, true, {2, 2, 2}},
      {{1, 0.5f, 0}, true, {2, 1, 0}},
      {{1.001f, 0.5f, 0.5f}, false, {0, 0, 0}},
      {{0.5f, -0.001f, 0.5f}, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Filled with 9 so that a miss has to write zeros and cannot pass by leaving the output alone.
    float out[3] = {9, 9, 9};
    EXPECT_EQ(FX_SampleVectorFields(c.p, out, 1, &i, FX_VECTOR_FIELD_ADD), c.inside) << c.p[0] << " " << c.p[1];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.v[k], 1e-5f) << c.p[0] << " " << c.p[1] << " axis " << k;
  }
  float out[3];
  EXPECT_FALSE(FX_SampleVectorFields(cases[0].p, out, 1, &i, FX_VECTOR_FIELD_SET)) << "a box of the other kind";
}

TEST_F(FxVectorFieldTest, ScaleStrengthAndTheConstantBoxesSwitch) {
  GridField g;
  const uint32_t i = static_cast<uint32_t>(Place(&g.field, 100, 0, 0, 0));
  // The point is 1.5 from the instance on each axis: outside the box of size 1, inside once the
  // scale of 2 stretches it to 2. There it lies at 1.5 / 2 = 0.75 of a cell, the value expected
  // below.
  const float p[3] = {101.5f, 1.5f, 1.5f};
  float out[3];
  EXPECT_FALSE(FX_SampleVectorFields(p, out, 1, &i, FX_VECTOR_FIELD_ADD));
  Instance(i)->scale = 2;
  EXPECT_TRUE(FX_SampleVectorFields(p, out, 1, &i, FX_VECTOR_FIELD_ADD)) << "the box doubles with the scale";
  EXPECT_EQ(out[0], 0) << "strength 0 adds nothing but still counts as inside";
  Instance(i)->strength = 1;
  FX_SampleVectorFields(p, out, 1, &i, FX_VECTOR_FIELD_ADD);
  EXPECT_NEAR(out[0], 0.75f, 1e-5f) << "cells of 2 units";
  Dvar_SetBoolByHash(FX_DVAR_HASH_VECTOR_FIELD_CONSTANT_BOXES, "", true);
  // Changed in place, so volume.data still points at the samples. A trilinear reading at 0.75
  // would mix this 7 with its neighbours; the constant reading returns it whole.
  g.samples[0] = 7;
  FX_SampleVectorFields(p, out, 1, &i, FX_VECTOR_FIELD_ADD);
  EXPECT_EQ(out[0], 7) << "every box reads as a constant: the data's first vector";
}

// An instance bolted to a turned frame samples in its own axes and pushes along them.
TEST_F(FxVectorFieldTest, AnAttachedInstanceWorksInItsAxes) {
  GridField g;
  const float v[3] = {1, 0, 0};
  g.samples.assign(v, v + 3);
  // Assigning to the vector may move its storage, so the pointer is set again. Three floats are
  // all it holds now, which is enough for a constant volume but not for a grid.
  g.volume.data = g.samples.data();
  g.volume.flags = FX_VECTOR_FIELD_CONSTANT;
  const uint32_t i = static_cast<uint32_t>(Place(&g.field, 0, 0, 0));
  FxVectorFieldInstance* inst = Instance(i);
  inst->attached = 1;
  // Each row is one local axis in world space.
  const float turned[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // first axis along world y
  std::copy(&turned[0][0], &turned[0][0] + 9, &inst->axes[0][0]);
  inst->offset[0] = 1;  // the box is [1, 2] along the first axis
  float out[3];
  // In local axes alongY becomes (1.5, 0, 0.5), inside the shifted box and on its lower face in
  // the second axis. alongX becomes (0.5, -1.5, 0.5), which misses on the first two axes.
  const float alongY[3] = {0, 1.5f, 0.5f}, alongX[3] = {1.5f, 0.5f, 0.5f};
  ASSERT_TRUE(FX_SampleVectorFields(alongY, out, 1, &i, FX_VECTOR_FIELD_ADD));
  EXPECT_NEAR(out[0], 0, 1e-6f);
  EXPECT_NEAR(out[1], 1, 1e-6f) << "the constant's first component turned onto world y";
  EXPECT_FALSE(FX_SampleVectorFields(alongX, out, 1, &i, FX_VECTOR_FIELD_ADD));
}

TEST_F(FxVectorFieldTest, TheTableFillsAndEmptiesByElement) {
  GridField g;
  // Odd slots go to element 3 and even ones to element 5, so unregistering 3 empties every second
  // slot.
  for (int n = 0; n < FX_VECTOR_FIELD_INSTANCE_LIMIT; ++n) ASSERT_EQ(Place(&g.field, 0, 0, 0, 1, n % 2 ? 3 : 5), n);
  EXPECT_EQ(Place(&g.field, 0, 0, 0), -1) << "all in use";
  FX_UnregisterVectorFields(3);
  EXPECT_EQ(Instance(0)->inUse, 1u);
  EXPECT_EQ(Instance(1)->inUse, 0u);
  EXPECT_EQ(Place(&g.field, 0, 0, 0), 1) << "the first free one";
  // A listed index whose instance went is skipped.
  const uint32_t gone = 3;
  const float p[3] = {0.5f, 0.5f, 0.5f};
  float out[3];
  EXPECT_FALSE(FX_SampleVectorFields(p, out, 1, &gone, FX_VECTOR_FIELD_ADD));
}

// Local clients register from their own threads: four at once fill the table with each slot
// taken once, and every instance holds the element that took it.
TEST_F(FxVectorFieldTest, RegistrationsFromSeveralThreadsNeverShareASlot) {
  // The threads fill the table exactly if the limit is a multiple of four; with a rest, the final
  // check for a full table would find free slots.
  constexpr int kThreads = 4, kEach = FX_VECTOR_FIELD_INSTANCE_LIMIT / kThreads;
  GridField g;
  std::atomic<int> ready{0};
  std::vector<std::vector<int>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads wait until all four have started, so that their registrations really overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      // A thread appends to its own inner vector and the outer one is never resized, so no lock is
      // needed. The results are read after the joins.
      for (int n = 0; n < kEach; ++n) taken[t].push_back(FX_RegisterVectorField(&g.field, kIdentity, 100u + t));
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<int> owner(FX_VECTOR_FIELD_INSTANCE_LIMIT, -1);
  for (int t = 0; t < kThreads; ++t) {
    for (int i : taken[t]) {
      // Stops before a -1 could be used as an index into owner.
      ASSERT_GE(i, 0) << "the table had room for all";
      EXPECT_EQ(owner[i], -1) << "slot " << i << " given twice";
      owner[i] = t;
      EXPECT_EQ(Instance(i)->elem, 100u + t) << "slot " << i;
    }
  }
  EXPECT_EQ(FX_RegisterVectorField(&g.field, kIdentity, 1), -1) << "full";
}

// Reach 10 and radius 10 meet below sqrt(200), and a full list ends the search.
TEST_F(FxVectorFieldTest, FieldsAreFoundWithinReachAndRadius) {
  GridField g;
  // The largest extent is 10, and the squares are added: 100 + 100 = 200. 14.1 squared is 198.81
  // and counts as near; 14.2 squared is 201.64 and does not, although 14.2 is less than 10 + 10.
  g.field.extents[1] = 10;
  Place(&g.field, 14.1f, 0, 0);
  Place(&g.field, 14.2f, 0, 0);
  Place(&g.field, 0, 0, 0);
  Place(&g.field, 0, 1, 0);
  const float at[3] = {0, 0, 0};
  uint32_t found[8];
  ASSERT_EQ(FX_FindVectorFieldsNear(at, 10, found, 8), 3);
  EXPECT_EQ(found[0], 0u);
  EXPECT_EQ(found[1], 2u);
  EXPECT_EQ(found[2], 3u);
  // With room for two, the search fills slots 0 and 2 and never reports slot 3.
  ASSERT_EQ(FX_FindVectorFieldsNear(at, 10, found, 2), 2);
  EXPECT_EQ(found[1], 2u);
}

TEST_F(FxVectorFieldTest, LoadCheckRefusesBoxesThatCannotBeSampled) {
  GridField good;
  // 99 is no index of a volume here, so a reported 0 must have been written by the check.
  uint32_t bad = 99;
  EXPECT_TRUE(FX_ValidateVectorField(&good.field, &bad));
  struct Case {
    const char* what;
    void (*spoil)(VectorFieldVolume*);
  };
  // A NaN makes ordered comparisons false, so a bounds test that looks just for a lower bound
  // above the upper would let it pass.
  const Case cases[] = {
      {"zero cell", [](VectorFieldVolume* v) { v->cellSize[1] = 0; }},
      {"negative cell", [](VectorFieldVolume* v) { v->cellSize[2] = -1; }},
      {"no samples", [](VectorFieldVolume* v) { v->height = 0; }},
      {"no data", [](VectorFieldVolume* v) { v->data = nullptr; }},
      {"NaN bound", [](VectorFieldVolume* v) { v->maxs[0] = std::nanf(""); }},
  };
  for (const Case& c : cases) {
    // A new grid per case keeps one case's damage out of the next.
    GridField g;
    c.spoil(&g.volume);
    bad = 99;
    EXPECT_FALSE(FX_ValidateVectorField(&g.field, &bad)) << c.what;
    EXPECT_EQ(bad, 0u) << c.what;
  }
  GridField constant;
  constant.volume.flags = FX_VECTOR_FIELD_CONSTANT;
  constant.volume.cellSize[0] = 0;
  EXPECT_TRUE(FX_ValidateVectorField(&constant.field, &bad)) << "a constant box has no cells";
  GridField unheld;
  // volumeCount is still 1, so the check must notice the null pointer before it reads the first
  // volume.
  unheld.field.volumes = nullptr;
  bad = 99;
  EXPECT_FALSE(FX_ValidateVectorField(&unheld.field, &bad)) << "boxes counted but absent";
  EXPECT_EQ(bad, 0u);
}

}  // namespace
