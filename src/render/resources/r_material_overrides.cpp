/*
 * Adjusts two shader constants of loaded materials from a CSV raw file, according to the current
 * map. The file is read into scratch memory and its rows are taken in order: an override row that
 * fits the map replaces the current operation and values, and the material rows after it apply
 * them to one material or to all. Applying rewrites the pixel constants in the zone's contents,
 * then remakes the GPU buffer if a value changed. A register's x holds the value in effect and its
 * z the base, so a later run starts from the base and not from the last result.
 */
#include "render/resources/r_material_overrides.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_pools.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "render/frontend/r_hash.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

constexpr const char* R_MATERIAL_OVERRIDE_FILE = "material_parameter_overrides.csv";
constexpr uint32_t R_DVAR_HASH_MAPNAME = 0x86B15458;
constexpr uint8_t R_OVERRIDE_ARG_KIND_CONSTANT = 3;
constexpr uint8_t R_OVERRIDE_NO_SET = 255;
// The pixel stage's place in a set's size, data and buffer arrays, after vs, hs and ds.
constexpr int R_OVERRIDE_STAGE_PIXEL = 3;
// The constants' order is shared by the hashes, the held flags and the value columns of an
// override row.
constexpr int R_OVERRIDE_CONSTANTS = 2;

namespace {

uint32_t s_overrideHash[R_OVERRIDE_CONSTANTS];
// While null, material rows go to the asset database.
const MaterialOverrideSource* s_overrideSource;

// The parse session and the scratch buffer end with the read, also when an error unwinds it.
struct OverrideFileScope {
  ScratchBuffer scratch;
  OverrideFileScope() { Scratch_Begin(&scratch, R_MATERIAL_OVERRIDE_FILE_SCRATCH); }
  ~OverrideFileScope() { Scratch_End(&scratch); }
  // Not copyable: a second owner would end the same scratch buffer twice.
  OverrideFileScope(const OverrideFileScope&) = delete;
  OverrideFileScope& operator=(const OverrideFileScope&) = delete;
};

struct OverrideParseScope {
  OverrideParseScope() {
    Com_BeginParseSession(R_MATERIAL_OVERRIDE_FILE);
    Com_SetParseCsvMode(1);
  }
  ~OverrideParseScope() { Com_EndParseSession(); }
  OverrideParseScope(const OverrideParseScope&) = delete;
  OverrideParseScope& operator=(const OverrideParseScope&) = delete;
};

}  // namespace

static const uint32_t* R_OverrideHashes() {
  // Both hashes are made together on the first call, so a nonzero first one stands for the pair.
  if (!s_overrideHash[0]) {
    s_overrideHash[0] = R_HashStringNoCase("emissiveShaderParams1");
    s_overrideHash[1] = R_HashStringNoCase("hdrColorParms");
  }
  return s_overrideHash;
}

static bool R_MaterialHasConstant(const Material* m, uint32_t hash) {
  const auto* table = reinterpret_cast<const MaterialConstantDef*>(m->constantTable);
  for (uint32_t i = 0; table && i < m->constantCount; i++) {
    if (table[i].nameHash == hash) return true;
  }
  return false;
}

static float R_OverrideValue(MaterialOverrideOp op, float base, float value) {
  switch (op) {
    case MATERIAL_OVERRIDE_SCALE: return base * value;
    case MATERIAL_OVERRIDE_ADD: return base + value;
    case MATERIAL_OVERRIDE_SET: return value;
    default: return base;
  }
}

