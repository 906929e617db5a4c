#pragma once
// Linking loaded assets into the registry: a new asset fills a default placeholder, replaces
// the registered contents in place, waits behind them as an inactive copy, is discarded, or is
// deferred until the batch is finished on the main thread. A registered header never moves.

#include <cstdint>

#include "database/db_registry.h"

// Registers the header that a loader just read (writer side taken here) and stores the active
// header back through the slot. A name beginning with ',' only refers to the asset.
void DB_AddXAsset(uint32_t type, XAssetHeader* header);

// The registration family, one per type with records.
#define DB_DECLARE_ADD_XASSET(name, id) void DB_AddXAsset_##name(XAssetHeader* header);
#define DB_FOR_EACH_RECORD_TYPE(X) \
  X(physpreset, PHYSPRESET) X(phys_collmap, PHYS_COLLMAP) X(physwaterpreset, PHYSWATERPRESET) \
  X(phys_worldmap, PHYS_WORLDMAP) X(physconstraint, PHYSCONSTRAINT) X(xanim, XANIM) \
  X(xmodelsurfs, XMODELSURFS) X(xmodel, XMODEL) X(material, MATERIAL) \
  X(computeshader, COMPUTESHADER) X(vertexshader, VERTEXSHADER) X(hullshader, HULLSHADER) \
  X(domainshader, DOMAINSHADER) X(pixelshader, PIXELSHADER) X(vertexdecl, VERTEXDECL) \
  X(techset, TECHSET) X(image, IMAGE) X(sound, SOUND) X(soundsubmix, SOUNDSUBMIX) \
  X(sndcurve, SNDCURVE) X(lpfcurve, LPFCURVE) X(reverbsendcurve, REVERBSENDCURVE) \
  X(sndcontext, SNDCONTEXT) X(loaded_sound, LOADED_SOUND) X(col_map_mp, COL_MAP_MP) \
  X(com_map, COM_MAP) X(glass_map, GLASS_MAP) X(aipaths, AIPATHS) \
  X(vehicle_track, VEHICLE_TRACK) X(map_ents, MAP_ENTS) X(fx_map, FX_MAP) X(gfx_map, GFX_MAP) \
  X(lightdef, LIGHTDEF) X(menufile, MENUFILE) X(menu, MENU) X(animclass, ANIMCLASS) \
  X(localize, LOCALIZE) X(attachment, ATTACHMENT) X(weapon, WEAPON) \
  X(snddriverglobals, SNDDRIVERGLOBALS) X(fx, FX) X(impactfx, IMPACTFX) X(surfacefx, SURFACEFX) \
  X(rawfile, RAWFILE) X(scriptfile, SCRIPTFILE) X(stringtable, STRINGTABLE) \
  X(leaderboarddef, LEADERBOARDDEF) X(virtualleaderboarddef, VIRTUALLEADERBOARDDEF) \
  X(structureddatadef, STRUCTUREDDATADEF) X(ddl, DDL) X(proto, PROTO) X(tracer, TRACER) \
  X(vehicle, VEHICLE) X(addon_map_ents, ADDON_MAP_ENTS) X(netconststrings, NETCONSTSTRINGS) \
  X(reverbpreset, REVERBPRESET) X(luafile, LUAFILE) X(scriptable, SCRIPTABLE) \
  X(equipsndtable, EQUIPSNDTABLE) X(vectorfield, VECTORFIELD) X(dopplerpreset, DOPPLERPRESET) \
  X(particlesimanimation, PARTICLESIMANIMATION) X(laser, LASER) \
  X(skeletonscript, SKELETONSCRIPT) X(clut, CLUT) X(ttf, TTF)
DB_FOR_EACH_RECORD_TYPE(DB_DECLARE_ADD_XASSET)
#undef DB_DECLARE_ADD_XASSET

// Writer side held.
XAssetEntry* DB_LinkXAssetEntry(uint32_t type, XAssetHeader* header);
void DB_OverrideXAssetEntry(XAssetEntry* added, XAssetEntry* existing);
void DB_SwapXAssetHeaders(XAssetEntry* a, XAssetEntry* b);
int DB_GetDeferredOverrideCount();

// The target keeps its name and takes the donor's contents.
void DB_ReplaceXModel(const char* targetName, const char* donorName);
// Loader helpers.
void DB_ResolveFxReference(XAssetHeader* fxName);
void DB_StoreCurrentZoneIndex(uint16_t* out);

// Model level-of-detail refresh, writer side held.
void DB_RefreshXModelLods();
void DB_RefreshTransientXModelLods();
void DB_RefreshXModelLodsOfZones(const uint16_t* zones, int count);
// Copies each LOD's bone set, surface array and count from its surfaces asset into the model
// record, numbering the LODs' first surfaces in order; flag 2 marks a model on the default surfaces.
void DB_RefreshXModelLodSurfs(XAssetHeader model);

// Per-type hooks.
using DBCopyHook = int (*)(void* source, void* destination, int mode);
using DBAfterLinkHook = void (*)(void* header, bool isNew);
using DBReleaseHook = void (*)(void* header);
DBReleaseHook DB_GetReleaseHook(uint32_t type);
bool DB_HasCopyHook(uint32_t type);
// The default model surface array (the "fx100" surfaces), null until one is registered.
void* DB_GetDefaultSurfaceArray();
void DB_ResetLinkState();
