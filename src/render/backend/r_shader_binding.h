#pragma once
// Drawing with a material on one device context: the technique and pass, its shaders and input
// layout, its fixed-function state, and its shader arguments uploaded through three constant
// buffers (slot 0 per primitive, 1 per object, 2 stable), each rewritten only when a register
// received a different constant version. Every device call is skipped when the state cache
// says the value is bound already.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct Material;
struct MaterialPass;
struct VertexDecl;

// Shader argument types.
enum GfxShaderArgType : uint8_t {
  R_ARG_CODE_CONST = 0,
  R_ARG_CODE_TEXTURE = 1,
  R_ARG_CODE_SAMPLER = 2,
  R_ARG_NONE = 3,
  R_ARG_LITERAL_CONST = 4,
  R_ARG_MATERIAL_TEXTURE = 5,
  R_ARG_MATERIAL_SAMPLER = 6,
};

constexpr uint8_t R_TEXTURE_SEMANTIC_WATER = 11;
constexpr uint8_t R_IMAGE_MAP_2D = 3;

// False, with nothing stored, when the material has no technique of that type.
bool R_SetupTechnique(GfxGpuStateCache* cache, const Material* material, int techType);
void R_SetupPass(GfxCmdBufContext context, uint32_t passIndex);
void R_SetVertexShader(GfxGpuStateCache* cache);
void R_SetPassStateBits(GfxCmdBufContext context, const uint8_t* stateEntry);
void R_SetPassDepthStencilOverride(GfxCmdBufContext context, uint32_t overrideFlags);
void R_SetPerPrimitiveArgs(GfxCmdBufContext context);
void R_SetPerObjectArgs(GfxCmdBufContext context);
void R_SetStableArgs(GfxCmdBufContext context);
// A sampler byte whose filter level is lowered to the code state's maximum.
uint8_t R_LimitFilterLevel(const GfxCodeState* state, uint8_t sampler);
void R_SetMaterialConstantBuffers(GfxGpuStateCache* cache, const Material* material);
void R_SetTessellationResources(GfxCmdBufContext context, const MaterialPass* pass);

// The state entry of the current pass: entry (material's byte for the technique type + pass).
const uint8_t* R_GetPassStateEntry(const GfxGpuStateCache* cache);
// The current pass's state words after the depth-stencil override mode and wireframe rules.
void R_GetPassStateWords(const GfxCodeState* state, const uint8_t* stateEntry, uint32_t* words);

// What the debug texture override shows in place of a material texture's image (the image itself
// while the override is off, for images that are not 2-D, and for semantics it leaves alone).
struct GfxBuiltinImages;
struct GfxImage;
struct MaterialTextureDef;
const GfxImage* R_GetOverrideImage(const GfxBuiltinImages* builtins, const MaterialTextureDef& entry,
                                   const GfxImage* image);

// The input layout a vertex declaration holds for a vertex format (null: none).
GpuInputLayout* R_GetVertexDeclLayout(const VertexDecl* decl, int vertexFormat);

// One component of a vertex format; stream R_VERTEX_COMPONENT_ABSENT where the format has none.
constexpr uint8_t R_VERTEX_COMPONENT_ABSENT = 255;
constexpr int R_VERTEX_FORMAT_COMPONENTS = 23;
constexpr int R_VERTEX_FORMAT_STREAMS = 4;
constexpr int R_VERTEX_FORMAT_WORLD = 14;  // the world vertex buffer's
constexpr int R_VERTEX_FORMAT_SUBDIV = 6;  // a subdivision cache's refined vertices (the static models' default)
constexpr int R_VERTEX_FORMAT_CODE_MESH = 2;  // the code-mesh streams' (GfxCodeMeshVertex)
constexpr int R_VERTEX_FORMAT_LIT_MARK = 248;  // the lit layout of the 144-byte mark vertex
constexpr int R_VERTEX_FORMAT_PARTICLE_CLOUD = 249;  // the static particle buffers' 20-byte vertex
struct GfxVertexComponent {
  uint8_t stream;
  uint8_t offset;
  uint16_t format;  // GpuFormat
};
struct GfxVertexFormat {
  uint8_t strides[R_VERTEX_FORMAT_STREAMS];
  GfxVertexComponent components[R_VERTEX_FORMAT_COMPONENTS];
  uint8_t perInstanceStreams;  // bit s: stream s advances once per instance
};
// The instanced static models' components of the static-model format (1): the four rows of the
// instance matrix in stream 1 and the instance data in stream 2, each read once per instance.
constexpr int R_VERTEX_COMPONENT_INSTANCE_ROW0 = 16;  // .. 19
constexpr int R_VERTEX_COMPONENT_INSTANCE_DATA = 20;
constexpr int R_VERTEX_FORMAT_STATIC_MODEL = 1;
const GfxVertexFormat* R_GetVertexFormat(int vertexFormat);
