/*
 * Drives the binding of a material's technique and passes on a recording device and checks which
 * device calls result. A fixture builds one material in memory, and its draw helper runs the
 * binding steps in order: technique, pass, vertex shader, then the three argument groups. The
 * state cache carries what is bound from one draw to the next, so most tests draw, clear the
 * records, change one thing and draw again, counting the calls that remain. Others provoke the
 * errors raised for arguments that do not fit their tables. The last ones go through callers of
 * the same path, the mesh quads and the 2-D batch.
 */
#include "render/backend/r_shader_binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/backend/r_state_objects.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"
#include "render/resources/r_tess.h"
#include "support/expect_error.h"
#include "support/material_args.h"
#include "support/render_recording_fixture.h"

namespace {

// The index under which the fixture's constant buffers are created, its passes look them up and
// TearDown releases them; all three have to agree.
constexpr uint16_t kSet = 1;
constexpr int kTechType = 8;
// 80 registers of four floats, 16 bytes each, which makes 1280 bytes.
constexpr uint32_t kBufferBytes = 80 * 16;

// Packs the source into one word: the index in bits 0-15, the first row in bits 16-23 and the row
// count in bits 24-31. Index 349 with two rows from row 0 becomes 0x0200015D. A plain vector
// counts as one row.
MaterialShaderArgument CodeConst(uint16_t dest, uint16_t index, uint8_t firstRow = 0, uint8_t rows = 1) {
  MaterialShaderArgument a = {};
  a.kind = R_ARG_CODE_CONST;
  a.dest = dest;
  a.value = uint32_t(index) | uint32_t(firstRow) << 16 | uint32_t(rows) << 24;
  return a;
}
// Arguments are the kind, the stage mask, the destination slot and the source, which is a table
// index for code textures and samplers and a name hash for material ones.
constexpr auto Slot = q7test::ShaderArg;

// One pass of a technique, its arguments given per group.
struct PassSpec {
  // Index 0 is applied by R_SetPerPrimitiveArgs, 1 by R_SetPerObjectArgs and 2 by R_SetStableArgs.
  std::vector<MaterialShaderArgument> groups[3];
  bool hull = false;
};

// A material with one technique of type 8, on the recording device: shaders, a vertex
// declaration fed by formats 0 and 1, a constant-buffer configuration of 1280 bytes per group
// and a code state.
class ShaderBindingTest : public RecordingDeviceTest {
 protected:
  // The order matters: the constant-buffer sets follow R_InitConstantBuffers, and the vertex
  // shader exists before the declaration's layouts are created against it.
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_InitRasterizerStates();
    R_InitConstantBuffers();
    for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) {
      // One buffer per kind, whose address is returned in buffers_ so that tests can compare it
      // with what the cache says is bound.
      R_CreateConstantBufferSet(kind, kSet, &buffers_[kind], &kBufferBytes, 1);
    }
    code_[0] = 0x11;
    vs_.name = "vs_test";
    vs_.shader = Gpu_CreateShader(GPU_STAGE_VERTEX, code_, sizeof(code_));
    ps_.name = "ps_test";
    ps_.shader = Gpu_CreateShader(GPU_STAGE_PIXEL, code_, sizeof(code_));
    hs_.name = "hs_test";
    hs_.shader = Gpu_CreateShader(GPU_STAGE_HULL, code_, sizeof(code_));
    // Three bytes per entry, the first naming the component it routes, so these 9 bytes are the 3
    // entries passed below. They sit in the storage that the call then fills with the layouts, and
    // are gone afterwards.
    const uint8_t routing[] = {0, 0, 0, 1, 2, 0, 2, 6, 0};  // position, colour, texcoord 0
    memcpy(decl_.layouts, routing, sizeof(routing));
    R_CreateVertexDeclLayouts(decl_.layouts, 3, &vs_);
    for (MaterialStateEntry& e : states_) e = {};
    textures_[0] = {};
    // Table order matters to the texture arguments: 0xA1 is entry 0 and 0xB2 entry 1, and passes
    // have to name them in that order.
    textures_[0].nameHash = 0xA1;
    textures_[0].samplerState = 0x62;
    textures_[0].image = &images_[0];
    textures_[1] = {};
    textures_[1].nameHash = 0xB2;
    textures_[1].samplerState = 0x07;
    textures_[1].image = &images_[1];
    for (GfxImage& image : images_) {
      image = {};
      image.bytes0[8] = 1;  // a view (never dereferenced by the recording device's cache)
      image.mapType = R_IMAGE_MAP_2D;
    }
    memset(&material_, 0, sizeof(material_));
    material_.info.name = "mtl_test";
    material_.techniqueSet = &techSet_;
    material_.textureTable = textures_;
    material_.textureCount = 2;
    material_.stateTable = states_;
    material_.stateCount = 4;
    memset(material_.constantBufferIndex, 0xFF, sizeof(material_.constantBufferIndex));
    techSet_ = {};
    techSet_.name = "ts_test";
    state_ = std::make_unique<GfxCodeState>();
    R_InitCodeState(state_.get(), R_GetDefaultCodeStateTemplate(), false);
    cache_ = std::make_unique<GfxGpuStateCache>();
    cache_->context = nullptr;
    R_ResetGpuStateCache(cache_.get());
    // Set after the reset, so that the reset cannot replace it. Format 0 is one the declaration
    // has a layout for.
    cache_->vertexFormat = 0;
    // Last, so that a test counts its own calls and not those of the set-up.
    Gpu_ClearRecords();
  }
  // Undoes SetUp from the outside in: the layouts and the zone's set go while the constant-buffer
  // and state-object systems still run, and the device goes last.
  void TearDown() override {
    R_ReleaseAllZoneBuffers();
    R_ReleaseMaterialStateSet(kSet);
    R_ShutdownConstantBuffers();
    R_ShutdownStateObjects();
    RecordingDeviceTest::TearDown();
  }

  // The technique of type 8 with these passes.
  void SetPasses(const std::vector<PassSpec>& passes) {
    // The passes lie directly behind the technique's header, so one zeroed block holds both.
    // Reassigning it may move it, so a technique pointer from an earlier SetPasses must not be
    // used again.
    storage_.assign(sizeof(MaterialTechnique) + passes.size() * sizeof(MaterialPass), 0);
    args_.clear();
    // Sized before the loop, because each pass keeps a raw pointer into its own vector.
    args_.resize(passes.size());
    auto* technique = reinterpret_cast<MaterialTechnique*>(storage_.data());
    technique->name = "tech_test";
    technique->passCount = static_cast<uint16_t>(passes.size());
    for (size_t p = 0; p < passes.size(); p++) {
      MaterialPass& pass = technique->passes[p];
      pass.vertexShader = &vs_;
      pass.vertexDecl = &decl_;
      pass.pixelShader = &ps_;
      pass.hullShader = passes[p].hull ? &hs_ : nullptr;
      pass.zoneIndex = kSet;
      for (int g = 0; g < 3; g++) {
        // All arguments of a pass lie in one array, group after group, and the counts are the only
        // division: FullPass gives 2, 1 and 3, so its stable arguments start at index 3.
        pass.argumentCounts[g] = static_cast<uint8_t>(passes[p].groups[g].size());
        // Each group claims all its registers, which must not exceed the buffer made in SetUp.
        pass.constantBufferSizes[g] = static_cast<uint16_t>(R_ARG_REGISTERS[g] * 16);
        args_[p].insert(args_[p].end(), passes[p].groups[g].begin(), passes[p].groups[g].end());
      }
      // Taken after the last insert, since growing the vector can move its elements.
      pass.arguments = args_[p].data();
    }
    // The other types keep a null entry, so the set has no technique for them.
    techSet_.techniques[kTechType] = technique;
  }

  GfxCmdBufContext Context() { return {state_.get(), cache_.get()}; }

  // What the drawing code does for one draw with pass p (on the test's context unless given one).
  void Draw(uint32_t p, GfxGpuStateCache* cache = nullptr) {
    if (!cache) cache = cache_.get();
    const GfxCmdBufContext context = {state_.get(), cache};
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(R_SetupTechnique(cache, &material_, kTechType));
    R_SetupPass(context, p);
    R_SetVertexShader(cache);
    R_SetPerPrimitiveArgs(context);
    R_SetPerObjectArgs(context);
    R_SetStableArgs(context);
  }

  // The cache's CPU copy of one register of a group, as four floats. It shows what was last
  // written without mapping the device buffer.
  const float* Staging(int group, int reg) const { return cache_->bind.groups[group].staging[reg]; }

  uint8_t code_[4] = {};
  GpuBuffer* buffers_[3] = {};
  VertexShader vs_ = {};
  PixelShader ps_ = {};
  HullShader hs_ = {};
  VertexDecl decl_ = {};
  MaterialStateEntry states_[4];
  MaterialTextureDef textures_[2];
  GfxImage images_[2];
  Material material_;
  TechSet techSet_;
  // Holds the technique and its passes as raw bytes. Like args_, it has to live as long as draws
  // use the technique, because the technique set and the passes point into both.
  std::vector<uint8_t> storage_;
  std::vector<std::vector<MaterialShaderArgument>> args_;
  std::unique_ptr<GfxCodeState> state_;
  std::unique_ptr<GfxGpuStateCache> cache_;
};

