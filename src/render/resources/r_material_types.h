#pragma once
// The stored records of materials, technique sets, shaders, vertex declarations, images, light
// definitions and colour tables, as zones load them in place. Fields the renderer alone
// interprets are kept as plain bytes named by their offset. Records may lie at any 4-byte
// boundary of zone memory, so they are packed to 4 (every offset below is the stored one).

#include <cstddef>
#include <cstdint>

struct GfxImage;
struct TechSet;
struct VertexShader;
struct VertexDecl;
struct HullShader;
struct DomainShader;
struct PixelShader;

constexpr int MATERIAL_SHADER_STAGES = 4;  // vertex, hull, domain, pixel
constexpr int TECHSET_TECHNIQUE_COUNT = 240;
constexpr uint8_t MATERIAL_TEXTURE_KIND_GRID = 11;
constexpr uint8_t GFX_IMAGE_KIND_ONE_BYTE = 11;
constexpr uint8_t MATERIAL_ARG_KIND_LITERAL = 4;
constexpr uint8_t MATERIAL_ARG_STAGE_VERTEX = 0x02;
constexpr uint8_t MATERIAL_ARG_STAGE_DOMAIN = 0x08;
constexpr uint8_t MATERIAL_ARG_STAGE_PIXEL = 0x10;
constexpr uint32_t MATERIAL_PASS_TESS_CONSTANTS = 0x10;
constexpr uint32_t MATERIAL_PASS_TESS_FACTORS = 0x1000;
constexpr uint32_t MATERIAL_PASS_SUBDIVISION = 0x4000;
constexpr int VERTEX_DECL_ROUTING_COUNT = 32;  // 3-byte entries ahead of the layouts
constexpr int VERTEX_FORMAT_COUNT = 250;

#pragma pack(push, 4)

struct MaterialInfo {
  const char* name;
  uint8_t flags2D;  // MATERIAL_2D_FLAG_*
  uint8_t bytes9[39];
};

constexpr uint8_t MATERIAL_2D_FLAG_NOT_DRAWABLE = 0x10;
constexpr int MATERIAL_TECHNIQUE_FOG_A = 11;  // the fog-capable technique slots
constexpr int MATERIAL_TECHNIQUE_FOG_B = 15;

// Values grids of a kind-11 texture entry and their two images.
struct MaterialGridDef {
  uint8_t bytes0[8];
  float* grids[3];  // each dimensions[1] x dimensions[0] values of 4 bytes
  uint32_t dimensions[2];
  uint8_t bytes40[32];
  GfxImage* images[2];
};

struct MaterialTextureDef {
  uint32_t nameHash;
  uint8_t bytes4[2];
  uint8_t samplerState;
  uint8_t kind;  // the texture's semantic
  union {
    GfxImage* image;
    MaterialGridDef* grid;  // kind MATERIAL_TEXTURE_KIND_GRID
  };
};

// An entry of a material's constant table.
struct MaterialConstantDef {
  uint32_t nameHash;  // R_HashStringNoCase of the name
  char name[12];
  float literal[4];
};

struct MaterialStateEntry {
  uint8_t bytes0[24];
  uint16_t zoneIndex;  // the zone whose renderer-state objects the entry names
  uint8_t bytes26[14];
};

struct MaterialConstantBufferSet {
  uint32_t dataSize[MATERIAL_SHADER_STAGES];
  uint32_t indexCount[MATERIAL_SHADER_STAGES];
  const uint8_t* data[MATERIAL_SHADER_STAGES];
  const uint16_t* indices[MATERIAL_SHADER_STAGES];
  void* buffers[MATERIAL_SHADER_STAGES];  // made by the renderer after the sets load
};

struct Material {
  MaterialInfo info;
  uint8_t stateBitsEntry[TECHSET_TECHNIQUE_COUNT];  // the first state entry of each technique type
  uint8_t textureCount;
  uint8_t constantCount;
  uint8_t stateCount;
  uint8_t bytes291[1];
  uint8_t stateCategory;  // the material type: 2, 4, ..., 12, 26, 28 and 30 are effect materials
  uint8_t bytes293;
  uint8_t extraStringCount;
  uint8_t bytes295;
  TechSet* techniqueSet;
  MaterialTextureDef* textureTable;
  uint8_t* constantTable;  // constantCount x 32 bytes, each beginning with a u32 name hash
  MaterialStateEntry* stateTable;
  uint8_t constantBufferIndex[TECHSET_TECHNIQUE_COUNT];  // each technique type's constant-buffer set, 255: none
  MaterialConstantBufferSet* constantBufferSets;
  uint8_t constantBufferSetCount;
  uint8_t bytes577[7];
  const char** extraStrings;
};

