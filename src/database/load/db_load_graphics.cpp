// Stored records of the graphics assets: materials, technique sets with their techniques and
// passes, vertex declarations, the five shader kinds, images, light definitions and colour
// tables. "Shared" pointers may be stream offsets to a target loaded before; the others are
// inline whenever non-zero.

#include <cstring>

#include "database/db_image.h"
#include "database/db_zonelist.h"
#include "database/load/db_records.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"

#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

// ---- renderer steps while a material loads ----

static void DB_StoreZoneIndexAt(uint8_t* at) {
  uint16_t index;
  DB_StoreZoneIndex(&index);
  memcpy(at, &index, 2);
}

static void DB_StateEntryZoneIndex(uint8_t* entry, const DBRecordPath*) {
  DB_StoreZoneIndexAt(entry + offsetof(MaterialStateEntry, zoneIndex));
}

static void DB_PassZoneIndex(uint8_t* pass, const DBRecordPath*) { DB_StoreZoneIndexAt(pass + offsetof(MaterialPass, zoneIndex)); }

static void DB_MaterialConstantBuffers(uint8_t* material, const DBRecordPath*) {
  R_CreateMaterialConstantBuffers(material + offsetof(Material, constantBufferSetCount),
                                  reinterpret_cast<Material*>(material));
}

static void DB_MaterialGridReduce(uint8_t* texture, const DBRecordPath*) {
  R_ReduceMaterialGrid(texture + offsetof(MaterialTextureDef, grid));
}

// A vertex declaration's layouts are built for the vertex shader of the pass being loaded; a
// declaration loaded on its own takes the one of the most recent pass of the same zone.
static struct {
  const void* lastVertexShader;
} s_dbGraphics;

void DB_ResetGraphicsLoader() { s_dbGraphics.lastVertexShader = nullptr; }

static void DB_PassNoteVertexShader(uint8_t* pass, const DBRecordPath*) {
  memcpy(&s_dbGraphics.lastVertexShader, pass + offsetof(MaterialPass, vertexShader), 8);
}

static void DB_VertexDeclLayouts(uint8_t* decl, const DBRecordPath*) {
  R_CreateVertexDeclLayouts(decl + offsetof(VertexDecl, layouts), decl[offsetof(VertexDecl, streamCount)],
                            s_dbGraphics.lastVertexShader);
}

// ---- materials ----

static const DBFieldDef s_materialInfoFields[] = {DB_String(0)};
static const DBRecordDef s_materialInfo = {"MaterialInfo", 48, DB_NO_BLOCK, DB_FIELDS(s_materialInfoFields), nullptr};

static const DBFieldDef s_materialGridFields[] = {
    DB_Data(8, DB_U32Product(36, 32), 4, 4, INL),
    DB_Data(16, DB_U32Product(36, 32), 4, 4, INL),
    DB_Data(24, DB_U32Product(36, 32), 4, 4, INL),
    DB_AssetRef(72, ASSET_TYPE_IMAGE),
    DB_AssetRef(80, ASSET_TYPE_IMAGE),
};
static const DBRecordDef s_materialGrid = {"MaterialGridDef", 88, DB_NO_BLOCK, DB_FIELDS(s_materialGridFields), nullptr};

static const DBFieldDef s_textureImageFields[] = {DB_AssetRef(8, ASSET_TYPE_IMAGE)};
static const DBRecordDef s_textureImage = {"MaterialTextureImage", 16, DB_NO_BLOCK, DB_FIELDS(s_textureImageFields), nullptr};
static const DBFieldDef s_textureGridFields[] = {
    DB_Records(8, DB_Fixed(1), &s_materialGrid, 4, SHR),
    DB_Action(8, DB_MaterialGridReduce),
};
static const DBRecordDef s_textureGrid = {"MaterialTextureGrid", 16, DB_NO_BLOCK, DB_FIELDS(s_textureGridFields), nullptr};

