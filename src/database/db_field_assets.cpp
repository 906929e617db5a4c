/*
 * Gives the field table one lookup per asset field type. The small functions bring finders with
 * different signatures to the one shape that Com_SetFieldAssetLookup takes, a name in and an
 * untyped pointer out, and DB_RegisterFieldAssets hands them over.
 */
#include "database/db_field_assets.h"

#include "core/text/field_table.h"
#include "database/db_registry.h"
#include "fx/fx_effect_def.h"
#include "render/backend/r_model.h"
#include "render/resources/r_material.h"
#include "sound/snd_alias.h"

static const void* DB_FieldEffect(const char* name) { return FX_FindEffectDef(name); }
static const void* DB_FieldModel(const char* name) { return R_RegisterModel(name); }
static const void* DB_FieldMaterial(const char* name) { return R_RegisterMaterial(name, 0); }
static const void* DB_FieldSoundAlias(const char* name) { return SND_FindAliasList(name); }
// The last argument asks for a default when the name is missing, here and for lasers.
static const void* DB_FieldTracer(const char* name) {
  return DB_FindXAssetHeader(FIELD_ASSET_TYPE_TRACER, name, 1);
}
static const void* DB_FieldLaser(const char* name) {
  return DB_FindXAssetHeader(FIELD_ASSET_TYPE_LASER, name, 1);
}

void DB_RegisterFieldAssets() {
  Com_SetFieldAssetLookup(FIELD_TYPE_EFFECT, DB_FieldEffect);
  Com_SetFieldAssetLookup(FIELD_TYPE_MODEL, DB_FieldModel);
  Com_SetFieldAssetLookup(FIELD_TYPE_MATERIAL, DB_FieldMaterial);
  Com_SetFieldAssetLookup(FIELD_TYPE_SOUND_ALIAS, DB_FieldSoundAlias);
  Com_SetFieldAssetLookup(FIELD_TYPE_TRACER, DB_FieldTracer);
  Com_SetFieldAssetLookup(FIELD_TYPE_LASER, DB_FieldLaser);
}