// One pass's pixel constants of the override; true when a register's x changed.
static bool R_OverridePass(const MaterialPass& pass, uint8_t* contents, uint32_t size, const bool* held,
                           const MaterialParameterOverride* o) {
  if (!pass.arguments) return false;
  const uint32_t* hashes = R_OverrideHashes();
  // The arguments lie in three runs, sized by the three counts; only the last run is searched for
  // material constants.
  const MaterialShaderArgument* args = pass.arguments + pass.argumentCounts[0] + pass.argumentCounts[1];
  bool changed = false;
  for (uint32_t a = 0; a < pass.argumentCounts[2]; a++) {
    const MaterialShaderArgument& arg = args[a];
    if (arg.kind != R_OVERRIDE_ARG_KIND_CONSTANT || !(arg.stageMask & MATERIAL_ARG_STAGE_PIXEL)) continue;
    for (int k = 0; k < R_OVERRIDE_CONSTANTS; k++) {
      if (!held[k] || static_cast<uint32_t>(arg.value) != hashes[k]) continue;
      // A register is four floats, 16 bytes: dest 3 starts at byte 48 and needs contents of at
      // least 64.
      const uint32_t at = uint32_t{arg.dest} * 16;
      if (at + 16 > size) continue;  // a register past the contents is not the material's
      float r[4];
      std::memcpy(r, contents + at, sizeof(r));
      // A zero z means no base is kept yet, so x is taken as the base before it is overwritten.
      if (r[2] == 0.0f) r[2] = r[0];
      // Worked from z, so overrides do not pile up: x = 2 scaled by 1.5 gives 3, and a later scale
      // by 0.5 gives 1, not 1.5. Without a value for this constant, x returns to the base.
      const float value = o->present[k] ? R_OverrideValue(o->op, r[2], o->value[k]) : r[2];
      // Only x counts as a change; a z filled in for the first time alone does not call for a new
      // GPU buffer.
      if (value != r[0]) changed = true;
      r[0] = value;
      std::memcpy(contents + at, r, sizeof(r));
    }
  }
  return changed;
}

void R_ApplyMaterialParameterOverride(Material* material, const MaterialParameterOverride* override) {
  const uint32_t* hashes = R_OverrideHashes();
  const bool held[R_OVERRIDE_CONSTANTS] = {R_MaterialHasConstant(material, hashes[0]),
                                           R_MaterialHasConstant(material, hashes[1])};
  if (!held[0] && !held[1]) return;
  if (!material->techniqueSet || !material->constantBufferSets) return;
  int lastSet = -1;
  for (int slot = 0; slot < TECHSET_TECHNIQUE_COUNT; slot++) {
    const MaterialTechnique* technique = material->techniqueSet->techniques[slot];
    const uint8_t s = material->constantBufferIndex[slot];
    // Slots in a row that use one set are handled once. With sets 0, 0, 1, 0 the last slot takes
    // set 0 again, and x is worked out from the kept base once more.
    if (!technique || s == R_OVERRIDE_NO_SET || s == lastSet) continue;
    if (s >= material->constantBufferSetCount) continue;
    lastSet = s;
    MaterialConstantBufferSet* set = &material->constantBufferSets[s];
    const uint32_t size = set->dataSize[R_OVERRIDE_STAGE_PIXEL];
    if (!size) return;
    // The zone's own contents change: z keeps the base value for later maps.
    uint8_t* contents = const_cast<uint8_t*>(set->data[R_OVERRIDE_STAGE_PIXEL]);
    bool changed = false;
    for (uint32_t p = 0; p < technique->passCount; p++) {
      changed |= R_OverridePass(technique->passes[p], contents, size, held, override);
    }
    // After all the technique's passes, so that the set's buffer is remade once with every change
    // in it. The remake also zeroes the transmittance registers again while that option is off.
    if (changed) R_RecreatePixelConstantBuffer(material, s);
  }
}

void R_ApplyMaterialParameterOverrideCallback(void* material, void* userData) {
  R_ApplyMaterialParameterOverride(static_cast<Material*>(material),
                                   static_cast<const MaterialParameterOverride*>(userData));
}

static MaterialOverrideOp R_ParseOverrideOp(const char* word) {
  if (!strcasecmp(word, "scale")) return MATERIAL_OVERRIDE_SCALE;
  if (!strcasecmp(word, "add")) return MATERIAL_OVERRIDE_ADD;
  if (!strcasecmp(word, "set")) return MATERIAL_OVERRIDE_SET;
  return MATERIAL_OVERRIDE_NONE;
}