static int DB_SelectTextureKind(const uint8_t* texture, const DBRecordPath*) {
  return texture[offsetof(MaterialTextureDef, kind)] == MATERIAL_TEXTURE_KIND_GRID ? 1 : 0;
}
static const DBRecordDef* const s_textureKinds[] = {&s_textureImage, &s_textureGrid};
static const DBSelectDef s_textureKind = {DB_SelectTextureKind, s_textureKinds, 2};
static const DBFieldDef s_textureDefFields[] = {DB_Select(8, &s_textureKind)};
static const DBRecordDef s_textureDef = {"MaterialTextureDef", 16, DB_NO_BLOCK, DB_FIELDS(s_textureDefFields), nullptr};

static const DBFieldDef s_stateEntryFields[] = {DB_Action(24, DB_StateEntryZoneIndex)};
static const DBRecordDef s_stateEntry = {"MaterialStateEntry", 40, DB_NO_BLOCK, DB_FIELDS(s_stateEntryFields), nullptr};

static const DBFieldDef s_constantBufferSetFields[] = {
    DB_Data(32, DB_U32At(0), 1, 16, INL),  DB_Data(40, DB_U32At(4), 1, 16, INL),
    DB_Data(48, DB_U32At(8), 1, 16, INL),  DB_Data(56, DB_U32At(12), 1, 16, INL),
    DB_Data(64, DB_U32At(16), 2, 2, INL),  DB_Data(72, DB_U32At(20), 2, 2, INL),
    DB_Data(80, DB_U32At(24), 2, 2, INL),  DB_Data(88, DB_U32At(28), 2, 2, INL),
};
static const DBRecordDef s_constantBufferSet = {"MaterialConstantBufferSet", 128, DB_NO_BLOCK,
                                                DB_FIELDS(s_constantBufferSetFields), nullptr};

static const DBFieldDef s_materialFields[] = {
    DB_Embedded(0, &s_materialInfo),
    DB_AssetRef(296, ASSET_TYPE_TECHSET),
    DB_Records(304, DB_U8At(288), &s_textureDef, 4, SHR),
    DB_Data(312, DB_U8At(289), 32, 16, SHR),
    DB_Records(320, DB_U8At(290), &s_stateEntry, 4, SHR),
    DB_Records(568, DB_U8At(576), &s_constantBufferSet, 4, SHR),
    DB_Action(568, DB_MaterialConstantBuffers),
    DB_StringArray(584, DB_U8At(294), 8, INL),
};
static const DBRecordDef s_material = {"Material", 592, DB_HEADER_BLOCK, DB_FIELDS(s_materialFields), nullptr};

// ---- technique sets, techniques, passes ----

static int DB_SelectArgumentKind(const uint8_t* argument, const DBRecordPath*) {
  return argument[offsetof(MaterialShaderArgument, kind)] == MATERIAL_ARG_KIND_LITERAL ? 0 : -1;
}
static const DBFieldDef s_argumentLiteralFields[] = {DB_Data(8, DB_Fixed(1), 16, 4, SHR)};
static const DBRecordDef s_argumentLiteral = {"MaterialShaderArgumentLiteral", 16, DB_NO_BLOCK,
                                              DB_FIELDS(s_argumentLiteralFields), nullptr};
static const DBRecordDef* const s_argumentKinds[] = {&s_argumentLiteral};
static const DBSelectDef s_argumentKind = {DB_SelectArgumentKind, s_argumentKinds, 1};
static const DBFieldDef s_shaderArgumentFields[] = {DB_Select(8, &s_argumentKind)};
static const DBRecordDef s_shaderArgument = {"MaterialShaderArgument", 16, DB_NO_BLOCK, DB_FIELDS(s_shaderArgumentFields),
                                             nullptr};

static bool DB_PassArgumentCount(const uint8_t* pass, const DBRecordPath*, uint32_t* count) {
  const uint8_t* counts = pass + offsetof(MaterialPass, argumentCounts);
  *count = uint32_t{counts[0]} + counts[1] + counts[2];
  return true;
}

