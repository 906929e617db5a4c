// 10^5 draws of one material pass whose code constants do not change (per primitive: four
// vectors; per object: a 4-row matrix; stable: a texture and its sampler), bound through the
// shader binding, against the same draws with every argument register forgotten before each
// draw, so that each group is copied and its buffer mapped and rewritten every time. The
// recording device logs each call; "device_calls" is the calls one pass of 10^5 draws made.
// Compare the two lines of one run.
#include <benchmark/benchmark.h>

#include "bench_recording_renderer.h"

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_objects.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"

// Measures the processor cost of binding a pass's arguments when their values stay the same.
// BenchSetUp builds one material by hand on the recording device, and RunDraws repeats the
// technique, pass, shader and argument calls for it, with no draw call of its own. The two
// benchmarks differ in one flag, which decides whether the cached argument keys are invalidated
// before each repetition. The material is static and shared by both, while the code state and the
// cache are set up afresh on each call of RunDraws.
constexpr int kDraws = 100000;
constexpr int kTechType = 8;
constexpr uint16_t kSet = 1;
constexpr uint32_t kBufferBytes = 64 * 16;

namespace {

// Holds everything the material refers to. Its members point at one another, so the object must
// not be copied or moved, and the two vectors must not be resized once their data pointers are
// taken.
struct BenchMaterial {
  uint8_t code[4] = {1, 2, 3, 4};
  VertexShader vs = {};
  PixelShader ps = {};
  VertexDecl decl = {};
  MaterialStateEntry state = {};
  MaterialTextureDef texture = {};
  GfxImage image = {};
  Material material = {};
  TechSet techSet = {};
  std::vector<uint8_t> technique;
  std::vector<MaterialShaderArgument> args;
};

MaterialShaderArgument Arg(uint8_t kind, uint8_t stages, uint16_t dest, uint32_t value) {
  MaterialShaderArgument a = {};
  a.kind = kind;
  a.stageMask = stages;
  a.dest = dest;
  a.value = value;
  return a;
}

BenchMaterial* BenchSetUp() {
  static BenchMaterial* m = nullptr;
  // The benchmark library may enter a benchmark function several times, so the renderer and the
  // material are made on the first call and kept for the whole run.
  if (m) return m;
  Bench_StartRecordingRenderer();
  R_InitRasterizerStates();
  R_InitConstantBuffers();
  static GpuBuffer* buffers[3];  // the sets keep the arrays they are given
  // One buffer of kBufferBytes per kind. The array above has three entries, so R_CB_KIND_COUNT
  // must not exceed 3.
  for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) R_CreateConstantBufferSet(kind, kSet, &buffers[kind], &kBufferBytes, 1);
  m = new BenchMaterial;
  m->vs.name = "vs_bench";
  m->vs.shader = Gpu_CreateShader(GPU_STAGE_VERTEX, m->code, sizeof(m->code));
  m->ps.name = "ps_bench";
  m->ps.shader = Gpu_CreateShader(GPU_STAGE_PIXEL, m->code, sizeof(m->code));
  const uint8_t routing[] = {0, 0, 0, 1, 2, 0, 2, 6, 0};
  memcpy(m->decl.layouts, routing, sizeof(routing));
  R_CreateVertexDeclLayouts(m->decl.layouts, 3, &m->vs);
  m->image.bytes0[8] = 1;
  m->image.mapType = R_IMAGE_MAP_2D;
  // The texture and sampler arguments below carry this same hash, which is how they refer to this
  // table entry.
  m->texture.nameHash = 0xA1;
  m->texture.samplerState = 0x62;
  m->texture.image = &m->image;
  // The order matters: the pass splits this list by counts into four per-primitive arguments, one
  // per-object and two stable ones. The top byte of a constant's value is its number of rows, 1
  // for a vector and 4 for the matrix. Destination 0 appears again for the matrix because each
  // group has its own buffer.
  m->args = {Arg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_GAMETIME | 1u << 24),
             Arg(R_ARG_CODE_CONST, 0, 1, CONST_SRC_CODE_SYSTEMTIME | 1u << 24),
             Arg(R_ARG_CODE_CONST, 0, 2, CONST_SRC_CODE_EYEOFFSET | 1u << 24),
             Arg(R_ARG_CODE_CONST, 0, 3, CONST_SRC_CODE_MATERIAL_COLOR | 1u << 24),
             Arg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_MATRIX0 | 4u << 24),
             Arg(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 0, 0xA1),
             Arg(R_ARG_MATERIAL_SAMPLER, MATERIAL_ARG_STAGE_PIXEL, 0, 0xA1)};
  // Zeroed raw storage with room for the header and one pass behind it, which matches passCount.
  m->technique.assign(sizeof(MaterialTechnique) + sizeof(MaterialPass), 0);
  auto* technique = reinterpret_cast<MaterialTechnique*>(m->technique.data());
  technique->name = "tech_bench";
  technique->passCount = 1;
  MaterialPass& pass = technique->passes[0];
  pass.vertexShader = &m->vs;
  pass.vertexDecl = &m->decl;
  pass.pixelShader = &m->ps;
  // Must name the set created above, since that is where the buffers were registered.
  pass.zoneIndex = kSet;
  // The sum, 4 + 1 + 2 = 7, has to equal the length of args.
  const uint8_t counts[3] = {4, 1, 2};
  for (int g = 0; g < 3; g++) {
    pass.argumentCounts[g] = counts[g];
    pass.constantBufferSizes[g] = kBufferBytes;
  }
  pass.arguments = m->args.data();
  m->techSet.techniques[kTechType] = technique;
  m->material.info.name = "mtl_bench";
  m->material.techniqueSet = &m->techSet;
  m->material.textureTable = &m->texture;
  m->material.textureCount = 1;
  m->material.stateTable = &m->state;
  m->material.stateCount = 1;
  memset(m->material.constantBufferIndex, 0xFF, sizeof(m->material.constantBufferIndex));
  return m;
}

