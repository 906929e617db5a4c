// Stored records of the graphics assets: materials, technique sets with their techniques and
// passes, vertex declarations, the five shader kinds, images, light definitions and colour
// tables. "Shared" pointers may be stream offsets to a target loaded before; the others are
// inline whenever non-zero.

#include <cstring>

#include "core/platform/com_error.h"
#include "database/db_image.h"
#include "database/db_zonelist.h"
#include "database/load/db_records.h"
#include "render/frontend/r_water.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"

// Builds constant tables of field descriptors that a generic record loader walks to turn stored
// bytes into live graphics assets. Control enters through g_graphicsAssetDefs, which pairs an
// asset type with its root record and an optional step for the finished header. Fields are listed
// in load order, so an action entry sees what the entries before it have resolved and can hand it
// to the renderer. Deeper structures are reached through embedded, pointed-to, trailing or
// selected records. The only mutable state is the vertex shader of the latest pass, left behind
// for the vertex declaration that loads next.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
// Given to the root record of each asset type below; the records nested inside them use
// DB_NO_BLOCK instead.
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

// ---- renderer steps while a material loads ----

static void DB_StoreZoneIndexAt(uint8_t* at) {
  // The index is fetched into an aligned local and copied as two bytes, so the target may lie at
  // any offset of a raw record without a 16-bit store through a cast pointer.
  uint16_t index;
  DB_StoreZoneIndex(&index);
  memcpy(at, &index, 2);
}

static void DB_StateEntryZoneIndex(uint8_t* entry, const DBRecordPath*) {
  DB_StoreZoneIndexAt(entry + offsetof(MaterialStateEntry, zoneIndex));
}

static void DB_PassZoneIndex(uint8_t* pass, const DBRecordPath*) { DB_StoreZoneIndexAt(pass + offsetof(MaterialPass, zoneIndex)); }

// Listed straight after constantBufferSets in s_materialFields, so the sets with their data and
// indices are in memory when the renderer builds its buffers from them. Moved ahead of that field,
// it would work on pointers that are not resolved yet.
static void DB_MaterialConstantBuffers(uint8_t* material, const DBRecordPath*) {
  R_CreateMaterialConstantBuffers(material + offsetof(Material, constantBufferSetCount),
                                  reinterpret_cast<Material*>(material));
}

// Declared ahead because DB_MaterialGridReduce needs the address of the root record as its search
// key, while the material tables that lead to that function can only be defined after it.
extern const DBRecordDef g_materialRecord;

// A water entry's grids, as soon as they are read: reduced to the configured quality, or refused
// naming the material when they would not fit the synthesis.
static void DB_MaterialGridReduce(uint8_t* texture, const DBRecordPath* path) {
  MaterialGridDef* grid;
  // The texture entry is a raw byte address here, so the pointer is copied out rather than read
  // through a cast. The field is already resolved, because the grid record precedes this action in
  // s_textureGridFields.
  memcpy(&grid, texture + offsetof(MaterialTextureDef, grid), sizeof(grid));
  // Searches the load path for the material that holds this texture entry. Its name is ready by
  // now, since info is the first field of s_materialFields. When the path holds no material, a
  // null name is passed on.
  const Material* material = reinterpret_cast<const Material*>(DB_FindPathRecord(path, &g_materialRecord));
  R_ReduceWaterQuality(grid, material ? material->info.name : nullptr);
}

// A vertex declaration's layouts are built for the vertex shader of the pass being loaded; a
// declaration loaded on its own takes the one of the most recent pass of the same zone.
static struct {
  // Borrowed, not owned: a pass overwrites it, DB_VertexDeclLayouts reads it and
  // DB_ResetGraphicsLoader clears it.
  const void* lastVertexShader;
} s_dbGraphics;

// Has to run between zones. Otherwise a declaration loaded on its own could be paired with a
// vertex shader left over from the zone before.
void DB_ResetGraphicsLoader() { s_dbGraphics.lastVertexShader = nullptr; }

// Must stay between the vertexShader and vertexDecl entries of s_passFields: after the first, so
// that the pointer is resolved, and before the second, so that the declaration finds the shader of
// its own pass. A pass with a null vertex shader stores null and so replaces the earlier value.
// The copy of 8 bytes relies on 64-bit pointers.
static void DB_PassNoteVertexShader(uint8_t* pass, const DBRecordPath*) {
  memcpy(&s_dbGraphics.lastVertexShader, pass + offsetof(MaterialPass, vertexShader), 8);
}