static const DBFieldDef s_passFields[] = {
    DB_AssetRef(0, ASSET_TYPE_VERTEXSHADER),
    DB_Action(0, DB_PassNoteVertexShader),
    DB_AssetRef(8, ASSET_TYPE_VERTEXDECL),
    DB_AssetRef(16, ASSET_TYPE_HULLSHADER),
    DB_AssetRef(24, ASSET_TYPE_DOMAINSHADER),
    DB_AssetRef(32, ASSET_TYPE_PIXELSHADER),
    DB_Action(50, DB_PassZoneIndex),
    DB_Records(64, DB_CountOf(DB_PassArgumentCount), &s_shaderArgument, 4, INL),
};
static const DBRecordDef s_pass = {"MaterialPass", 72, DB_NO_BLOCK, DB_FIELDS(s_passFields), nullptr};

// The passes follow the 16-byte head at once and load before the name.
static const DBFieldDef s_techniqueFields[] = {
    DB_TrailingRecords(DB_U16At(10), &s_pass),
    DB_String(0),
};
static const DBRecordDef s_technique = {"MaterialTechnique", 16, DB_NO_BLOCK, DB_FIELDS(s_techniqueFields), nullptr};

static const DBFieldDef s_techniquePointerFields[] = {DB_Records(0, DB_Fixed(1), &s_technique, 4, SHR)};
static const DBRecordDef s_techniquePointer = {"MaterialTechniquePointer", 8, DB_NO_BLOCK,
                                               DB_FIELDS(s_techniquePointerFields), nullptr};

static const DBFieldDef s_techSetFields[] = {
    DB_String(0),
    DB_Embedded(16, &s_techniquePointer, TECHSET_TECHNIQUE_COUNT),
};
static const DBRecordDef s_techSet = {"TechSet", 1936, DB_HEADER_BLOCK, DB_FIELDS(s_techSetFields), nullptr};

// ---- vertex declarations and shaders ----

static const DBFieldDef s_vertexDeclFields[] = {
    DB_String(0),
    DB_Action(16, DB_VertexDeclLayouts),
};
static const DBRecordDef s_vertexDecl = {"VertexDecl", 2112, DB_HEADER_BLOCK, DB_FIELDS(s_vertexDeclFields), nullptr};

template <void (*Create)(const void*, void*)>
static void DB_CreateShader(uint8_t* shader, const DBRecordPath*) {
  Create(shader + offsetof(ShaderAsset, program), shader);
}

constexpr uint16_t DB_BYTE_CODE = offsetof(ShaderAsset, program) + offsetof(ShaderProgram, byteCode);
constexpr uint16_t DB_BYTE_CODE_SIZE = offsetof(ShaderAsset, program) + offsetof(ShaderProgram, byteCodeSize);