void RunDraws(benchmark::State& state, bool forgetRegisters) {
  BenchMaterial* m = BenchSetUp();
  static GfxCodeState codeState;
  R_InitCodeState(&codeState, R_GetDefaultCodeStateTemplate(), false);
  // Set once, before the loop; nothing in the loop writes them, so the values are the same for
  // each draw.
  for (int i : {CONST_SRC_CODE_GAMETIME, CONST_SRC_CODE_SYSTEMTIME, CONST_SRC_CODE_EYEOFFSET,
                CONST_SRC_CODE_MATERIAL_COLOR}) {
    R_SetCodeConstant(&codeState, i, 1, 2, 3, 4);
  }
  static GfxGpuStateCache cache;
  cache.context = nullptr;
  // Done once per call and not per iteration, so without forgetting, later iterations start with
  // the registers already bound.
  R_ResetGpuStateCache(&cache);
  const GfxCmdBufContext context = {&codeState, &cache};
  int calls = 0;
  for (auto _ : state) {
    Gpu_ClearRecords();
    int counted = 0;
    for (int i = 0; i < kDraws; i++) {
      if (forgetRegisters) {
        for (GfxShaderArgGroup& group : cache.bind.groups) {
          // An invalid key matches no argument, so the calls below treat each register as changed.
          // The time spent in these loops is part of that variant's result.
          for (uint64_t& key : group.keys) key = R_ARG_KEY_INVALID;
        }
      }
      // The technique and pass come first because they select the shaders and the argument lists
      // that the later calls bind.
      R_SetupTechnique(&cache, &m->material, kTechType);
      R_SetupPass(context, 0);
      R_SetVertexShader(&cache);
      R_SetPerPrimitiveArgs(context);
      R_SetPerObjectArgs(context);
      R_SetStableArgs(context);
      // The log keeps its newest lines only: count as it goes.
      if (Gpu_GetRecordCount() > GPU_RECORD_CAPACITY / 2) {
        counted += Gpu_GetRecordCount();
        Gpu_ClearRecords();
      }
    }
    // Adds what was logged since the last clearing. The value is overwritten in each iteration, so
    // the counter reports the last pass and not a sum over all of them.
    calls = counted + Gpu_GetRecordCount();
  }
  state.counters["device_calls"] = calls;
}

void BM_UnchangedConstantsBindNothing(benchmark::State& state) { RunDraws(state, false); }
void BM_EveryDrawUploadsAgain(benchmark::State& state) { RunDraws(state, true); }

}  // namespace

// No iteration count is fixed here, so the library chooses one, and the time shown is for a whole
// pass of kDraws repetitions.
BENCHMARK(BM_UnchangedConstantsBindNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryDrawUploadsAgain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