// Gives every group at least one argument, so that all three buffers take part in a draw: two
// groups have constants, the third only textures and a sampler.
PassSpec FullPass() {
  PassSpec pass;
  pass.groups[0] = {CodeConst(0, CONST_SRC_CODE_GAMETIME), Slot(R_ARG_CODE_SAMPLER, MATERIAL_ARG_STAGE_PIXEL, 2, 1)};
  pass.groups[1] = {CodeConst(0, CONST_SRC_CODE_WORLD_MATRIX0, 0, 4)};
  pass.groups[2] = {Slot(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 0, 0xA1),
                    Slot(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 1, 0xB2),
                    Slot(R_ARG_MATERIAL_SAMPLER, MATERIAL_ARG_STAGE_PIXEL, 0, 0xA1)};
  return pass;
}

// The cache compares each constant's source with what it last wrote, so the same sources cost
// nothing. The first draw still maps all three buffers, even that of the stable group, which has
// no constants here.
TEST_F(ShaderBindingTest, UnchangedConstantsMapAndBindNothingOnTheSecondDraw) {
  SetPasses({FullPass()});
  R_SetCodeConstant(state_.get(), CONST_SRC_CODE_GAMETIME, 1, 2, 3, 4);
  Draw(0);
  EXPECT_EQ(Gpu_CountRecords("Map"), 3) << "every group's buffer was bound for the first time";
  EXPECT_EQ(Staging(0, 0)[2], 3.0f);
  EXPECT_EQ(cache_->pixelImages[1], R_GetImageResourceOfImage(&images_[1]));

  Gpu_ClearRecords();
  Draw(0);
  // The condition keeps the failure message from asking for record 0 of an empty list.
  EXPECT_EQ(Gpu_GetRecordCount(), 0) << (Gpu_GetRecordCount() ? Gpu_GetRecord(0) : "");

  // A new value of one constant rewrites its group's buffer alone, and binds nothing.
  R_SetCodeConstant(state_.get(), CONST_SRC_CODE_GAMETIME, 5, 6, 7, 8);
  Gpu_ClearRecords();
  Draw(0);
  EXPECT_EQ(Gpu_CountRecords("Map"), 1);
  EXPECT_EQ(Gpu_CountRecords("Unmap"), 1);
  // Map and Unmap account for both records, which leaves no room for a bind.
  EXPECT_EQ(Gpu_GetRecordCount(), 2);
  EXPECT_EQ(Staging(0, 0)[0], 5.0f);
}