static void DB_VertexDeclLayouts(uint8_t* decl, const DBRecordPath*) {
  // A reference by name to another zone's declaration has no routing of its own.
  const char* name;
  memcpy(&name, decl + offsetof(VertexDecl, name), sizeof(name));
  // The name is resolved before this action, as it comes first in s_vertexDeclFields. A
  // declaration named ",foo" returns here with its layouts as they were stored, while "foo" or a
  // null name goes on to build them.
  if (name && name[0] == ',') return;
  R_CreateVertexDeclLayouts(decl + offsetof(VertexDecl, layouts), decl[offsetof(VertexDecl, streamCount)],
                            s_dbGraphics.lastVertexShader);
}

// ---- materials ----

static const DBFieldDef s_materialInfoFields[] = {DB_String(offsetof(MaterialInfo, name))};
static const DBRecordDef s_materialInfo = {"MaterialInfo", sizeof(MaterialInfo), DB_NO_BLOCK,
                                           DB_FIELDS(s_materialInfoFields), nullptr};

// Each grid holds dimensions[1] x dimensions[0] values.
constexpr DBCount DB_GRID_VALUES =
    DB_U32Product(offsetof(MaterialGridDef, dimensions[1]), offsetof(MaterialGridDef, dimensions[0]));
// One count serves all three grids. Dimensions of 64 and 32, for example, give 2048 values, so
// each grid present takes 8192 bytes, and a grid whose pointer is zero takes none.
static const DBFieldDef s_materialGridFields[] = {
    DB_Data(offsetof(MaterialGridDef, grids[0]), DB_GRID_VALUES, sizeof(float), 4, INL),
    DB_Data(offsetof(MaterialGridDef, grids[1]), DB_GRID_VALUES, sizeof(float), 4, INL),
    DB_Data(offsetof(MaterialGridDef, grids[2]), DB_GRID_VALUES, sizeof(float), 4, INL),
    DB_AssetRef(offsetof(MaterialGridDef, images[0]), ASSET_TYPE_IMAGE),
    DB_AssetRef(offsetof(MaterialGridDef, images[1]), ASSET_TYPE_IMAGE),
};
static const DBRecordDef s_materialGrid = {"MaterialGridDef", sizeof(MaterialGridDef), DB_NO_BLOCK,
                                           DB_FIELDS(s_materialGridFields), nullptr};

static const DBFieldDef s_textureImageFields[] = {DB_AssetRef(offsetof(MaterialTextureDef, image), ASSET_TYPE_IMAGE)};
// This record and s_textureGrid are two views of the same MaterialTextureDef. Both span the whole
// entry, so the stride of the texture table does not depend on which one is chosen.
static const DBRecordDef s_textureImage = {"MaterialTextureImage", sizeof(MaterialTextureDef), DB_NO_BLOCK,
                                           DB_FIELDS(s_textureImageFields), nullptr};
// The reduction has to follow the grid record: only then does the field point at a grid whose
// dimensions and values are loaded.
static const DBFieldDef s_textureGridFields[] = {
    DB_Records(offsetof(MaterialTextureDef, grid), DB_Fixed(1), &s_materialGrid, 4, SHR),
    DB_Action(offsetof(MaterialTextureDef, grid), DB_MaterialGridReduce),
};
static const DBRecordDef s_textureGrid = {"MaterialTextureGrid", sizeof(MaterialTextureDef), DB_NO_BLOCK,
                                          DB_FIELDS(s_textureGridFields), nullptr};

// Gives an index into s_textureKinds. A grid yields 1; every other kind byte yields 0 and is
// loaded as an image reference, so a new kind with its own layout needs a case here as well as a
// table entry.
static int DB_SelectTextureKind(const uint8_t* texture, const DBRecordPath*) {
  return texture[offsetof(MaterialTextureDef, kind)] == MATERIAL_TEXTURE_KIND_GRID ? 1 : 0;
}
// The order is tied to the numbers returned by DB_SelectTextureKind, and the count in
// s_textureKind must grow with the table.
static const DBRecordDef* const s_textureKinds[] = {&s_textureImage, &s_textureGrid};
static const DBSelectDef s_textureKind = {DB_SelectTextureKind, s_textureKinds, 2};
static const DBFieldDef s_textureDefFields[] = {DB_Select(offsetof(MaterialTextureDef, image), &s_textureKind)};
static const DBRecordDef s_textureDef = {"MaterialTextureDef", sizeof(MaterialTextureDef), DB_NO_BLOCK,
                                         DB_FIELDS(s_textureDefFields), nullptr};

