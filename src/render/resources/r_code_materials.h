#pragma once
// The renderer's code materials ("white", "feedbackreplace", the filters, the resolves ...), the
// materials the back end's own passes draw with, found by name.

#include <cstdint>

struct Material;
struct ComputeShader;

// The code zones' assets the renderer finds at its start (again after each device start):
// 280 code materials and 236 compute shaders in slots by table row, a missing one fatal; the
// grain materials when the client game registers its HUD; the 872 override slots of the
// material pool, copies of "override_material" in sort group 63, with the table of their pool
// and sorted indices; and the free list of the model instances' override records.
constexpr int R_CODE_MATERIAL_COUNT = 280;
constexpr int R_CODE_COMPUTE_SHADER_COUNT = 236;
constexpr int R_GRAIN_MATERIAL_COUNT = 11;
constexpr int R_CODE_MATERIAL_OVERRIDE = 267;  // the row of "override_material"
constexpr uint32_t R_MATERIAL_OVERRIDE_SLOTS = 872;
constexpr uint8_t R_MATERIAL_OVERRIDE_SORT_GROUP = 63;
void R_InitCodeMaterials();
void R_RegisterGrainMaterials();
// Forgets every slot (the device's release; the zones they point into may go after it).
void R_ClearCodeMaterials();
// Null before the first R_InitCodeMaterials.
Material* R_GetCodeDefaultMaterial();
Material* R_GetCodeMaterialSlot(int index);
const char* R_GetCodeMaterialSlotName(int index);
Material* R_GetGrainMaterial(int index);
ComputeShader* R_GetCodeComputeShader(int index);
const char* R_GetCodeComputeShaderName(int index);
Material* R_GetThermalBodyMaterial();
void R_SetThermalBodyMaterial(Material* material);
// R_HashStringNoCase of "emissiveShaderParams1" (0) and "hdrColorParms" (1).
uint32_t R_GetOverrideParamHash(int which);
// Entries 0-871 each override slot's pool index, 872-1743 its sorted index.
uint16_t* R_GetMaterialOverrideSlotTable();

// The code material of that name: a loaded zone's material of that name when there is one;
// null when there is none.
const Material* R_GetCodeMaterial(const char* name);
// A material R_GetCodeMaterial gave.
bool R_IsCodeMaterial(const Material* material);

#include <cstddef>
#include <cstdint>

// The renderer's own pixel program a code material draws with on the device: the code textures
// it reads as images 0 and 1, and its constant slot 0: that many code constants from the first,
// then one vector of the program's integer parameters (a filter's tap count, a downsample's
// rows); how its output meets the target, and whether it writes depth (the others draw past a
// bound depth target, which full-target passes never test against).
enum GfxCodeProgramBlend : uint8_t {
  R_CODE_PROGRAM_REPLACE,
  R_CODE_PROGRAM_ADD,
  R_CODE_PROGRAM_MIN,    // keeps the smaller of the output and the target
  R_CODE_PROGRAM_ALPHA,  // the output's alpha mixes it over the target
  R_CODE_PROGRAM_BLEND_COUNT,
};
constexpr int R_CODE_PROGRAM_MAX_TEXTURES = 4;
struct GfxCodeProgram {
  const uint32_t* spirv;
  size_t spirvBytes;
  int textureCount;
  int textures[R_CODE_PROGRAM_MAX_TEXTURES];  // code texture indices
  int firstConstant;
  int constantCount;
  int32_t params[4];
  GfxCodeProgramBlend blend;
  bool writesDepth;
  // A second range of code constants after the first (before the parameters).
  int secondConstant = 0;
  int secondCount = 0;
  // Not 0: tested against the bound depth (a comparison of the device's numbering), unwritten.
  uint8_t depthTest = 0;
  // Not 0: the batch is in its object's space, placed by the world matrix with the 3-D projection.
  uint8_t placed = 0;
};
constexpr uint8_t R_CODE_PROGRAM_DEPTH_GREATER_EQUAL = 7;  // depth is reversed: 0 is far
constexpr int R_CODE_PROGRAM_MAX_CONSTANTS = 15;  // with the parameters, 16 vectors
// The program of a code material by its name; null for any other material, which the device
// draws as a picture.
const GfxCodeProgram* R_GetCodeMaterialProgram(const Material* material);