// A context that takes over the immediate context's state has none of its constant buffers
// bound and none of its registers written.
TEST_F(ShaderBindingTest, AContextTakingOverTheStateBindsAndWritesAgain) {
  SetPasses({FullPass()});
  GfxGpuStateCache* immediate = R_GetImmediateStateCache();
  R_ResetGpuStateCache(immediate);
  immediate->vertexFormat = 0;
  GfxCmdBufContext context = {state_.get(), immediate};
  ASSERT_TRUE(R_SetupTechnique(immediate, &material_, kTechType));
  R_SetupPass(context, 0);
  R_SetVertexShader(immediate);
  // Stops after the first group, so the immediate cache has a bound buffer and written registers
  // that the other context could wrongly take as its own.
  R_SetPerPrimitiveArgs(context);
  // The cache needs a command buffer of its own before it takes over the state, and gives the
  // state back before that buffer is released.
  cache_->context = Gpu_CreateCommandBuffer();
  R_AcquireGpuState(0, cache_.get());
  Gpu_ClearRecords();
  Draw(0);
  // Three groups times two stages; without a hull shader, the hull and domain stages get none.
  EXPECT_EQ(Gpu_CountRecords("SetConstantBuffers"), 6) << "slots 0 to 2 of the vertex and pixel stages";
  EXPECT_EQ(Gpu_CountRecords("Map"), 3);
  R_ReleaseGpuState(0, cache_.get());
  Gpu_ReleaseCommandBuffer(cache_->context);
  // The immediate cache is shared by the whole program, so what this test's material left in it is
  // cleared.
  R_ResetGpuStateCache(immediate);
}

// A zone's state set goes with its zone while the immediate context has its constant buffers
// bound: the cache holds none of them after, and the set the zone brings next time is bound on
// its first draw, whatever addresses its buffers take.
TEST_F(ShaderBindingTest, TheImmediateContextHoldsNoReleasedZoneBuffer) {
  SetPasses({FullPass()});
  GfxGpuStateCache* immediate = R_GetImmediateStateCache();
  R_ResetGpuStateCache(immediate);
  immediate->vertexFormat = 0;
  Draw(0, immediate);
  for (int g = 0; g < R_ARG_GROUP_COUNT; g++) {
    ASSERT_EQ(immediate->bind.argBuffers[g], buffers_[g]) << g;
    // With a single reference, the release below really ends the buffer's life.
    ASSERT_EQ(R_GetBufferReferences(buffers_[g]), 1u) << "the zone's own buffer, shared with no other set";
  }
  R_ReleaseMaterialStateSet(kSet);
  // The new buffers may be given the old addresses. A pointer left here would then compare equal
  // and the bind would be skipped.
  for (int g = 0; g < R_ARG_GROUP_COUNT; g++) EXPECT_EQ(immediate->bind.argBuffers[g], nullptr) << g;
  for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) {
    R_CreateConstantBufferSet(kind, kSet, &buffers_[kind], &kBufferBytes, 1);
  }
  Gpu_ClearRecords();
  Draw(0, immediate);
  EXPECT_EQ(Gpu_CountRecords("SetConstantBuffers"), 6) << "slots 0 to 2 of the vertex and pixel stages";
  for (int g = 0; g < R_ARG_GROUP_COUNT; g++) EXPECT_EQ(immediate->bind.argBuffers[g], buffers_[g]) << g;
  R_ResetGpuStateCache(immediate);
}

TEST_F(ShaderBindingTest, AConstantOverAMatrixRowMakesTheMatrixUploadAgain) {
  PassSpec matrix, single;
  // The matrix takes registers 10 to 13 and the single constant register 12, which is the matrix's
  // third row.
  matrix.groups[0] = {CodeConst(10, CONST_SRC_CODE_WORLD_MATRIX0, 0, 4)};
  single.groups[0] = {CodeConst(12, CONST_SRC_CODE_GAMETIME)};
  SetPasses({matrix, single});
  GfxMatrix* world = R_GetWorld0ForWrite(state_.get());
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) world->m[r][c] = float(10 * r + c);
  R_SetCodeConstant(state_.get(), CONST_SRC_CODE_GAMETIME, -1, -1, -1, -1);
  Draw(0);
  Draw(1);
  // The matrix itself does not change between the draws. Comparing only its source would skip the
  // upload and leave -1 in register 12.
  EXPECT_EQ(Staging(0, 12)[0], -1.0f);
  Gpu_ClearRecords();
  Draw(0);
  EXPECT_EQ(Gpu_CountRecords("Map"), 1);
  for (int r = 0; r < 4; r++) EXPECT_EQ(Staging(0, 10 + r)[1], float(10 * r + 1)) << "row " << r;
}

TEST_F(ShaderBindingTest, APassWithAHullShaderUploadsEveryDraw) {
  PassSpec pass;
  pass.hull = true;
  pass.groups[0] = {CodeConst(0, CONST_SRC_CODE_GAMETIME)};
  SetPasses({pass});
  Draw(0);
  // One call per stage, all for slot 0: the groups without arguments bind nothing, although the
  // pass gives them a buffer size.
  EXPECT_EQ(Gpu_CountRecords("SetConstantBuffers"), 4) << "slot 0 of the vertex, pixel, hull and domain stages";
  for (int draw = 0; draw < 2; draw++) {
    Gpu_ClearRecords();
    Draw(0);
    // Nothing has changed, yet the group is written again on each draw; only the bind is saved.
    EXPECT_EQ(Gpu_CountRecords("Map"), 1);
    EXPECT_EQ(Gpu_CountRecords("SetConstantBuffers"), 0);
  }
}