// The action is the only field, so the record exists to have the zone index written into each of
// the stateCount entries rather than once for the table.
static const DBFieldDef s_stateEntryFields[] = {
    DB_Action(offsetof(MaterialStateEntry, zoneIndex), DB_StateEntryZoneIndex)};
static const DBRecordDef s_stateEntry = {"MaterialStateEntry", sizeof(MaterialStateEntry), DB_NO_BLOCK,
                                         DB_FIELDS(s_stateEntryFields), nullptr};

// Per shader stage: dataSize[k] bytes of constants and indexCount[k] indices.
#define DB_STAGE_DATA(k)                                                                                               \
  DB_Data(offsetof(MaterialConstantBufferSet, data[k]), DB_U32At(offsetof(MaterialConstantBufferSet, dataSize[k])), 1, \
          16, INL)
#define DB_STAGE_INDICES(k)                                \
  DB_Data(offsetof(MaterialConstantBufferSet, indices[k]), \
          DB_U32At(offsetof(MaterialConstantBufferSet, indexCount[k])), sizeof(uint16_t), 2, INL)
// The data of all four stages comes before the indices of any stage, and this order must match the
// stored bytes; pairing them stage by stage would read constants as indices. A dataSize of 64 with
// an indexCount of 3 means 64 bytes aligned to 16 and, later, 6 bytes aligned to 2.
static const DBFieldDef s_constantBufferSetFields[] = {
    DB_STAGE_DATA(0),    DB_STAGE_DATA(1),    DB_STAGE_DATA(2),    DB_STAGE_DATA(3),
    DB_STAGE_INDICES(0), DB_STAGE_INDICES(1), DB_STAGE_INDICES(2), DB_STAGE_INDICES(3),
};
#undef DB_STAGE_DATA
#undef DB_STAGE_INDICES
static const DBRecordDef s_constantBufferSet = {"MaterialConstantBufferSet", sizeof(MaterialConstantBufferSet),
                                                DB_NO_BLOCK, DB_FIELDS(s_constantBufferSetFields), nullptr};

// A constant is 32 bytes: a name hash and its value.
constexpr uint32_t DB_MATERIAL_CONSTANT_SIZE = 32;
// The order follows the stored data, with the name first because the grid step reports it. The
// counts are single bytes, so no table here exceeds 255 entries; a constantCount of 5 loads 160
// bytes of constants.
static const DBFieldDef s_materialFields[] = {
    DB_Embedded(offsetof(Material, info), &s_materialInfo),
    DB_AssetRef(offsetof(Material, techniqueSet), ASSET_TYPE_TECHSET),
    DB_Records(offsetof(Material, textureTable), DB_U8At(offsetof(Material, textureCount)), &s_textureDef, 4, SHR),
    DB_Data(offsetof(Material, constantTable), DB_U8At(offsetof(Material, constantCount)), DB_MATERIAL_CONSTANT_SIZE,
            16, SHR),
    DB_Records(offsetof(Material, stateTable), DB_U8At(offsetof(Material, stateCount)), &s_stateEntry, 4, SHR),
    DB_Records(offsetof(Material, constantBufferSets), DB_U8At(offsetof(Material, constantBufferSetCount)),
               &s_constantBufferSet, 4, SHR),
    DB_Action(offsetof(Material, constantBufferSets), DB_MaterialConstantBuffers),
    DB_StringArray(offsetof(Material, extraStrings), DB_U8At(offsetof(Material, extraStringCount)), 8, INL),
};
const DBRecordDef g_materialRecord = {"Material", sizeof(Material), DB_HEADER_BLOCK, DB_FIELDS(s_materialFields),
                                       nullptr};

// ---- technique sets, techniques, passes ----

static int DB_SelectArgumentKind(const uint8_t* argument, const DBRecordPath*) {
  // Only a literal has a pointer to follow. The -1 is no index into s_argumentKinds, so it marks
  // an argument without a record and its value stays as stored.
  return argument[offsetof(MaterialShaderArgument, kind)] == MATERIAL_ARG_KIND_LITERAL ? 0 : -1;
}
// A literal is four floats.
static const DBFieldDef s_argumentLiteralFields[] = {
    DB_Data(offsetof(MaterialShaderArgument, literal), DB_Fixed(1), 4 * sizeof(float), 4, SHR)};
