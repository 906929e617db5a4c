#pragma once
// A fixture for the drawing tests: a fresh effects system with its settings, code-mesh streams
// over the test's own buffers, and the culling view at the origin looking along +x.

#include <memory>

#include "fx/fx_test_defs.h"
#include "fx/fx_test_dvars.h"
#include "fx/fx_test_stream.h"

class FxDrawTestBase : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    FxTest_ResetDvars(true);
    buffers = std::make_unique<TestCodeMeshBuffers>();
    FxTest_LookAlongX(&sys->cullView);
  }
  void TearDown() override {
    buffers.reset();
    FxSystemTestBase::TearDown();
    FxTest_ResetDvars(false);
  }
  std::unique_ptr<TestCodeMeshBuffers> buffers;
  TestEffectMaterial material;
};