TEST_F(ShaderBindingTest, SamplersAreLimitedToTheMaximumFilterLevel) {
  PassSpec pass;
  // One argument can serve several stages: the mask puts code sampler 6 into slot 3 of both the
  // pixel and the vertex stage.
  pass.groups[0] = {Slot(R_ARG_CODE_SAMPLER, MATERIAL_ARG_STAGE_PIXEL | MATERIAL_ARG_STAGE_VERTEX, 3, 6)};
  pass.groups[2] = {Slot(R_ARG_MATERIAL_SAMPLER, MATERIAL_ARG_STAGE_DOMAIN, 4, 0xB2)};
  SetPasses({pass});
  // The filter level is in the low three bits. Level 5 of 0x65 is lowered to 2 and the upper bits
  // stay, which gives 0x62.
  state_->constants.samplers[6] = 0x65;
  state_->maxFilterLevel = 2;
  Draw(0);
  EXPECT_EQ(cache_->pixelSamplers[3], 0x62);
  EXPECT_EQ(cache_->vertexSamplers[3], 0x62);
  EXPECT_EQ(cache_->domainSamplers[4], 0x02) << "level 7 of 0x07 lowered to 2";
}

TEST_F(ShaderBindingTest, MissingTechniqueStoresNothing) {
  SetPasses({FullPass()});
  // A failed set-up must leave the cache alone, or a caller that skips the draw would find a
  // material bound without its technique.
  EXPECT_FALSE(R_SetupTechnique(cache_.get(), &material_, kTechType + 1));
  EXPECT_EQ(cache_->bind.material, nullptr);
  EXPECT_FALSE(R_SetupTechnique(cache_.get(), nullptr, kTechType));
  EXPECT_TRUE(R_SetupTechnique(cache_.get(), &material_, kTechType));
  EXPECT_EQ(cache_->bind.technique, techSet_.techniques[kTechType]);
}

TEST_F(ShaderBindingTest, AVertexFormatTheDeclarationCannotFeedIsFatal) {
  SetPasses({FullPass()});
  ASSERT_TRUE(R_SetupTechnique(cache_.get(), &material_, kTechType));
  R_SetupPass(Context(), 0);
  // The format may change after the pass is set up: R_SetVertexShader looks the layout up again
  // and needs no new pass.
  cache_->vertexFormat = 1;
  R_SetVertexShader(cache_.get());
  EXPECT_EQ(cache_->inputLayout, R_GetVertexDeclLayout(&decl_, 1));
  // The declaration has no layout for format 7. The message takes its names from the shader of the
  // current pass and the material given to R_SetupTechnique.
  cache_->vertexFormat = 7;
  Q7_EXPECT_COM_ERROR(R_SetVertexShader(cache_.get()), ERR_FATAL,
                      "Vertex type 7 doesn't have the information used by shader vs_test in material mtl_test\n");
}

TEST_F(ShaderBindingTest, ACodeTextureWithoutAnImageNamesItsSlot) {
  R_ResetBackEndTextures();
  // The state is filled again from the template once the textures are reset, since it would
  // otherwise keep what SetUp put into it.
  R_InitCodeState(state_.get(), R_GetCodeStateTemplate(), false);
  PassSpec pass;
  pass.groups[0] = {Slot(R_ARG_CODE_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 0, 20)};
  SetPasses({pass});
  ASSERT_TRUE(R_SetupTechnique(cache_.get(), &material_, kTechType));
  // The pass itself is accepted; the empty slot is noticed only when the argument is applied.
  R_SetupPass(Context(), 0);
  Q7_EXPECT_COM_ERROR(R_SetPerPrimitiveArgs(Context()), ERR_DROP,
                      "Tried to use 'attenuationSampler' when it isn't valid\n");
}

