// Per-map material overrides over a material built in code: the emissive constant in pixel
// register 2, the HDR colour constant in register 5, buffers on the recording device.

#include "render/resources/r_material_overrides.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "platform/gpu_device.h"
#include "render/frontend/r_hash.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int kEmissive = 2, kHdr = 5;

// The constructor links the members by address: m points to set, sets and constants, and the pass
// points to args. An object must therefore stay where it was built and not be copied. Its GPU
// buffers hang on sets[0], so they have to be released while it is still alive.
struct OverrideMaterial {
  Material m = {};
  TechSet set = {};
  // Raw storage for the technique with room for its one pass behind it; the constructor works on
  // it through a cast, which is why it needs the alignment.
  alignas(8) uint8_t technique[sizeof(MaterialTechnique) + sizeof(MaterialPass)] = {};
  MaterialShaderArgument args[3] = {};
  MaterialConstantDef constants[2] = {};
  MaterialConstantBufferSet sets[1] = {};
  alignas(16) float pixel[32] = {};

  explicit OverrideMaterial(bool withConstants) {
    m.info.name = "mtl_glow";
    auto* t = reinterpret_cast<MaterialTechnique*>(technique);
    t->passCount = 1;
    const uint32_t hashes[3] = {R_HashStringNoCase("emissiveShaderParams1"), R_HashStringNoCase("hdrColorParms"),
                                R_HashStringNoCase("colorTint")};
    // Register 7 belongs to a constant that the overrides do not handle, so it serves as a control
    // that must keep its value.
    const uint16_t dests[3] = {kEmissive, kHdr, 7};
    for (int i = 0; i < 3; i++) {
      args[i].kind = 3;
      args[i].stageMask = MATERIAL_ARG_STAGE_PIXEL;
      args[i].dest = dests[i];
      args[i].value = hashes[i];
    }
    t->passes[0].argumentCounts[2] = 3;
    t->passes[0].arguments = args;
    // Two technique slots share the set: it is worked once.
    set.techniques[4] = t;
    set.techniques[5] = t;
    m.techniqueSet = &set;
    // The shader arguments name the constants either way; the flag decides whether the material's
    // own table lists them too. Without the table entries an override must leave the registers
    // alone.
    if (withConstants) {
      constants[0].nameHash = hashes[0];
      constants[1].nameHash = hashes[1];
      m.constantTable = reinterpret_cast<uint8_t*>(constants);
      m.constantCount = 2;
    }
    // 255 lies outside the one-entry set table, so slots other than 4 and 5 refer to no set.
    std::memset(m.constantBufferIndex, 255, sizeof(m.constantBufferIndex));
    m.constantBufferIndex[4] = 0;
    m.constantBufferIndex[5] = 0;
    sets[0].dataSize[3] = sizeof(pixel);
    sets[0].data[3] = reinterpret_cast<const uint8_t*>(pixel);
    m.constantBufferSets = sets;
    m.constantBufferSetCount = 1;
    // Every float gets a value of its own, so a write to the wrong place is noticed: register 2
    // has y = 109 and register 7 starts with 128.
    for (int i = 0; i < 32; i++) pixel[i] = 100.0f + i;
  }
  // A register is four floats, so register 2 begins at pixel[8] and register 5 at pixel[20]. The
  // pointer leads into the CPU contents, not into the GPU buffer.
  float* Reg(int r) { return &pixel[r * 4]; }
  void SetXZ(int r, float x, float z) {
    Reg(r)[0] = x;
    Reg(r)[2] = z;
  }
  GpuBuffer* PixelBuffer() const { return static_cast<GpuBuffer*>(sets[0].buffers[3]); }
  std::vector<float> PixelGpu() const {
    GpuMapped mapped;
    // An empty vector means there is no buffer or it could not be mapped, so callers check the
    // size before they index.
    if (!PixelBuffer() || !Gpu_MapBuffer(nullptr, PixelBuffer(), GPU_MAP_READ, &mapped)) return {};
    const float* f = static_cast<const float*>(mapped.data);
    return std::vector<float>(f, f + 32);
  }
};

