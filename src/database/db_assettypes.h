#pragma once
// Asset types: the 71 type numbers that zone files store, and the per-type tables of names,
// header sizes, name fields, default asset names and pool capacities.

#include <cstdint>

enum XAssetType : uint32_t {
  ASSET_TYPE_PHYSPRESET = 0,
  ASSET_TYPE_PHYS_COLLMAP = 1,
  ASSET_TYPE_PHYSWATERPRESET = 2,
  ASSET_TYPE_PHYS_WORLDMAP = 3,
  ASSET_TYPE_PHYSCONSTRAINT = 4,
  ASSET_TYPE_XANIM = 5,
  ASSET_TYPE_XMODELSURFS = 6,
  ASSET_TYPE_XMODEL = 7,
  ASSET_TYPE_MATERIAL = 8,
  ASSET_TYPE_COMPUTESHADER = 9,
  ASSET_TYPE_VERTEXSHADER = 10,
  ASSET_TYPE_HULLSHADER = 11,
  ASSET_TYPE_DOMAINSHADER = 12,
  ASSET_TYPE_PIXELSHADER = 13,
  ASSET_TYPE_VERTEXDECL = 14,
  ASSET_TYPE_TECHSET = 15,
  ASSET_TYPE_IMAGE = 16,
  ASSET_TYPE_SOUND = 17,
  ASSET_TYPE_SOUNDSUBMIX = 18,
  ASSET_TYPE_SNDCURVE = 19,
  ASSET_TYPE_LPFCURVE = 20,
  ASSET_TYPE_REVERBSENDCURVE = 21,
  ASSET_TYPE_SNDCONTEXT = 22,
  ASSET_TYPE_LOADED_SOUND = 23,
  ASSET_TYPE_COL_MAP_MP = 24,
  ASSET_TYPE_COM_MAP = 25,
  ASSET_TYPE_GLASS_MAP = 26,
  ASSET_TYPE_AIPATHS = 27,
  ASSET_TYPE_VEHICLE_TRACK = 28,
  ASSET_TYPE_MAP_ENTS = 29,
  ASSET_TYPE_FX_MAP = 30,
  ASSET_TYPE_GFX_MAP = 31,
  ASSET_TYPE_LIGHTDEF = 32,
  ASSET_TYPE_UI_MAP = 33,
  ASSET_TYPE_MENUFILE = 34,
  ASSET_TYPE_MENU = 35,
  ASSET_TYPE_ANIMCLASS = 36,
  ASSET_TYPE_LOCALIZE = 37,
  ASSET_TYPE_ATTACHMENT = 38,
  ASSET_TYPE_WEAPON = 39,
  ASSET_TYPE_SNDDRIVERGLOBALS = 40,
  ASSET_TYPE_FX = 41,
  ASSET_TYPE_IMPACTFX = 42,
  ASSET_TYPE_SURFACEFX = 43,
  ASSET_TYPE_AITYPE = 44,
  ASSET_TYPE_MPTYPE = 45,
  ASSET_TYPE_CHARACTER = 46,
  ASSET_TYPE_XMODELALIAS = 47,
  ASSET_TYPE_RAWFILE = 48,
  ASSET_TYPE_SCRIPTFILE = 49,
  ASSET_TYPE_STRINGTABLE = 50,
  ASSET_TYPE_LEADERBOARDDEF = 51,
  ASSET_TYPE_VIRTUALLEADERBOARDDEF = 52,
  ASSET_TYPE_STRUCTUREDDATADEF = 53,
  ASSET_TYPE_DDL = 54,
  ASSET_TYPE_PROTO = 55,
  ASSET_TYPE_TRACER = 56,
  ASSET_TYPE_VEHICLE = 57,
  ASSET_TYPE_ADDON_MAP_ENTS = 58,
  ASSET_TYPE_NETCONSTSTRINGS = 59,
  ASSET_TYPE_REVERBPRESET = 60,
  ASSET_TYPE_LUAFILE = 61,
  ASSET_TYPE_SCRIPTABLE = 62,
  ASSET_TYPE_EQUIPSNDTABLE = 63,
  ASSET_TYPE_VECTORFIELD = 64,
  ASSET_TYPE_DOPPLERPRESET = 65,
  ASSET_TYPE_PARTICLESIMANIMATION = 66,
  ASSET_TYPE_LASER = 67,
  ASSET_TYPE_SKELETONSCRIPT = 68,
  ASSET_TYPE_CLUT = 69,
  ASSET_TYPE_TTF = 70,
  ASSET_TYPE_COUNT = 71,
};

// The largest header record ("weapon").
constexpr uint32_t XASSET_MAX_HEADER_SIZE = 3616;

// A pointer to the header record of one asset, typed by its asset type.
using XAssetHeader = void*;

struct XAsset {
  uint32_t type;
  XAssetHeader header;
};
static_assert(sizeof(XAsset) == 16);

extern const char* const g_assetTypeNames[ASSET_TYPE_COUNT];
extern const char* g_defaultAssetNames[ASSET_TYPE_COUNT];
extern const int32_t g_assetPoolCapacity[ASSET_TYPE_COUNT];

// The name pointer stored in the asset's header record; no range or null check.
const char* DB_GetXAssetName(const XAsset* asset);
// Stores the pointer (not a copy) in the header record.
void DB_SetXAssetName(XAsset* asset, const char* name);
// Header record size in bytes; 0 for the five types without records.
uint32_t DB_GetXAssetTypeSize(uint32_t type);

// Whether the number names a type that has header records (outside input is checked with it).
bool DB_IsRecordXAssetType(uint32_t type);
// The type's name, or "" for a number out of range.
const char* DB_GetXAssetTypeName(uint32_t type);