// Records from a zone that would index past a table are refused with a drop error.
TEST_F(ShaderBindingTest, ArgumentsOutsideTheirTablesAreRefused) {
  MaterialShaderArgument literal = Slot(R_ARG_LITERAL_CONST, 0, 0, 0);
  // Static, because the argument holds a pointer to these floats and not a copy.
  static const float kFour[4] = {1, 2, 3, 4};
  literal.literal = reinterpret_cast<const uint8_t*>(kFour);
  const struct {
    const char* what;
    // Each case passes one limit: four rows from register 78 would end at 81, past the 80 a buffer
    // holds, and rows 2 to 4 of a matrix go beyond its row 3. The text is a fragment of the
    // expected message.
    int group;
    MaterialShaderArgument arg;
    const char* text;
  } cases[] = {
      {"rows past the group", 0, CodeConst(78, CONST_SRC_CODE_WORLD_MATRIX0, 0, 4), "register"},
      {"a constant past the table", 0, CodeConst(0, 422), "constant"},
      {"a vector array past the vectors", 0, CodeConst(0, 349, 0, 2), "constant"},
      {"matrix rows past the fourth", 1, CodeConst(0, CONST_SRC_CODE_WORLD_MATRIX0, 2, 3), "matrix rows"},
      {"a code texture past the table", 0, Slot(R_ARG_CODE_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 0, 79), "code texture"},
      {"a literal outside the stable group", 1, literal, "type"},
      {"an unknown type", 2, Slot(9, 0, 0, 0), "type"},
      {"a texture the material lacks", 2, Slot(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 0, 0xC3),
       "no texture 0x000000c3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PassSpec pass;
    pass.groups[c.group] = {c.arg};
    SetPasses({pass});
    Q7_EXPECT_COM_ERROR(Draw(0), ERR_DROP, c.text);
  }
  // A pass whose buffer size passes the buffer it names (or the group's registers).
  PassSpec wide;
  wide.groups[0] = {CodeConst(0, CONST_SRC_CODE_GAMETIME)};
  SetPasses({wide});
  // Patched after SetPasses, which would otherwise write the full group size over it. 1280 + 16 =
  // 1296 is one register more than the buffer has.
  reinterpret_cast<MaterialTechnique*>(storage_.data())->passes[0].constantBufferSizes[0] = kBufferBytes + 16;
  Q7_EXPECT_COM_ERROR(Draw(0), ERR_DROP, "buffer size 1296");
  // The errors above broke off their draws halfway, so the draws below start from a reset cache.
  R_ResetGpuStateCache(cache_.get());
  // Table order is the search order: a texture named before the one found last is not found.
  PassSpec reversed;
  // 0xB2 is found at entry 1 and the search for 0xA1 goes on from there, so entry 0 is not looked
  // at again.
  reversed.groups[2] = {Slot(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 0, 0xB2),
                        Slot(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 1, 0xA1)};
  SetPasses({reversed});
  Q7_EXPECT_COM_ERROR(Draw(0), ERR_DROP, "no texture 0x000000a1");
  // A literal in the stable group is written every draw.
  PassSpec stable;
  stable.groups[2] = {literal};
  SetPasses({stable});
  Draw(0);
  Gpu_ClearRecords();
  Draw(0);
  // Nothing changed since the previous draw, so this map comes from the literal alone.
  EXPECT_EQ(Gpu_CountRecords("Map"), 1);
  EXPECT_EQ(Staging(2, 0)[3], 4.0f);
}

TEST_F(ShaderBindingTest, OverrideModesRewriteTheDepthStencilWords) {
  // Word 1 0x12345678 (bits 0-7 0x78), word 2 0xAABBCCDD, word 3 with bit 28.
  const uint32_t entryWords[6] = {0, 0x12345678, 0xAABBCCDD, 1u << 28, 0, 0};
  // The function reads only the state's override mode and flags and the entry's words, so no pass
  // is needed. In mode 1 the low byte 0x78 keeps 0x38 and gains bit 6, which makes 0x78 again; in
  // mode 8 it loses bit 3 and gains bit 0, giving 0x71. The top byte of word 2, 0xAA, survives
  // every mode.
  const struct {
    uint32_t mode;
    bool wireframe;
    uint32_t w1, w2;
  } cases[] = {
      {0, false, 0x12345678, 0xAABBCCDD},
      {5, false, 0x12345679, 0xAABBCCDD},  // 3 or more: bit 0 alone
      {0, true, 0x12345679, 0xAABBCCDD},   // wireframe on a pass whose word 3 allows it
      {1, false, 0xE02E0278, 0xAA101010},  // bits 0-5 and 7 kept, masks 16, reference 16
      {2, false, 0x12345678, 0xAA040404},
      {3, false, 0xE02E0279, 0xAA020202},
      {7, false, 0xF23E5779, 0xAAFFFFFF},
      {8, false, 0xF23E5771, 0xAAFFFFFF},  // bits 1-3 cleared first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    state_->depthStencilOverride = c.mode;
    // The flag has an effect only with bit 28 of word 3 set, as it is in these words.
    state_->flags = c.wireframe ? GFX_CODE_FLAG_WIREFRAME : 0;
    uint32_t words[6];
    R_GetPassStateWords(state_.get(), reinterpret_cast<const uint8_t*>(entryWords), words);
    EXPECT_EQ(words[1], c.w1);
    EXPECT_EQ(words[2], c.w2);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[3], 1u << 28);
  }
}

TEST_F(ShaderBindingTest, DepthStencilOverrideReachesTheDeviceOnlyWhenItChangesTheState) {
  SetPasses({FullPass()});
  memset(&states_[0], 0, sizeof(states_[0]));
  Draw(0);
  // The draw has already selected the state for the pass's own words, so later counts are compared
  // with this one.
  const uint32_t before = Gpu_CountRecords("OMSetDepthStencilState");
  R_SetPassDepthStencilOverride(Context(), 0);
  EXPECT_EQ(Gpu_CountRecords("OMSetDepthStencilState"), int(before)) << "no flags: the pass's own words";
  // These flags rewrite words 1 and 2 and set the stencil reference to 9. The words differ from
  // the pass's, so one bind follows, and repeating the flags adds none.
  R_SetPassDepthStencilOverride(Context(), 0x40000);
  EXPECT_EQ(cache_->stateBits[1], 0xE02E8200u);
  EXPECT_EQ(cache_->stateBits[2] & 0xFFFFFF, 0x090909u);
  EXPECT_EQ(cache_->stencilRef, 9u);
  const int after = Gpu_CountRecords("OMSetDepthStencilState");
  EXPECT_EQ(after, int(before) + 1);
  R_SetPassDepthStencilOverride(Context(), 0x40000);
  EXPECT_EQ(Gpu_CountRecords("OMSetDepthStencilState"), after);
  // A drawer bound a depth-stencil object of its own past the words: the same flags set theirs.
  GpuState* own = cache_->depthStencil;
  // Imitates that drawer. Without R_ForgetFixedState the remembered words would still match and
  // the call would be skipped, leaving the wrong object bound.
  cache_->depthStencil = nullptr;
  R_ForgetFixedState(cache_.get(), R_FIXED_STATE_DEPTH_STENCIL);
  R_SetPassDepthStencilOverride(Context(), 0x40000);
  EXPECT_EQ(Gpu_CountRecords("OMSetDepthStencilState"), after + 1);
  // The same words lead back to the same state object.
  EXPECT_EQ(cache_->depthStencil, own);
  R_SetPassDepthStencilOverride(Context(), 0x80000);
  EXPECT_EQ(cache_->stateBits[1], 0xE02E0200u);
  EXPECT_EQ(cache_->stencilRef, 8u);
}

