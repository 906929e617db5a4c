#pragma once
// The renderer's code materials ("white", "feedbackreplace", the filters, the resolves ...), the
// materials the back end's own passes draw with, found by name.

struct Material;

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
  R_CODE_PROGRAM_BLEND_COUNT,
};
constexpr int R_CODE_PROGRAM_MAX_TEXTURES = 2;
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
};
constexpr int R_CODE_PROGRAM_MAX_CONSTANTS = 15;  // with the parameters, 16 vectors
// The program of a code material by its name; null for any other material, which the device
// draws as a picture.
const GfxCodeProgram* R_GetCodeMaterialProgram(const Material* material);