struct MaterialShaderArgument {
  uint8_t kind;
  uint8_t stageMask;  // MATERIAL_ARG_STAGE_*, textures and samplers only
  uint16_t dest;      // constant register, texture slot or sampler slot
  uint8_t bytes4[4];
  union {
    const uint8_t* literal;  // 16 bytes, kind MATERIAL_ARG_KIND_LITERAL
    uint64_t value;
  };
};

struct MaterialPass {
  VertexShader* vertexShader;
  VertexDecl* vertexDecl;
  HullShader* hullShader;
  DomainShader* domainShader;
  PixelShader* pixelShader;
  uint8_t precompiledIndex;  // the static-model constant layout of the pass; 0: none
  uint8_t argumentCounts[3];  // per primitive, per object, stable
  uint16_t constantBufferSizes[3];
  uint16_t zoneIndex;  // also the constant-buffer configuration slot
  uint8_t constantBufferIndex[3];
  uint8_t emissive;  // 1: the pass draws the emissive form of an effect material
  uint32_t flags;  // MATERIAL_PASS_*
  uint8_t worldTextureFlags;
  uint8_t bytes61[3];
  MaterialShaderArgument* arguments;  // the sum of the three counts
};

// Followed at once by passCount passes.
struct MaterialTechnique {
  const char* name;
  uint8_t bytes8[2];
  uint16_t passCount;
  uint8_t bytes12[4];
  MaterialPass passes[];
};

struct TechSet {
  const char* name;
  uint8_t bytes8[8];
  MaterialTechnique* techniques[TECHSET_TECHNIQUE_COUNT];
};

struct VertexDecl {
  const char* name;
  uint8_t streamCount;
  uint8_t bytes9[7];
  uint8_t layouts[2096];  // the routing entries, then one input layout per vertex format (the renderer's)
};

struct ShaderProgram {
  const uint8_t* byteCode;  // compute, hull, domain, pixel: the renderer's copy once loaded
  uint32_t byteCodeSize;
  uint8_t bytes12[4];
};

struct ShaderAsset {
  const char* name;
  void* shader;  // made by the renderer
  ShaderProgram program;
};
struct ComputeShader : ShaderAsset {};
struct VertexShader : ShaderAsset {};
struct HullShader : ShaderAsset {};
struct DomainShader : ShaderAsset {};
struct PixelShader : ShaderAsset {};

// A streamed part: width and height (0: absent), the cumulative decoded size of parts 0..p in
// the low 26 bits of the word and the image's mip count with parts 0..p in its top 6.
struct GfxImageStreamPart {
  uint16_t width;
  uint16_t height;
  uint32_t sizeAndMips;
};

struct GfxImage {
  uint8_t bytes0[24];
  uint32_t format;  // a GpuFormat (DXGI numbering)
  uint8_t mapType;
  uint8_t kind;
  uint8_t bytes30[2];
  uint8_t streamFlags;     // GFX_IMAGE_STREAM_NEVER_REDUCED, GFX_IMAGE_STREAM_HELD_BACK
  uint8_t streamCategory;  // which settings lower its mip target
  uint8_t bytes34[2];
  uint32_t pixelSize;
  uint8_t bytes40[4];
  uint16_t width, height, depth;  // of the top mip
  uint16_t arrayCount;
  uint8_t mipCount;
  uint8_t streamingKind;  // 0: not streamed
  uint8_t bytes54[2];
  const uint8_t* pixels;  // null once loaded: the texture holds them; then the last streamed part's bytes
  GfxImageStreamPart streamParts[4];
  const char* name;
};
constexpr uint8_t GFX_IMAGE_STREAM_NEVER_REDUCED = 0x02;
constexpr uint8_t GFX_IMAGE_STREAM_HELD_BACK = 0x10;

struct LightDefImage {
  GfxImage* image;
  uint8_t bytes8[8];
};

struct LightDef {
  const char* name;
  LightDefImage images[2];
  uint8_t bytes40[8];
};

struct Clut {
  uint32_t dimensions[3];
  uint8_t bytes12[4];
  const uint8_t* table;  // the product of the dimensions x 4 bytes
  const char* name;
};

#pragma pack(pop)

// The stored layouts, which the zone loader's record tables take their sizes and offsets from.
static_assert(sizeof(MaterialInfo) == 48 && offsetof(MaterialInfo, name) == 0);
static_assert(sizeof(MaterialGridDef) == 88 && offsetof(MaterialGridDef, grids) == 8 &&
              offsetof(MaterialGridDef, dimensions) == 32 && offsetof(MaterialGridDef, images) == 72);
static_assert(sizeof(MaterialTextureDef) == 16 && offsetof(MaterialTextureDef, kind) == 7 &&
              offsetof(MaterialTextureDef, image) == 8);
static_assert(sizeof(MaterialConstantDef) == 32 && offsetof(MaterialConstantDef, literal) == 16);
static_assert(sizeof(MaterialStateEntry) == 40 && offsetof(MaterialStateEntry, zoneIndex) == 24);
static_assert(sizeof(MaterialConstantBufferSet) == 128 && offsetof(MaterialConstantBufferSet, indexCount) == 16 &&
              offsetof(MaterialConstantBufferSet, data) == 32 && offsetof(MaterialConstantBufferSet, indices) == 64 &&
              offsetof(MaterialConstantBufferSet, buffers) == 96);