static const DBRecordDef s_argumentLiteral = {"MaterialShaderArgumentLiteral", sizeof(MaterialShaderArgument),
                                              DB_NO_BLOCK, DB_FIELDS(s_argumentLiteralFields), nullptr};
static const DBRecordDef* const s_argumentKinds[] = {&s_argumentLiteral};
static const DBSelectDef s_argumentKind = {DB_SelectArgumentKind, s_argumentKinds, 1};
static const DBFieldDef s_shaderArgumentFields[] = {
    DB_Select(offsetof(MaterialShaderArgument, literal), &s_argumentKind)};
static const DBRecordDef s_shaderArgument = {"MaterialShaderArgument", sizeof(MaterialShaderArgument), DB_NO_BLOCK,
                                             DB_FIELDS(s_shaderArgumentFields), nullptr};

// The three groups of arguments share one array, so its length is their sum. It is taken in 32
// bits: counts of 200, 100 and 5 give 305 instead of wrapping at 256. The highest sum is 765, so
// the count cannot fail and the result is always true.
static bool DB_PassArgumentCount(const uint8_t* pass, const DBRecordPath*, uint32_t* count) {
  const uint8_t* counts = pass + offsetof(MaterialPass, argumentCounts);
  *count = uint32_t{counts[0]} + counts[1] + counts[2];
  return true;
}

static const DBFieldDef s_passFields[] = {
    DB_AssetRef(offsetof(MaterialPass, vertexShader), ASSET_TYPE_VERTEXSHADER),
    DB_Action(offsetof(MaterialPass, vertexShader), DB_PassNoteVertexShader),
    DB_AssetRef(offsetof(MaterialPass, vertexDecl), ASSET_TYPE_VERTEXDECL),
    DB_AssetRef(offsetof(MaterialPass, hullShader), ASSET_TYPE_HULLSHADER),
    DB_AssetRef(offsetof(MaterialPass, domainShader), ASSET_TYPE_DOMAINSHADER),
    DB_AssetRef(offsetof(MaterialPass, pixelShader), ASSET_TYPE_PIXELSHADER),
    DB_Action(offsetof(MaterialPass, zoneIndex), DB_PassZoneIndex),
    DB_Records(offsetof(MaterialPass, arguments), DB_CountOf(DB_PassArgumentCount), &s_shaderArgument, 4, INL),
};
// The size is also the stride of the passes that trail a technique, so it must equal the stored
// size of a pass exactly.
static const DBRecordDef s_pass = {"MaterialPass", sizeof(MaterialPass), DB_NO_BLOCK, DB_FIELDS(s_passFields), nullptr};

// The passes follow the 16-byte head at once and load before the name.
static const DBFieldDef s_techniqueFields[] = {
    DB_TrailingRecords(DB_U16At(offsetof(MaterialTechnique, passCount)), &s_pass),
    DB_String(offsetof(MaterialTechnique, name)),
};
// The size covers the fixed head alone. A technique with 3 passes occupies 16 bytes plus three
// times sizeof(MaterialPass), and its name is read after that.
static const DBRecordDef s_technique = {"MaterialTechnique", sizeof(MaterialTechnique), DB_NO_BLOCK,
                                        DB_FIELDS(s_techniqueFields), nullptr};

// Wraps a single pointer as a record of its own, so that the pointer slots of a technique set can
// be described as embedded records. Being shared, a slot may lead to a technique that was loaded
// before.
static const DBFieldDef s_techniquePointerFields[] = {DB_Records(0, DB_Fixed(1), &s_technique, 4, SHR)};
static const DBRecordDef s_techniquePointer = {"MaterialTechniquePointer", sizeof(MaterialTechnique*), DB_NO_BLOCK,
                                               DB_FIELDS(s_techniquePointerFields), nullptr};

static const DBFieldDef s_techSetFields[] = {
    DB_String(offsetof(TechSet, name)),
    DB_Embedded(offsetof(TechSet, techniques), &s_techniquePointer, TECHSET_TECHNIQUE_COUNT),
};
static const DBRecordDef s_techSet = {"TechSet", sizeof(TechSet), DB_HEADER_BLOCK, DB_FIELDS(s_techSetFields), nullptr};

// ---- vertex declarations and shaders ----