TEST_F(ShaderBindingTest, MaterialConstantBuffersBindOncePerStage) {
  MaterialConstantBufferSet set = {};
  GpuBuffer* stageBuffers[4];
  for (int k = 0; k < 4; k++) {
    stageBuffers[k] = R_CreateConstantBuffer(64, "material");
    set.buffers[k] = stageBuffers[k];
  }
  // Leaves one of the four stages without a buffer. Nothing is bound there yet, so null already
  // matches and costs no call.
  set.buffers[2] = nullptr;
  material_.constantBufferSets = &set;
  material_.constantBufferSetCount = 1;
  material_.constantBufferIndex[kTechType] = 0;
  SetPasses({FullPass()});
  // Comes first because the set is chosen by technique type, which the cache learns here.
  ASSERT_TRUE(R_SetupTechnique(cache_.get(), &material_, kTechType));
  R_SetMaterialConstantBuffers(cache_.get(), &material_);
  EXPECT_EQ(Gpu_CountRecords("SetConstantBuffers"), 3) << "the domain stage's none is bound already";
  EXPECT_EQ(cache_->bind.materialBuffers[3], stageBuffers[3]);
  Gpu_ClearRecords();
  R_SetMaterialConstantBuffers(cache_.get(), &material_);
  EXPECT_EQ(Gpu_GetRecordCount(), 0);
  // The material has one set, so index 1 is the first one past the end.
  material_.constantBufferIndex[kTechType] = 1;
  Q7_EXPECT_COM_ERROR(R_SetMaterialConstantBuffers(cache_.get(), &material_), ERR_DROP, "constant-buffer set 1");
  // Goes through the local array, which still has the buffer taken out of the set, so all four are
  // released.
  for (GpuBuffer* b : stageBuffers) R_ReleaseBuffer(b);
}