static_assert(sizeof(Material) == 592 && offsetof(Material, info) == 0);
static_assert(offsetof(Material, textureCount) == 288 && offsetof(Material, constantCount) == 289 &&
              offsetof(Material, stateCount) == 290 && offsetof(Material, extraStringCount) == 294);
static_assert(offsetof(Material, stateCategory) == 292 && offsetof(MaterialPass, emissive) == 55);
static_assert(offsetof(Material, techniqueSet) == 296 && offsetof(Material, textureTable) == 304 &&
              offsetof(Material, constantTable) == 312 && offsetof(Material, stateTable) == 320);
static_assert(offsetof(Material, constantBufferSets) == 568 && offsetof(Material, constantBufferSetCount) == 576 &&
              offsetof(Material, extraStrings) == 584);
static_assert(sizeof(MaterialShaderArgument) == 16 && offsetof(MaterialShaderArgument, literal) == 8 &&
              offsetof(MaterialShaderArgument, dest) == 2);
static_assert(offsetof(MaterialPass, constantBufferSizes) == 44 && offsetof(MaterialPass, constantBufferIndex) == 52 &&
              offsetof(MaterialPass, flags) == 56 && offsetof(MaterialPass, worldTextureFlags) == 60);
static_assert(offsetof(MaterialTextureDef, samplerState) == 6 && offsetof(Material, constantBufferIndex) == 328);
static_assert(VERTEX_DECL_ROUTING_COUNT * 3 + VERTEX_FORMAT_COUNT * 8 == sizeof(VertexDecl::layouts));
static_assert(sizeof(MaterialPass) == 72 && offsetof(MaterialPass, vertexShader) == 0 &&
              offsetof(MaterialPass, vertexDecl) == 8 && offsetof(MaterialPass, hullShader) == 16 &&
              offsetof(MaterialPass, domainShader) == 24 && offsetof(MaterialPass, pixelShader) == 32 &&
              offsetof(MaterialPass, argumentCounts) == 41 && offsetof(MaterialPass, zoneIndex) == 50 &&
              offsetof(MaterialPass, arguments) == 64);
static_assert(sizeof(MaterialTechnique) == 16 && offsetof(MaterialTechnique, name) == 0 &&
              offsetof(MaterialTechnique, passCount) == 10);
static_assert(sizeof(TechSet) == 1936 && offsetof(TechSet, name) == 0 && offsetof(TechSet, techniques) == 16);
static_assert(sizeof(VertexDecl) == 2112 && offsetof(VertexDecl, name) == 0 && offsetof(VertexDecl, streamCount) == 8 &&
              offsetof(VertexDecl, layouts) == 16);
static_assert(sizeof(ShaderProgram) == 16 && offsetof(ShaderProgram, byteCode) == 0 &&
              offsetof(ShaderProgram, byteCodeSize) == 8);
static_assert(sizeof(ShaderAsset) == 32 && offsetof(ShaderAsset, name) == 0 && offsetof(ShaderAsset, shader) == 8 &&
              offsetof(ShaderAsset, program) == 16);
static_assert(sizeof(ComputeShader) == 32 && sizeof(VertexShader) == 32 && sizeof(HullShader) == 32 &&
              sizeof(DomainShader) == 32 && sizeof(PixelShader) == 32);
static_assert(sizeof(GfxImage) == 104 && offsetof(GfxImage, kind) == 29 && offsetof(GfxImage, pixelSize) == 36 &&
              offsetof(GfxImage, format) == 24 && offsetof(GfxImage, width) == 44 && offsetof(GfxImage, mipCount) == 52 &&
              offsetof(GfxImage, streamingKind) == 53 && offsetof(GfxImage, pixels) == 56 &&
              offsetof(GfxImage, streamFlags) == 32 && offsetof(GfxImage, streamCategory) == 33 &&
              offsetof(GfxImage, streamParts) == 64 && sizeof(GfxImageStreamPart) == 8 &&
              offsetof(GfxImage, name) == 96);
static_assert(sizeof(LightDefImage) == 16 && offsetof(LightDefImage, image) == 0);
static_assert(sizeof(LightDef) == 48 && offsetof(LightDef, name) == 0 && offsetof(LightDef, images) == 8);
static_assert(sizeof(Clut) == 32 && offsetof(Clut, dimensions) == 0 && offsetof(Clut, table) == 16 &&
              offsetof(Clut, name) == 24);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(MaterialShaderArgument, kind) == 0);
static_assert(offsetof(MaterialTextureDef, grid) == 8);
static_assert(offsetof(MaterialConstantBufferSet, dataSize) == 0);