static const DBFieldDef s_vertexDeclFields[] = {
    DB_String(offsetof(VertexDecl, name)),
    DB_Action(offsetof(VertexDecl, layouts), DB_VertexDeclLayouts),
};
static const DBRecordDef s_vertexDecl = {"VertexDecl", sizeof(VertexDecl), DB_HEADER_BLOCK,
                                         DB_FIELDS(s_vertexDeclFields), nullptr};

// The creator is a compile-time argument, so every instantiation is a plain function with the
// signature the field tables expect. It passes the program and the whole shader as untyped
// pointers, which relies on each shader type having the layout of ShaderAsset.
template <void (*Create)(const void*, void*)>
static void DB_CreateShader(uint8_t* shader, const DBRecordPath*) {
  Create(shader + offsetof(ShaderAsset, program), shader);
}

// Both offsets count from the start of the asset: the place of the program plus the place of the
// field within it. The sums have to fit in 16 bits.
constexpr uint16_t DB_BYTE_CODE = offsetof(ShaderAsset, program) + offsetof(ShaderProgram, byteCode);
constexpr uint16_t DB_BYTE_CODE_SIZE = offsetof(ShaderAsset, program) + offsetof(ShaderProgram, byteCodeSize);

// Compute, hull, domain and pixel shaders keep their byte code in the temporary block.
#define DB_TEMP_SHADER(record, type, table, create)                                       \
  static const DBFieldDef table##Fields[] = {                                             \
      DB_String(offsetof(ShaderAsset, name)),                                             \
      DB_TempData(DB_BYTE_CODE, DB_U32At(DB_BYTE_CODE_SIZE), 4, DB_CreateShader<create>), \
  };                                                                                      \
  static const DBRecordDef table = {record, sizeof(type), DB_HEADER_BLOCK, DB_FIELDS(table##Fields), nullptr};
// In these four the creator is attached to the byte code field itself instead of being a later
// action, because temporary bytes can be counted on only while that field is being handled.
DB_TEMP_SHADER("ComputeShader", ComputeShader, s_computeShader, R_CreateComputeShaderObject)
DB_TEMP_SHADER("HullShader", HullShader, s_hullShader, R_CreateHullShaderObject)
DB_TEMP_SHADER("DomainShader", DomainShader, s_domainShader, R_CreateDomainShaderObject)
DB_TEMP_SHADER("PixelShader", PixelShader, s_pixelShader, R_CreatePixelShaderObject)
#undef DB_TEMP_SHADER

// A vertex shader's byte code stays in the sub-record block.
static const DBFieldDef s_vertexShaderFields[] = {
    DB_String(offsetof(ShaderAsset, name)),
    DB_Data(DB_BYTE_CODE, DB_U32At(DB_BYTE_CODE_SIZE), 1, 4, SHR),
    DB_Action(offsetof(ShaderAsset, shader), DB_CreateShader<R_CreateVertexShaderObject>),
};
// Its byte code has to outlive its own load, since DB_VertexDeclLayouts hands this shader to the
// renderer again when a declaration is built. Creation can therefore be a separate action after
// the data field.
static const DBRecordDef s_vertexShader = {"VertexShader", sizeof(VertexShader), DB_HEADER_BLOCK,
                                           DB_FIELDS(s_vertexShaderFields), nullptr};

// ---- images, light definitions, colour tables ----

static bool DB_ImagePixelCount(const uint8_t* image, const DBRecordPath*, uint32_t* count) {
  // For this kind pixelSize is ignored and one byte is read. Other kinds take the stored 32-bit
  // size; as the elements are one byte wide, a pixelSize of 4096 loads 4096 bytes.
  if (image[offsetof(GfxImage, kind)] == GFX_IMAGE_KIND_ONE_BYTE) {
    *count = 1;
  } else {
    memcpy(count, image + offsetof(GfxImage, pixelSize), 4);
  }
  return true;
}

// Run by the temporary pixel field of s_image, so the texture is made while the pixels are still
// present.
static void DB_CreateImageTexture(uint8_t* image, const DBRecordPath*) {
  R_CreateZoneImageTexture(image + offsetof(GfxImage, pixels), image);
}

static const DBFieldDef s_imageFields[] = {
    DB_String(offsetof(GfxImage, name)),
    DB_TempData(offsetof(GfxImage, pixels), DB_CountOf(DB_ImagePixelCount), 1, DB_CreateImageTexture),
};
static const DBRecordDef s_image = {"GfxImage", sizeof(GfxImage), DB_HEADER_BLOCK, DB_FIELDS(s_imageFields), nullptr};

// Runs on the finished header, after DB_CreateImageTexture has done its work as part of the
// record's own fields.
static void DB_AfterImageLoad(void* image) { DB_ImagePostLoad(image); }

static const DBFieldDef s_lightDefImageFields[] = {DB_AssetRef(offsetof(LightDefImage, image), ASSET_TYPE_IMAGE)};
// Embedded twice by s_lightDefFields, once for each image of a light definition. Only the image
// reference is resolved; whatever else the structure holds stays as stored.
static const DBRecordDef s_lightDefImage = {"LightDefImage", sizeof(LightDefImage), DB_NO_BLOCK,
                                            DB_FIELDS(s_lightDefImageFields), nullptr};
static const DBFieldDef s_lightDefFields[] = {
    DB_String(offsetof(LightDef, name)),
    DB_Embedded(offsetof(LightDef, images[0]), &s_lightDefImage),
    DB_Embedded(offsetof(LightDef, images[1]), &s_lightDefImage),
};
static const DBRecordDef s_lightDef = {"LightDef", sizeof(LightDef), DB_HEADER_BLOCK, DB_FIELDS(s_lightDefFields),
                                       nullptr};

static bool DB_ClutEntryCount(const uint8_t* clut, const DBRecordPath*, uint32_t* count) {
  uint32_t dims[3];
  memcpy(dims, clut + offsetof(Clut, dimensions), sizeof(dims));
  // Widening the first factor makes the multiplications run in 64 bits. A table of 32 x 32 x 32
  // gives 32768 entries, or 131072 bytes at four bytes each.
  const uint64_t product = uint64_t{dims[0]} * dims[1] * dims[2];
  *count = static_cast<uint32_t>(product);
  return product <= UINT32_MAX;
}

// Four bytes an entry.
static const DBFieldDef s_clutFields[] = {
    DB_Data(offsetof(Clut, table), DB_CountOf(DB_ClutEntryCount), 4, 1, SHR),
    DB_String(offsetof(Clut, name)),
};
// The table is read before the name, unlike the other root records here, which begin with their
// name. The order of the two fields must be kept to stay in step with the stored data.
static const DBRecordDef s_clut = {"Clut", sizeof(Clut), DB_HEADER_BLOCK, DB_FIELDS(s_clutFields), nullptr};

// The renderer uploads every table as a 32 x 32 x 32 volume of four-byte texels.
static void DB_AfterClutLoad(void* header) {
  const Clut* clut = static_cast<const Clut*>(header);
  // The check comes after the whole record is loaded, so the message can print the resolved name.
  // A null name is replaced, because passing null for %s is undefined.
  if (!R_IsClutWellFormed(clut)) {
    Com_Error(ERR_DROP, "colour table %s is %u x %u x %u texels (32 x 32 x 32 expected)",
              clut->name ? clut->name : "(unnamed)", clut->dimensions[0], clut->dimensions[1], clut->dimensions[2]);
  }
}

// A material needs no last step, as its renderer work is done by actions inside its record; images
// and colour tables are handled once their header is complete. A new graphics asset type needs a
// row here to be found.
const DBAssetDef g_graphicsAssetDefs[] = {
    {ASSET_TYPE_MATERIAL, &g_materialRecord, 4, nullptr},
    {ASSET_TYPE_TECHSET, &s_techSet, 4, nullptr},
    {ASSET_TYPE_VERTEXDECL, &s_vertexDecl, 4, nullptr},
    {ASSET_TYPE_COMPUTESHADER, &s_computeShader, 4, nullptr},
    {ASSET_TYPE_VERTEXSHADER, &s_vertexShader, 4, nullptr},
    {ASSET_TYPE_HULLSHADER, &s_hullShader, 4, nullptr},
    {ASSET_TYPE_DOMAINSHADER, &s_domainShader, 4, nullptr},
    {ASSET_TYPE_PIXELSHADER, &s_pixelShader, 4, nullptr},
    {ASSET_TYPE_IMAGE, &s_image, 4, DB_AfterImageLoad},
    {ASSET_TYPE_LIGHTDEF, &s_lightDef, 4, nullptr},
    {ASSET_TYPE_CLUT, &s_clut, 4, DB_AfterClutLoad},
};
// Code that sees the array only as an extern of unknown bound cannot apply sizeof to it, so the
// count is provided here and follows the table when rows are added.
const int g_graphicsAssetDefCount = static_cast<int>(sizeof(g_graphicsAssetDefs) / sizeof(g_graphicsAssetDefs[0]));