// The two source callbacks are plain functions and reach the material through this pointer. Each
// test must set it to a live object before it applies any override text.
OverrideMaterial* g_material;
Material* FindByName(const char* name) { return !strcmp(name, "mtl_glow") ? &g_material->m : nullptr; }
void EachMaterial(void (*callback)(void*, void*), void* userData) { callback(&g_material->m, userData); }
const MaterialOverrideSource kSource = {FindByName, EachMaterial};

class MaterialOverridesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initializer runs the main thread setup once per process, however many tests use
    // the fixture.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    Com_InitParse();
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    // The current map decides which rows count: those for * or mp_dome, in any case, apply, while
    // those for mp_other are passed over.
    Dvar_SetStringByHash(0x86B15458, "mapname", "mp_dome");
    R_SetMaterialOverrideSourceForTest(&kSource);
  }
  void TearDown() override {
    R_SetMaterialOverrideSourceForTest(nullptr);
    Gpu_DestroyDevice();
  }
};

// x is the value in effect and z keeps the base it is computed from. A z of 0 means no base is
// stored yet, so x is taken as the base and saved there.
struct Reg {
  float x, z;
};

struct OverrideCase {
  const char* name;
  const char* text;
  Reg emissive, hdr;             // before
  Reg wantEmissive, wantHdr;     // after
};

TEST_F(MaterialOverridesTest, RowsChangeXFromTheBaseKeptInZ) {
  // An override's first number is for the emissive constant and its second for HDR. With scale,2,
  // and emissive {3, 0}, the base 3 goes to z and x becomes 6; the empty second value leaves HDR
  // at its base. Rows work in order and the latest matching override counts, so a material row
  // before any override just puts x back to its base, {7, 3} to {3, 3}.
  const OverrideCase cases[] = {
      {"scale, no second value", "override,*,scale,2,\nmaterial,*\n", {3, 0}, {5, 0}, {6, 3}, {5, 5}},
      {"scale restores a changed HDR x", "override,*,scale,2,\nmaterial,mtl_glow\n", {3, 0}, {9, 5}, {6, 3}, {5, 5}},
      {"material row before any override", "material,mtl_glow\noverride,*,set,1,1\n", {7, 3}, {8, 2}, {3, 3}, {2, 2}},
      {"add on this map, any case", "override,MP_DOME,add,1,0.5\nmaterial,mtl_glow\n", {3, 0}, {5, 0}, {4, 3}, {5.5f, 5}},
      {"set", "override,*,SET,0.25,-1\nmaterial,mtl_glow\n", {3, 0}, {5, 0}, {0.25f, 3}, {-1, 5}},
      {"another map's row keeps the current override",
       "override,*,scale,3,3\noverride,mp_other,set,9,9\nmaterial,mtl_glow\n", {3, 0}, {5, 0}, {9, 3}, {15, 5}},
      {"an unknown operation means none", "override,*,double,2,2\nmaterial,mtl_glow\n", {7, 3}, {5, 0}, {3, 3}, {5, 5}},
      {"comments, empty first fields and unknown rows", "# material,mtl_glow\n,material,mtl_glow\nother,1\n",
       {7, 3}, {5, 0}, {7, 3}, {5, 0}},
      {"a name no material has", "override,*,scale,2,2\nmaterial,mtl_none\n", {3, 0}, {5, 0}, {3, 0}, {5, 0}},
      {"base 0 stays 0 and z stays 0", "override,*,add,0,0\noverride,*,scale,2,2\nmaterial,mtl_glow\n", {0, 0},
       {5, 0}, {0, 0}, {10, 5}},
      {"a z already set is the base", "override,*,scale,2,2\nmaterial,mtl_glow\n", {1, 4}, {5, 0}, {8, 4}, {10, 5}},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new material for each case, since the base that one case saves in z would otherwise carry
    // over into the next.
    OverrideMaterial material(true);
    g_material = &material;
    material.SetXZ(kEmissive, c.emissive.x, c.emissive.z);
    material.SetXZ(kHdr, c.hdr.x, c.hdr.z);
    R_ApplyMaterialParameterOverrideText(c.text);
    EXPECT_FLOAT_EQ(material.Reg(kEmissive)[0], c.wantEmissive.x);
    EXPECT_FLOAT_EQ(material.Reg(kEmissive)[2], c.wantEmissive.z);
    EXPECT_FLOAT_EQ(material.Reg(kHdr)[0], c.wantHdr.x);
    EXPECT_FLOAT_EQ(material.Reg(kHdr)[2], c.wantHdr.z);
    // y and w, and every other register, are the zone's.
    EXPECT_FLOAT_EQ(material.Reg(kEmissive)[1], 100.0f + kEmissive * 4 + 1);
    EXPECT_FLOAT_EQ(material.Reg(7)[0], 128.0f);
    // Applying the text can leave a buffer on the set, and it must go before the material leaves
    // scope and TearDown destroys the device.
    R_ReleaseMaterialConstantBuffers(&material.m);
  }
}

