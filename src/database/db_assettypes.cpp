#include "database/db_assettypes.h"


// Header size and the byte offset of the name pointer; offset -1 for the types without records.
struct XAssetTypeLayout {
  uint32_t headerSize;
  int32_t nameOffset;
};

const char* const g_assetTypeNames[ASSET_TYPE_COUNT] = {
    "physpreset",
    "phys_collmap",
    "physwaterpreset",
    "phys_worldmap",
    "physconstraint",
    "xanim",
    "xmodelsurfs",
    "xmodel",
    "material",
    "computeshader",
    "vertexshader",
    "hullshader",
    "domainshader",
    "pixelshader",
    "vertexdecl",
    "techset",
    "image",
    "sound",
    "soundsubmix",
    "sndcurve",
    "lpfcurve",
    "reverbsendcurve",
    "sndcontext",
    "loaded_sound",
    "col_map_mp",
    "com_map",
    "glass_map",
    "aipaths",
    "vehicle_track",
    "map_ents",
    "fx_map",
    "gfx_map",
    "lightdef",
    "ui_map",
    "menufile",
    "menu",
    "animclass",
    "localize",
    "attachment",
    "weapon",
    "snddriverglobals",
    "fx",
    "impactfx",
    "surfacefx",
    "aitype",
    "mptype",
    "character",
    "xmodelalias",
    "rawfile",
    "scriptfile",
    "stringtable",
    "leaderboarddef",
    "virtualleaderboarddef",
    "structureddatadef",
    "ddl",
    "proto",
    "tracer",
    "vehicle",
    "addon_map_ents",
    "netconststrings",
    "reverbpreset",
    "luafile",
    "scriptable",
    "equipsndtable",
    "vectorfield",
    "dopplerpreset",
    "particlesimanimation",
    "laser",
    "skeletonscript",
    "clut",
    "ttf",
};

// Not const: the start-up may set the names of types whose table gives none.
const char* g_defaultAssetNames[ASSET_TYPE_COUNT] = {
    "default",
    "void",
    "water_default",
    "",
    "ballandsocket",
    "void",
    "fx100",
    "void",
    "$default",
    "nodefault",
    "transform_only.hlsl",
    "nodefault",
    "nodefault",
    "default.hlsl",
    "pp.7",
    "default",
    "$white",
    "null",
    "default",
    "default",
    "$default",
    "$default",
    "$default",
    "code/default",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "light_dynamic",
    "",
    "ui/default.menu",
    "default_menu",
    "default_anim",
    "CGAME_UNKNOWN",
    "defaultattachment",
    "defaultweapon_mp",
    "",
    "vfx/code/missing_fx_zuro",
    "default",
    "default",
    "",
    "",
    "",
    "",
    "codescripts/$default",
    "$default",
    "mp/defaultStringTable.csv",
    "DEFAULT_LB",
    "default_vlb",
    "mp/defaultStructuredData.def",
    "mp/default.ddl",
    "mp/default.proto",
    "defaulttracer",
    "defaultvehicle",
    "",
    "void",
    "default",
    "ui/lui/default.lua",
    "default",
    "default",
    "vectorfields/test",
    "default",
    "default",
    "defaultlaser",
    "defaultSkeletonScript",
    "clut_identity",
    "fonts/default.otf",
};

const int32_t g_assetPoolCapacity[ASSET_TYPE_COUNT] = {
    128,  // physpreset
    256,  // phys_collmap
    16,  // physwaterpreset
    1,  // phys_worldmap
    128,  // physconstraint
    5000,  // xanim
    5248,  // xmodelsurfs
    4352,  // xmodel
    10624,  // material
    256,  // computeshader
    49152,  // vertexshader
    12288,  // hullshader
    12288,  // domainshader
    72864,  // pixelshader
    512,  // vertexdecl
    2750,  // techset
    12000,  // image
    16000,  // sound
    256,  // soundsubmix
    64,  // sndcurve
    64,  // lpfcurve
    64,  // reverbsendcurve
    64,  // sndcontext
    8000,  // loaded_sound
    1,  // col_map_mp
    1,  // com_map
    1,  // glass_map
    1,  // aipaths
    1,  // vehicle_track
    2,  // map_ents
    1,  // fx_map
    1,  // gfx_map
    32,  // lightdef
    0,  // ui_map
    128,  // menufile
    910,  // menu
    16,  // animclass
    12560,  // localize
    128,  // attachment
    200,  // weapon
    1,  // snddriverglobals
    2048,  // fx
    4,  // impactfx
    6,  // surfacefx
    0,  // aitype
    0,  // mptype
    0,  // character
    0,  // xmodelalias
    1024,  // rawfile
    768,  // scriptfile
    400,  // stringtable
    128,  // leaderboarddef
    128,  // virtualleaderboarddef
    24,  // structureddatadef
    24,  // ddl
    24,  // proto
    32,  // tracer
    32,  // vehicle
    2,  // addon_map_ents
    128,  // netconststrings
    64,  // reverbpreset
    384,  // luafile
    128,  // scriptable
    1,  // equipsndtable
    128,  // vectorfield
    64,  // dopplerpreset
    32,  // particlesimanimation
    32,  // laser
    16,  // skeletonscript
    32,  // clut
    16,  // ttf
};