TEST_F(ShaderBindingTest, DeclarationLayoutsFollowTheFormatsComponents) {
  const struct {
    const char* what;
    std::vector<uint8_t> routing;
    bool resources;
    std::vector<int> formats;  // the formats that get a layout
  } cases[] = {
      {"position, colour, texcoord (6: a subdivision cache's, in two streams)", {0, 0, 0, 1, 2, 0, 2, 6, 0}, true,
       {0, 1, 2, 6, 14, 248}},
      {"a tangent only formats 1, 2, 14 and 248 have", {0, 0, 0, 4, 7, 0}, true, {1, 2, 14, 248}},
      {"second coordinates only the world's and the lit mark's formats have", {0, 0, 0, 5, 7, 0}, true, {14, 248}},
      {"no routing", {}, true, {}},
      {"resources off", {0, 0, 0}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetBool(Dvar_FindByHash(0x5E3B3056), c.resources);
    VertexDecl decl = {};
    // A fill that is not zero: a format without a layout can read as null only if the call cleared
    // its entry.
    memset(decl.layouts, 0xEE, sizeof(decl.layouts));
    if (!c.routing.empty()) memcpy(decl.layouts, c.routing.data(), c.routing.size());
    Gpu_ClearRecords();
    // The count is in entries of three bytes, so 9 bytes of routing make 3. One layout is created
    // for each format that has all the routed components.
    R_CreateVertexDeclLayouts(decl.layouts, static_cast<uint8_t>(c.routing.size() / 3), &vs_);
    EXPECT_EQ(Gpu_CountRecords("CreateInputLayout"), static_cast<int>(c.formats.size()));
    for (int f = 0; f < VERTEX_FORMAT_COUNT; f++) {
      const bool wanted = std::find(c.formats.begin(), c.formats.end(), f) != c.formats.end();
      ASSERT_EQ(R_GetVertexDeclLayout(&decl, f) != nullptr, wanted) << "format " << f;
    }
    R_ReleaseAllZoneBuffers();  // the layouts, kept as the loading zone's
  }
  // The last case switched the setting off, and with it off no layouts are created.
  Dvar_SetBool(Dvar_FindByHash(0x5E3B3056), true);
  VertexDecl decl = {};
  Q7_EXPECT_COM_ERROR(R_CreateVertexDeclLayouts(decl.layouts, 33, &vs_), ERR_DROP, "routing entries");
  decl.layouts[0] = 23;
  // An entry is checked as well as the count, and the error names the component it asked for.
  Q7_EXPECT_COM_ERROR(R_CreateVertexDeclLayouts(decl.layouts, 1, &vs_), ERR_DROP, "routes component 23");
}

TEST_F(ShaderBindingTest, DebugOverrideReplacesImagesBySemanticOrFilterGroup) {
  GfxImage builtin[4] = {};
  GfxImage image = {}, cube = {};
  image.mapType = R_IMAGE_MAP_2D;
  cube.mapType = 5;
  GfxBuiltinImages builtins = {};
  builtins.black = &builtin[0];
  builtins.white = &builtin[1];
  builtins.grey = &builtin[2];
  builtins.flatNormal = &builtin[3];
  builtins.textureOverride = 1;
  const GfxImage* const kImage = &image;
  const GfxImage* const kBlack = &builtin[0];
  const GfxImage* const kWhite = &builtin[1];
  const GfxImage* const kGrey = &builtin[2];
  const GfxImage* const kFlat = &builtin[3];
  const struct {
    const char* what;
    // The setting is given by its hash, and 0 leaves all of them at their defaults.
    uint32_t dvar;  // set to value (0: none)
    int value;
    // Bits 3 and 4 of the sampler state are the filter group: 0x10 is group 2, 0x08 group 1 and
    // 0x02 group 0. In the first four rows the image turns black where group plus mode reaches 3,
    // as 2 + 1 does and 1 + 1 does not.
    uint8_t semantic, sampler, colorMap;
    const GfxImage* expected;
  } cases[] = {
      {"filter group 2 under mode 1", 0x0663EB13, 1, 9, 0x10, 1, kBlack},
      {"filter group 1 under mode 1", 0x0663EB13, 1, 9, 0x08, 1, kImage},
      {"filter group 1 under mode 2", 0x0663EB13, 2, 9, 0x08, 1, kBlack},
      {"filter group 0 under mode 3", 0x0663EB13, 3, 9, 0x02, 1, kBlack},
      {"colour map white", 0, 0, 2, 0, 2, kWhite},
      {"colour map grey", 0, 0, 2, 0, 3, kGrey},
      {"colour map black", 0, 0, 2, 0, 0, kBlack},
      {"colour map unchanged", 0, 0, 2, 0, 1, kImage},
      {"specular hidden", 0xB9811A63, 0, 3, 0, 1, kGrey},
      {"specular unchanged", 0xB9811A63, 1, 3, 0, 1, kImage},
      {"normal flat", 0x1710A831, 0, 5, 0, 1, kFlat},
      {"semantic 13 flat1", 0x96E795C5, 1, 13, 0, 1, kWhite},
      {"semantic 13 flat0", 0x96E795C5, 0, 13, 0, 1, kBlack},
      {"semantic 13 unchanged", 0x96E795C5, 2, 13, 0, 1, kImage},
      {"semantic 8 white", 0x11A00425, 2, 8, 0, 1, kWhite},
      {"semantic 17 grey", 0xD6C8B5E9, 3, 17, 0, 1, kGrey},
      {"semantic 9 is left alone", 0, 0, 9, 0, 0, kImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Registering afresh puts every setting back to its default, so the value of one case cannot
    // decide the next.
    Dvar_Shutdown();
    R_RegisterDvars();
    if (c.dvar) Dvar_SetIntByHash(c.dvar, "", c.value);
    MaterialTextureDef entry = {};
    entry.kind = c.semantic;
    entry.samplerState = c.sampler;
    builtins.colorMapOverride = c.colorMap;
    EXPECT_EQ(R_GetOverrideImage(&builtins, entry, &image), c.expected);
    // The cube image goes through the same settings in every case and comes back as it was.
    EXPECT_EQ(R_GetOverrideImage(&builtins, entry, &cube), &cube) << "only 2-D images";
  }
  // The last case left colorMapOverride at 0, which makes semantic 2 black while the override is
  // on, so an unchanged image shows that the main switch comes first.
  builtins.textureOverride = 0;
  MaterialTextureDef entry = {};
  entry.kind = 2;
  EXPECT_EQ(R_GetOverrideImage(&builtins, entry, &image), &image) << "override off";
}

// Each new time synthesises and uploads once (one map of the staging texture); binding the
// material again at the same time uploads nothing.
TEST_F(ShaderBindingTest, AWaterTextureIsRebuiltForANewTime) {
  MaterialGridDef water = {};
  // One value for each texel of the 4 x 4 grid.
  float grids[3][16] = {};
  for (int g = 0; g < 3; g++) water.grids[g] = grids[g];
  water.dimensions[0] = water.dimensions[1] = 4;
  GfxImage waterImage = {};
  waterImage.bytes0[8] = 1;
  // Image 0 is the one the shader samples; image 1 is the staging texture that the new heights are
  // written to.
  water.images[0] = &waterImage;
  const GpuTextureDesc desc = {4, 4, 1, 1, 1, GPU_FORMAT_R8_UNORM, GPU_TEXTURE_STAGING};
  GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
  ASSERT_NE(staging, nullptr);
  GfxImage stagingImage = {};
  memcpy(stagingImage.bytes0, &staging, sizeof(staging));  // the image's resource: its texture first
  stagingImage.width = stagingImage.height = 4;
  water.images[1] = &stagingImage;
  textures_[0].kind = R_TEXTURE_SEMANTIC_WATER;
  textures_[0].grid = &water;
  PassSpec pass;
  pass.groups[2] = {Slot(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 3, 0xA1)};
  SetPasses({pass});
  auto uploads = [] {
    int n = 0;
    // Compares the 12 characters of "Map texture=", so that maps of constant buffers are not
    // counted.
    for (int i = 0; i < Gpu_GetRecordCount(); i++) n += strncmp(Gpu_GetRecord(i), "Map texture=", 12) == 0;
    return n;
  };
  Gpu_ClearRecords();
  state_->viewTime = 1234;
  Draw(0);
  float built;
  // The time of the last build is kept as a float in the first bytes of the grid record.
  memcpy(&built, water.bytes0, sizeof(built));
  EXPECT_EQ(built, 1234.0f) << "the view's time, under the default water setting";
  EXPECT_EQ(cache_->pixelImages[3], R_GetImageResourceOfImage(&waterImage));
  EXPECT_EQ(uploads(), 1);
  // The records are not cleared between these draws, so the counts add up: 1, still 1, then 2.
  Draw(0);
  EXPECT_EQ(uploads(), 1) << "the same time twice uploads once";
  state_->viewTime = 1250;
  Draw(0);
  EXPECT_EQ(uploads(), 2);
  // The staging texture was created by the test itself, so no zone or fixture release covers it.
  Gpu_ReleaseTexture(staging);
}

TEST_F(ShaderBindingTest, MeshQuadsDrawThroughTheQuadTechnique) {
  SetPasses({FullPass()});
  GfxMeshBuffer mesh = {};
  // Room for two quads: 6 indices and 4 vertices each.
  R_InitMeshBuffer(&mesh, 12, 8, R_QUAD_VERTEX_SIZE);
  R_BuildQuadIndices(&mesh, 2);
  // The buffers have to be unmapped before the draw reads them.
  R_UnmapMeshBuffer(&mesh);
  cache_->vertexFormat = 5;  // the quads' own format is chosen by the draw
  Gpu_ClearRecords();
  // Format 5 has no layout in this declaration, so the draw would fail if it did not choose format
  // 0 itself.
  R_DrawMeshBufferQuads(Context(), &material_, &mesh, 2);
  EXPECT_EQ(Gpu_CountRecords("DrawIndexed count=12 first=0 base=0"), 1);
  EXPECT_EQ(cache_->indexBuffer, mesh.indexBuffer);
  EXPECT_EQ(cache_->inputLayout, R_GetVertexDeclLayout(&decl_, 0));
  Gpu_ClearRecords();
  // One quad draws the first 6 of the 12 indices already there.
  R_DrawMeshBufferQuad(Context(), &material_, &mesh);
  EXPECT_EQ(Gpu_GetRecordCount(), 1) << "everything else is bound already";
  EXPECT_EQ(Gpu_CountRecords("DrawIndexed count=6 first=0 base=0"), 1);
  techSet_.techniques[kTechType] = nullptr;
  Gpu_ClearRecords();
  R_DrawMeshBufferQuad(Context(), &material_, &mesh);
  EXPECT_EQ(Gpu_GetRecordCount(), 0) << "a material without a 2-D technique draws nothing";
  R_FreeMeshBuffer(&mesh);
}

// The 2-D batch of a material with a 2-D technique draws through every pass of it, its
// vertices and indices appended to the transient streams; a material without one draws through
// the renderer's own 2-D program.
TEST_F(ShaderBindingTest, TheTwoDBatchDrawsThroughEveryPassOfItsTechnique) {
  R_InitDynamicBuffers();
  R_ResetGpuStateCache(R_GetImmediateStateCache());
  Tess2D* tess = R_GetTess2D();
  // The batch is global, so anything left in it by earlier code is dropped before the first quad.
  tess->material = nullptr;
  tess->indexCount = tess->vertexCount = 0;
  SetPasses({FullPass(), FullPass()});
  Gpu_ClearRecords();
  // The numbers are x, y, width and height: the quad runs from (10, 20) to (10 + 30, 20 + 40) =
  // (40, 60). Flushing after each quad gives each its own batch.
  R_TessQuad(&material_, 10, 20, 30, 40, 0, 0, 1, 1, 0xFF00FF00);
  R_FlushTess2D();
  R_TessQuad(&material_, 50, 60, 2, 2, 0, 0, 1, 1, 0xFF00FF00);
  R_FlushTess2D();
  EXPECT_EQ(Gpu_CountRecords("DrawIndexed count=6 first=0 base=0"), 2) << "both passes of the first quad";
  // The base stays 0, so the second quad's indices themselves have to name vertices 4 to 7 of the
  // stream.
  EXPECT_EQ(Gpu_CountRecords("DrawIndexed count=6 first=6 base=0"), 2) << "after it in the index stream";
  const GfxGpuStateCache* cache = R_GetImmediateStateCache();
  EXPECT_EQ(cache->shaders[GPU_STAGE_VERTEX], vs_.shader);
  EXPECT_EQ(cache->shaders[GPU_STAGE_PIXEL], ps_.shader);
  EXPECT_EQ(cache->inputLayout, R_GetVertexDeclLayout(&decl_, 0));
  EXPECT_EQ(cache->indexBuffer, R_GetTransientIndexStream()->buffer);
  GpuMapped mapped = {};
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, R_GetTransientVertexStream()->buffer, GPU_MAP_READ, &mapped));
  const auto* verts = static_cast<const GfxTessVertex*>(mapped.data);
  // The second quad's corners follow the first quad's four vertices.
  const float corners[8][2] = {{10, 20}, {40, 20}, {40, 60}, {10, 60}, {50, 60}, {52, 60}, {52, 62}, {50, 62}};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(verts[i].x, corners[i][0]) << i;
    EXPECT_EQ(verts[i].y, corners[i][1]) << i;
  }

  // Kept so that the technique can be put back after the draw without one.
  MaterialTechnique* technique = techSet_.techniques[kTechType];
  techSet_.techniques[kTechType] = nullptr;
  tess->material = nullptr;  // taken again by the next quad
  R_TessQuad(&material_, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFF);
  R_FlushTess2D();
  EXPECT_NE(R_GetImmediateStateCache()->shaders[GPU_STAGE_VERTEX], vs_.shader) << "the 2-D program";

  // The 2-D program binds its own constants and blend past the cache: the technique drawn next
  // with unchanged state words binds its argument buffer and selects its blend again.
  techSet_.techniques[kTechType] = technique;
  tess->material = nullptr;
  Gpu_ClearRecords();
  R_TessQuad(&material_, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFF);
  R_FlushTess2D();
  EXPECT_EQ(Gpu_CountRecords("SetConstantBuffers stage=0 first=0 count=1"), 1);
  EXPECT_EQ(Gpu_CountRecords("OMSetBlendState"), 1);
  // The global batch must not keep a pointer to the fixture's material, which ends with this test.
  tess->material = nullptr;
  R_ReleaseTess2DResources();
  R_ShutdownDynamicBuffers();
}

}  // namespace