// The second pass computes from the base in z: 3 * 2 gives 6 again, where scaling x would give 12.
// HDR keeps its starting values, so its base is z = 122 and x becomes 488 both times.
TEST_F(MaterialOverridesTest, TheSameOverrideTwiceEqualsOnce) {
  OverrideMaterial material(true);
  g_material = &material;
  material.SetXZ(kEmissive, 3, 0);
  const char* text = "override,*,scale,2,4\nmaterial,mtl_glow\n";
  R_ApplyMaterialParameterOverrideText(text);
  const std::vector<float> once(material.pixel, material.pixel + 32);
  R_ApplyMaterialParameterOverrideText(text);
  EXPECT_EQ(std::vector<float>(material.pixel, material.pixel + 32), once);
  EXPECT_FLOAT_EQ(material.Reg(kEmissive)[0], 6.0f);
  R_ReleaseMaterialConstantBuffers(&material.m);
}

// Register 7 is changed behind the buffer's back: a rebuilt buffer shows it, a kept one not.
TEST_F(MaterialOverridesTest, OnlyAChangedSetGetsANewPixelBuffer) {
  OverrideMaterial material(true);
  g_material = &material;
  material.SetXZ(kEmissive, 3, 0);
  material.SetXZ(kHdr, 5, 0);
  // The buffer is created before register 7 changes, so the GPU copy holds 128 there until a
  // rebuild brings in the -1.
  R_CreateMaterialConstantBuffers(&material.m.constantBufferSetCount, &material.m);
  ASSERT_NE(material.PixelBuffer(), nullptr);
  material.Reg(7)[0] = -1.0f;

  // Setting 3 and 5 leaves both x values as they were. The bases are still saved in z, but that
  // alone must not cost a new buffer.
  R_ApplyMaterialParameterOverrideText("override,*,set,3,5\nmaterial,mtl_glow\n");
  std::vector<float> gpu = material.PixelGpu();
  ASSERT_EQ(gpu.size(), 32u);
  EXPECT_FLOAT_EQ(gpu[7 * 4], 128.0f) << "set to the values it has: the buffer is kept";

  // Emissive x goes from 3 to 6, so the set is rebuilt from the whole CPU array and the -1 in
  // register 7 arrives with it.
  R_ApplyMaterialParameterOverrideText("override,*,scale,2,\nmaterial,mtl_glow\n");
  gpu = material.PixelGpu();
  EXPECT_EQ(gpu, std::vector<float>(material.pixel, material.pixel + 32));
  ASSERT_EQ(gpu.size(), 32u);
  EXPECT_FLOAT_EQ(gpu[kEmissive * 4], 6.0f);
  EXPECT_FLOAT_EQ(gpu[7 * 4], -1.0f);
  R_ReleaseMaterialConstantBuffers(&material.m);
}

TEST_F(MaterialOverridesTest, AMaterialWithoutTheConstantsIsUntouched) {
  OverrideMaterial material(false);
  g_material = &material;
  const std::vector<float> before(material.pixel, material.pixel + 32);
  R_ApplyMaterialParameterOverrideText("override,*,set,9,9\nmaterial,*\n");
  EXPECT_EQ(std::vector<float>(material.pixel, material.pixel + 32), before);
  // No buffer was made beforehand, so a null here shows that an unchanged set is not built by the
  // override either.
  EXPECT_EQ(material.PixelBuffer(), nullptr);
}

}  // namespace