static const XAssetTypeLayout s_layout[ASSET_TYPE_COUNT] = {
    {96, 0},  // physpreset
    {88, 0},  // phys_collmap
    {128, 0},  // physwaterpreset
    {56, 0},  // phys_worldmap
    {40, 0},  // physconstraint
    {216, 0},  // xanim
    {56, 0},  // xmodelsurfs
    {680, 0},  // xmodel
    {592, 0},  // material
    {32, 0},  // computeshader
    {32, 0},  // vertexshader
    {32, 0},  // hullshader
    {32, 0},  // domainshader
    {32, 0},  // pixelshader
    {2112, 0},  // vertexdecl
    {1936, 0},  // techset
    {104, 96},  // image
    {32, 0},  // sound
    {24, 0},  // soundsubmix
    {152, 8},  // sndcurve
    {152, 8},  // lpfcurve
    {152, 8},  // reverbsendcurve
    {16, 0},  // sndcontext
    {64, 0},  // loaded_sound
    {640, 0},  // col_map_mp
    {40, 0},  // com_map
    {16, 0},  // glass_map
    {136, 0},  // aipaths
    {24, 0},  // vehicle_track
    {296, 0},  // map_ents
    {176, 0},  // fx_map
    {2864, 0},  // gfx_map
    {48, 0},  // lightdef
    {0, -1},  // ui_map
    {24, 0},  // menufile
    {200, 8},  // menu
    {88, 0},  // animclass
    {16, 8},  // localize
    {144, 0},  // attachment
    {3616, 0},  // weapon
    {56, 0},  // snddriverglobals
    {64, 0},  // fx
    {16, 0},  // impactfx
    {16, 0},  // surfacefx
    {0, -1},  // aitype
    {0, -1},  // mptype
    {0, -1},  // character
    {0, -1},  // xmodelalias
    {24, 0},  // rawfile
    {40, 0},  // scriptfile
    {24, 0},  // stringtable
    {48, 0},  // leaderboarddef
    {40, 0},  // virtualleaderboarddef
    {24, 0},  // structureddatadef
    {16, 0},  // ddl
    {80, 0},  // proto
    {128, 0},  // tracer
    {2256, 0},  // vehicle
    {136, 0},  // addon_map_ents
    {32, 0},  // netconststrings
    {72, 0},  // reverbpreset
    {24, 0},  // luafile
    {64, 0},  // scriptable
    {88, 0},  // equipsndtable
    {48, 0},  // vectorfield
    {32, 0},  // dopplerpreset
    {96, 0},  // particlesimanimation
    {152, 0},  // laser
    {64, 0},  // skeletonscript
    {32, 24},  // clut
    {32, 0},  // ttf
};

static const char** DB_NameField(const XAsset* asset) {
  uint8_t* record = static_cast<uint8_t*>(asset->header);
  return reinterpret_cast<const char**>(record + s_layout[asset->type].nameOffset);
}

const char* DB_GetXAssetName(const XAsset* asset) { return *DB_NameField(asset); }

void DB_SetXAssetName(XAsset* asset, const char* name) { *DB_NameField(asset) = name; }

uint32_t DB_GetXAssetTypeSize(uint32_t type) { return s_layout[type].headerSize; }

bool DB_IsRecordXAssetType(uint32_t type) {
  return type < ASSET_TYPE_COUNT && s_layout[type].nameOffset >= 0;
}

const char* DB_GetXAssetTypeName(uint32_t type) {
  return type < ASSET_TYPE_COUNT ? g_assetTypeNames[type] : "";
}
