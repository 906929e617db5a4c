#pragma once
// The Vulkan device with the validation layers on and code-zone compute programs compiled from
// the renderer's GLSL, for tests that run the renderer's compute passes on lavapipe; what a test
// makes through Buffer, View and Shader is released before the device goes, and the layers must
// have said nothing.

#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "database/db_test_support.h"
#include "platform/gpu_device.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_compute_cmds.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"
#include "support/render_recording_fixture.h"
#include "support/shader_files.h"

namespace q7test {

struct CodeComputeProgram {
  const char* name;  // the code table's ("cs_fence/cs_nop")
  const char* file;  // its SPIR-V ("nop.comp.spv")
};

class CodeComputeVulkanTest : public DatabaseTest {
 protected:
  // Skips the test without a Vulkan device or its validation layers.
  void StartDevice(const CodeComputeProgram* programs, size_t count) {
    DatabaseTest::SetUp();
    PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    BeginZone(1, "code_post_gfx_mp", 0x1);
    TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
    TestRegister(ASSET_TYPE_MATERIAL, "override_material", 5);
    TestRegister(ASSET_TYPE_COMPUTESHADER, "nodefault", 4);
    for (size_t i = 0; i < count; i++) TestRegister(ASSET_TYPE_COMPUTESHADER, programs[i].name, 1);
    R_InitCodeMaterials();
    running_ = true;
    for (size_t i = 0; i < count; i++) {
      auto* record = const_cast<ComputeShader*>(R_FindCodeComputeShader(programs[i].name));
      ASSERT_NE(record, nullptr) << programs[i].name;
      record->shader = Shader(GPU_STAGE_COMPUTE, programs[i].file);
      ASSERT_NE(record->shader, nullptr) << programs[i].name;
    }
  }
  // A test's own releases come first (`running_` says whether it started), then this.
  void TearDown() override {
    if (running_) {
      for (GpuView* v : views_) Gpu_ReleaseView(v);
      for (GpuBuffer* b : buffers_) Gpu_ReleaseBuffer(b);
      for (GpuShader* s : shaders_) Gpu_ReleaseShader(s);
      R_ClearCodeMaterials();
    }
    Gpu_DestroyDevice();
    if (running_) {
      EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
    }
    R_ForgetAllBuffers();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
    DatabaseTest::TearDown();
  }
  GpuShader* Shader(GpuShaderStage stage, const char* file) {
    const std::vector<uint32_t> code = ReadShader(file);
    EXPECT_FALSE(code.empty()) << file;
    GpuShader* shader = code.empty() ? nullptr : Gpu_CreateShader(stage, code.data(), code.size() * 4);
    EXPECT_NE(shader, nullptr) << file;
    if (shader) shaders_.push_back(shader);
    return shader;
  }
  GpuBuffer* Buffer(uint32_t kind, size_t bytes, const void* data) {
    buffers_.push_back(Gpu_CreateBuffer(kind, static_cast<uint32_t>(bytes), data));
    return buffers_.back();
  }
  GpuView* View(GpuViewKind kind, GpuBuffer* buffer, size_t bytes) {
    views_.push_back(Gpu_CreateBufferView(kind, buffer, 0, static_cast<uint32_t>(bytes / 4)));
    return views_.back();
  }

  bool running_ = false;
  std::vector<GpuShader*> shaders_;
  std::vector<GpuBuffer*> buffers_;
  std::vector<GpuView*> views_;
};

}  // namespace q7test