// Compute, hull, domain and pixel shaders keep their byte code in the temporary block.
#define DB_TEMP_SHADER(record, table, create)                                              \
  static const DBFieldDef table##Fields[] = {                                              \
      DB_String(0),                                                                        \
      DB_TempData(DB_BYTE_CODE, DB_U32At(DB_BYTE_CODE_SIZE), 4, DB_CreateShader<create>),  \
  };                                                                                       \
  static const DBRecordDef table = {record, 32, DB_HEADER_BLOCK, DB_FIELDS(table##Fields), nullptr};
DB_TEMP_SHADER("ComputeShader", s_computeShader, R_CreateComputeShader)
DB_TEMP_SHADER("HullShader", s_hullShader, R_CreateHullShader)
DB_TEMP_SHADER("DomainShader", s_domainShader, R_CreateDomainShader)
DB_TEMP_SHADER("PixelShader", s_pixelShader, R_CreatePixelShader)
#undef DB_TEMP_SHADER

// A vertex shader's byte code stays in the sub-record block.
static const DBFieldDef s_vertexShaderFields[] = {
    DB_String(0),
    DB_Data(DB_BYTE_CODE, DB_U32At(DB_BYTE_CODE_SIZE), 1, 4, SHR),
    DB_Action(8, DB_CreateShader<R_CreateVertexShader>),
};
static const DBRecordDef s_vertexShader = {"VertexShader", 32, DB_HEADER_BLOCK, DB_FIELDS(s_vertexShaderFields), nullptr};

// ---- images, light definitions, colour tables ----

static bool DB_ImagePixelCount(const uint8_t* image, const DBRecordPath*, uint32_t* count) {
  if (image[offsetof(GfxImage, kind)] == GFX_IMAGE_KIND_ONE_BYTE) {
    *count = 1;
  } else {
    memcpy(count, image + offsetof(GfxImage, pixelSize), 4);
  }
  return true;
}

static void DB_CreateImageTexture(uint8_t* image, const DBRecordPath*) {
  R_CreateZoneImageTexture(image + offsetof(GfxImage, pixels), image);
}

static const DBFieldDef s_imageFields[] = {
    DB_String(96),
    DB_TempData(56, DB_CountOf(DB_ImagePixelCount), 1, DB_CreateImageTexture),
};
static const DBRecordDef s_image = {"GfxImage", 104, DB_HEADER_BLOCK, DB_FIELDS(s_imageFields), nullptr};

static void DB_AfterImageLoad(void* image) { DB_ImagePostLoad(image); }

static const DBFieldDef s_lightDefImageFields[] = {DB_AssetRef(0, ASSET_TYPE_IMAGE)};
static const DBRecordDef s_lightDefImage = {"LightDefImage", 16, DB_NO_BLOCK, DB_FIELDS(s_lightDefImageFields), nullptr};
static const DBFieldDef s_lightDefFields[] = {
    DB_String(0),
    DB_Embedded(8, &s_lightDefImage),
    DB_Embedded(24, &s_lightDefImage),
};
static const DBRecordDef s_lightDef = {"LightDef", 48, DB_HEADER_BLOCK, DB_FIELDS(s_lightDefFields), nullptr};

static bool DB_ClutEntryCount(const uint8_t* clut, const DBRecordPath*, uint32_t* count) {
  uint32_t dims[3];
  memcpy(dims, clut, sizeof(dims));
  const uint64_t product = uint64_t{dims[0]} * dims[1] * dims[2];
  *count = static_cast<uint32_t>(product);
  return product <= UINT32_MAX;
}

static const DBFieldDef s_clutFields[] = {
    DB_Data(16, DB_CountOf(DB_ClutEntryCount), 4, 1, SHR),
    DB_String(24),
};
static const DBRecordDef s_clut = {"Clut", 32, DB_HEADER_BLOCK, DB_FIELDS(s_clutFields), nullptr};

const DBAssetDef g_graphicsAssetDefs[] = {
    {ASSET_TYPE_MATERIAL, &s_material, 4, nullptr},
    {ASSET_TYPE_TECHSET, &s_techSet, 4, nullptr},
    {ASSET_TYPE_VERTEXDECL, &s_vertexDecl, 4, nullptr},
    {ASSET_TYPE_COMPUTESHADER, &s_computeShader, 4, nullptr},
    {ASSET_TYPE_VERTEXSHADER, &s_vertexShader, 4, nullptr},
    {ASSET_TYPE_HULLSHADER, &s_hullShader, 4, nullptr},
    {ASSET_TYPE_DOMAINSHADER, &s_domainShader, 4, nullptr},
    {ASSET_TYPE_PIXELSHADER, &s_pixelShader, 4, nullptr},
    {ASSET_TYPE_IMAGE, &s_image, 4, DB_AfterImageLoad},
    {ASSET_TYPE_LIGHTDEF, &s_lightDef, 4, nullptr},
    {ASSET_TYPE_CLUT, &s_clut, 4, nullptr},
};
const int g_graphicsAssetDefCount = static_cast<int>(sizeof(g_graphicsAssetDefs) / sizeof(g_graphicsAssetDefs[0]));