static void R_ParseOverrideRow(const char** cursor, MaterialParameterOverride* o) {
  const char* map = Com_ParseTokenOnLine(cursor);
  const char* current = Dvar_GetStringByHash(R_DVAR_HASH_MAPNAME);
  // A row for another map leaves before it touches o, so the material rows below it still use the
  // last override that fitted. The map "*" fits every map.
  if (strcmp(map, "*") != 0 && strcasecmp(map, current ? current : "") != 0) return;
  o->op = R_ParseOverrideOp(Com_ParseTokenOnLine(cursor));
  for (int k = 0; k < R_OVERRIDE_CONSTANTS; k++) {
    const char* field = Com_ParseTokenOnLine(cursor);
    // An unknown operation or an empty field marks the value absent, which puts the constant back
    // to its base. In "override,*,scale,1.5," the first constant is scaled and the second
    // restored.
    o->present[k] = o->op != MATERIAL_OVERRIDE_NONE && field[0];
    o->value[k] = o->present[k] ? static_cast<float>(strtod(field, nullptr)) : 0.0f;
  }
}

static void R_ApplyMaterialRow(const char** cursor, MaterialParameterOverride* o) {
  const char* name = Com_ParseTokenOnLine(cursor);
  // A test's source takes the place of the database for both the "*" row and a named one.
  if (s_overrideSource) {
    if (!strcmp(name, "*")) {
      s_overrideSource->each(R_ApplyMaterialParameterOverrideCallback, o);
    } else if (Material* material = s_overrideSource->find(name)) {
      R_ApplyMaterialParameterOverride(material, o);
    }
    return;
  }
  if (!strcmp(name, "*")) {
    DB_EnumXAssets(ASSET_TYPE_MATERIAL, R_ApplyMaterialParameterOverrideCallback, o, true);
    return;
  }
  const uint32_t index = DB_FindMaterialIndex(name);
  // Index 0 means the name was not found, and the row is passed over.
  if (index == 0) return;
  if (auto* material = static_cast<Material*>(DB_GetMaterialAtIndex(index))) R_ApplyMaterialParameterOverride(material, o);
}

void R_ApplyMaterialParameterOverrideText(const char* text) {
  OverrideParseScope parse;
  // Starts with no value present: a material row above the first fitting override row only
  // restores base values.
  MaterialParameterOverride current = {};
  const char* cursor = text;
  while (cursor && *cursor) {
    // The row's first token may be sought past a line end; the row parsers take the others with
    // the on-line call, so a short row does not eat into the next.
    const char* first = Com_ParseToken(&cursor);
    if (first[0] && first[0] != '#') {
      if (!strcasecmp(first, "override")) {
        R_ParseOverrideRow(&cursor, &current);
      } else if (!strcasecmp(first, "material")) {
        R_ApplyMaterialRow(&cursor, &current);
      }
    }
    // Drops comments, unknown rows, unused fields and the rest of an override row for another map.
    Com_SkipRestOfLine(&cursor);
  }
}

void R_LoadMaterialParameterOverrides() {
  // A missing file does nothing: no default raw file is made for it.
  if (!DB_XAssetExists(ASSET_TYPE_RAWFILE, R_MATERIAL_OVERRIDE_FILE)) return;
  OverrideFileScope file;
  char* buffer = static_cast<char*>(Scratch_GetBuffer(&file.scratch));
  const char* text = DB_ReadRawFile(R_MATERIAL_OVERRIDE_FILE, buffer, R_MATERIAL_OVERRIDE_FILE_SCRATCH);
  if (!text) return;
  // The text is applied before the scope ends, because it was read by way of that scope's scratch
  // buffer.
  R_ApplyMaterialParameterOverrideText(text);
}

// The pointer itself is kept, so the source must outlive its use; null brings the database back.
void R_SetMaterialOverrideSourceForTest(const MaterialOverrideSource* source) { s_overrideSource = source; }
