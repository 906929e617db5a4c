// The client game's start-up and shutdown. Both keep a fixed order; each step is a small
// function numbered as it runs. Steps whose owners are not built are left out of the lists,
// so the numbers show where each step sits.

#include "cgame/cg_client_helpers.h"
#include "cgame/cg_main.h"
#include "cgame/cg_queries.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/weapons/cg_view_model.h"

#include <cstdlib>
#include <cstring>

#include "anim/dobj.h"
#include "anim/ik_chain.h"
#include "anim/xanim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_settings.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_art.h"
#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_exploders.h"
#include "cgame/art/cg_level_services.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/art/cg_vision.h"
#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_commands.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_media.h"
#include "cgame/cg_migration.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_session_members.h"
#include "cgame/cg_unlocks.h"
#include "cgame/entities/cg_dobj_physics.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_events.h"
#include "cgame/entities/cg_helicopter_anims.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/entities/cg_ragdoll_services.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/entities/cg_vehicle_effects.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_states.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_player_visibility.h"
#include "cgame/view/cg_underwater.h"
#include "cgame/view/cg_spawn_visibility.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "cgame/weapons/cg_mounted_zoom.h"
#include "cgame/weapons/cg_player_weapons.h"
#include "cgame/weapons/cg_turret_anims.h"
#include "cgame/weapons/cg_view_model_hits.h"
#include "cgame/weapons/cg_world_weapons.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_transient.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/text/com_helpers.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_system.h"
#include "fx/fx_zone.h"
#include "game/g_destructible.h"
#include "game/g_entity_link.h"
#include "net/net_const_baselines.h"
#include "net/omnvar.h"
#include "online/community/playercard_sources.h"
#include "physics/phys_body.h"
#include "physics/phys_client_worlds.h"
#include "physics/phys_dobj.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "physics/phys_worldmap.h"
#include "physics/ragdoll.h"
#include "render/backend/r_model.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_client_view.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_world.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd_cgame_services.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice_control.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_def.h"
#include "vehicles/veh_client.h"

namespace {

constexpr uint32_t CG_INFO_MAPNAME = 0x86B15458;
constexpr uint32_t CG_INFO_GAMETYPE = 0x8B8C71AD;
constexpr int CG_INFO_VALUE_SIZE = 64;
constexpr uint32_t CG_MUSIC_FADE_KEY = 0x16A847A7;
constexpr uint32_t CG_MUSIC_VOLUME_KEY = 0xEFF6C285;
constexpr uint32_t CG_MUSIC_CROSSFADE_KEY = 0x4DC35C06;
constexpr uint32_t CG_MUSIC_STOP_KEY = 0x0F3AF5B0;
constexpr uint32_t CG_MUSIC_ALIAS_KEY = 0x5530ADFD;
constexpr int CG_SHUTDOWN_STEP_BASE = 100;

struct CgLifecycleGlobals {
  ClientGameStatic cgs;
  CgDepthOfField depthOfField[CG_MAX_LOCAL_CLIENTS];
  char mapName[CG_INFO_VALUE_SIZE];
  char gameType[CG_INFO_VALUE_SIZE];
  // Once per level, process-wide: shutdown clears them. The client starts the client game
  // again for a new level without a shutdown between, so the flags hold for the level whose
  // path they name (and the world for the renderer's asset of that path).
  bool worldLoaded;
  bool musicApplied;
  // The client game installed the level's collision (no local server did).
  bool collisionInstalled;
  char levelPath[64];
  void (*observer)(int localClient, int step);
  // What the client passes to the start-up in progress.
  int32_t startMessageNum, startCommandSequence, startClientNum;
};
CgLifecycleGlobals s_cgLife;

struct CgLifecycleStep {
  int number;
  void (*run)(int localClient);
};

void CG_RunSteps(int localClient, const CgLifecycleStep* steps, int count, int base) {
  for (int i = 0; i < count; i++) {
    if (s_cgLife.observer) s_cgLife.observer(localClient, base + steps[i].number);
    steps[i].run(localClient);
  }
}

// Start-up.

void CG_ClearRecords(int localClient) {
  std::memset(&cgameGlob[localClient], 0, sizeof(cgameGlob[localClient]));
  std::memset(g_cgEntities[localClient], 0, sizeof(g_cgEntities[localClient]));
  std::memset(&s_cgLife.cgs, 0, sizeof(s_cgLife.cgs));
  CG_ResetClientInfos(localClient);
  CG_ClearScoreList(localClient);
  CG_ResetConfigstringState(localClient);
  CG_ResetServerHandlerState(localClient);
  CG_ResetVisionState(CG_GetVisionState(localClient));
  CG_ClearVisionSets();
  // A blur or a quake the last level left running would go on over this one.
  CG_ClearBlur(localClient);
  CG_ClearEarthquakes(localClient);
  CG_ResetMountedWeaponZoom(localClient);
}

void CG_InitOmnvars(int localClient) { Omnvar_InitClientValues(localClient); }

void CG_SetLocalClient(int localClient) { cgameGlob[localClient].localClientNum = localClient; }

// The shared rules reach the client game's entities through its context: their angles, their
// model instances and the instances they build from a model list.
void CG_FillRulesCallbacks(int localClient) {
  GameModuleContext* context = CG_GetModuleContext(localClient);
  context->module = GAME_MODULE_CGAME;
  context->localClient = localClient;
  context->registerModel = CG_RegisterModelCallback;
  context->getEntityAngles = CG_GetEntityAngles;
  context->entityModel = CG_GetEntityDObjCallback;
  context->createEntityModel = CG_CreateEntityDObj;
  context->allocate = CG_HunkAllocCallback;
  CG_InstallPlayerModelHooks(context);
}

void CG_SetStartNumbers(int localClient) {
  ClientGameGlobals* cg = &cgameGlob[localClient];
  cg->clientNum = s_cgLife.startClientNum;
  // Server commands of the first snapshot run before it is predicted from: a sound they play on
  // the local player must find the player's own number, not another's entity 0.
  cg->localPredictedState.clientNum = static_cast<int8_t>(s_cgLife.startClientNum);
  cg->requestedSnapshotNum = s_cgLife.startMessageNum;
  cg->serverCommandSequence = s_cgLife.startCommandSequence;
  // The game state holds everything up to its command sequence: those commands are not run.
  cg->lastServerCommandRun = s_cgLife.startCommandSequence;
  ClientGameStatic* cgs = &s_cgLife.cgs;
  cgs->requestedSnapshotNum = s_cgLife.startMessageNum;
  cgs->serverCommandSequence = s_cgLife.startCommandSequence;
  cgs->localServer = Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING) ? 1 : 0;
  CG_SetHostingClient(localClient, cgs->localServer != 0);
  cgs->playerOutlineMode = 0;
  cgs->highlightedClient = -1;
}

// A start-up on another level than the flags name starts with both flags clear.
void CG_NoteLevel(int) {
  const char* path = s_cgLife.cgs.mapPath;
  if (std::strcmp(path, s_cgLife.levelPath) == 0) return;
  s_cgLife.worldLoaded = s_cgLife.musicApplied = false;
  I_strncpy(s_cgLife.levelPath, path, sizeof(s_cgLife.levelPath));
}

// The server info names the map that later steps load, and the constant baselines of its
// map and game type; the server-set settings follow it.
void CG_ReadLevelServerInfo(int localClient) {
  // Before the server's settings are applied: they hold over the defaults.
  BG_RegisterLevelDvars();
  CG_ReadServerInfo(localClient);
  CG_ApplyServerDvars(localClient);
  const char* info = CL_GetConfigstring(localClient, 0);
  I_strncpy(s_cgLife.mapName, Info_ValueForKey(info, CG_INFO_MAPNAME), sizeof(s_cgLife.mapName));
  I_strncpy(s_cgLife.gameType, Info_ValueForKey(info, CG_INFO_GAMETYPE), sizeof(s_cgLife.gameType));
  ClientGameStatic* cgs = &s_cgLife.cgs;
  cgs->mapPath[0] = 0;
  // A server without a map name (a world built in code) has no level files.
  if (s_cgLife.mapName[0]) I_snprintf(cgs->mapPath, sizeof(cgs->mapPath), "maps/mp/%s.d3dbsp", s_cgLife.mapName);
  I_strncpy(cgs->mapBaseName, s_cgLife.mapName, sizeof(cgs->mapBaseName));
  ConstBaselines_Load(s_cgLife.mapName, s_cgLife.gameType);
  CG_NoteLevel(localClient);
}

void CG_RegisterMenusAndScreen(int localClient) {
  UI_LoadIngameMenus(localClient);
  CG_RegisterHudMaterials();
  CG_RegisterCommands();
  CG_RegisterSceneFadeIn();
  CG_ResetSceneFadeIn(localClient);
  CG_UpdateScreenDimensions();
}

// A local server set the mantle animations up already.
void CG_InitMantle(int) {
  if (!s_cgLife.cgs.localServer) BG_InitMantleAnims(GAME_MODULE_CGAME);
}

// A client whose server runs in another process has no weapons yet: the client game fills a
// table of its own, which the weapon checks then grow in the server's order.
void CG_InitWeaponTable(int) {
  // Zones without the default weapon (a world built in code) hold no weapons to load.
  if (!BG_WeaponTableEmpty() || !DB_XAssetExists(ASSET_TYPE_WEAPON, "defaultweapon_mp")) return;
  BG_ReleaseWeaponTable(BG_WEAPON_TABLE_OWNER_GAME);
  BG_ClearWeaponTable();
  BG_SetWeaponTableOwner(BG_WEAPON_TABLE_OWNER_CLIENT_GAME);
  BG_InitWeaponTable(false);
}

void CG_LoadSharedTables(int) {
  if (!s_cgLife.cgs.localServer) BG_LoadBulletPenetrationTable();
}

void CG_LoadWorldOnce(int) {
  const char* path = s_cgLife.cgs.mapPath;
  if (!path[0]) return;
  if (s_cgLife.worldLoaded && R_GetWorldMap() && R_FindWorldAsset(path) == R_GetWorldMap()) return;
  FX_RegisterMapEffects(path);
  uint32_t checksum = 0;
  R_LoadWorld(path, &checksum);
  s_cgLife.worldLoaded = true;
}

void CG_InitEffects(int localClient) { FX_InitSystem(localClient); }

// The level's collision for prediction and the client game's traces. A local server installed
// it already, and its thread traces in it: it is not installed again under that thread. The
// client's link tree is its own, so it starts afresh with or without a local server.
void CG_LoadLevelCollision(int localClient) {
  const char* path = s_cgLife.cgs.mapPath;
  if (path[0] && !s_cgLife.cgs.localServer) {
    uint32_t checksum = 0;
    CM_LoadMap(path, &checksum);
    CM_LoadAddonMapEnts(s_cgLife.mapName);
    s_cgLife.collisionInstalled = true;
    // The map's physics geometry, which no local server's level start has set: the client
    // worlds are made again around it, so that the level's bodies rest on its floors. Nothing
    // of this level lives in them yet.
    Phys_FlushWorkerJobs();
    DObjPhysics_ShutdownAll();
    CG_DestroyAllEntityPhysicsBodies();
    Phys_DestroyClientWorlds();
    Phys_SetWorldmap(Phys_FindWorldmap(s_cgLife.mapName));
    Phys_CreateClientWorlds();
    Phys_InitDObjPhysicsPool(true);
  }
  CG_InitEntitySectorTree(localClient);
}

// The level's models come as sent texts or as the level's constant strings.
void CG_RegisterLevelModels(int) {
  for (int i = 1; i < CG_MAX_LEVEL_MODELS; i++) {
    const char* name = CL_ConfigstringText(CG_CS_MODELS + i);
    s_cgLife.cgs.models[i] = name[0] ? R_RegisterModel(name) : nullptr;
  }
}

void CG_InitLevelScriptables(int localClient) {
  const CollisionMap* cm = CM_GetCollisionMap();
  CG_InitScriptables(cm ? reinterpret_cast<const ScriptableMapData*>(cm->scriptables) : nullptr);
  CG_ResetScriptables(localClient);
  CG_InitLocalEntities(localClient);
  G_InitClientDestructibles(localClient);
  DynEnt_InitForLevel(localClient);
  SND_LoadDefaultAmbience(localClient);
}

// The world's primary lights ride in every scene the client game hands the renderer.
void CG_SetUpScene(int localClient) {
  if (CgActiveFrameState* frame = CG_GetActiveFrameState(localClient)) {
    R_SetSceneDefDefaults(&frame->scene);
    R_CopyPrimaryLights(&frame->scene);
  }
  R_ClearClientView(localClient);
}

void CG_ApplyMusicOnce(int localClient) {
  if (s_cgLife.musicApplied) return;
  CG_ApplyMusicConfigstrings(localClient);
  s_cgLife.musicApplied = true;
}

// The HUD's menus: a menu context of the client game's own, beside the UI's.
static UiContext s_hudContext;

// The HUD's menus into the local client's menu context, each opened; the compass menu gives
// the compass its size (the previous size stays without one).
void CG_LoadHudMenus(int localClient) {
  UiContext* hud = CG_GetHudContext(localClient);
  const Dvar* highRes = Dvar_FindByName("hudHighResLayout");
  const bool high = highRes && Dvar_GetBool(highRes);
  if (const menuList* list = UI_LoadMenuFile(high ? "ui_mp/hud_720.txt" : "ui_mp/hud_480.txt")) {
    UI_AddMenu(hud, list, 0);
    const int held = R_SuspendBackgroundScreenUpdate();
    for (int i = 0; i < list->menuCount; i++) {
      if (menuDef* menu = list->menus[i]) Menus_Open(hud, menu, 0);
    }
    R_ResumeBackgroundScreenUpdate(held);
  }
  const menuDef* compass = Menus_FindByName(hud, CL_GetLocalClientCount() == 1 ? "Compass" : "Compass_mp");
  if (!compass) return;
  ClientGameStatic* cgs = &s_cgLife.cgs;
  cgs->compassWidth = compass->window.rect.w;
  cgs->compassHeight = compass->window.rect.h;
  cgs->compassY = compass->window.rect.y;
}

void CG_RegisterIkTarget(int) { s_cgLife.cgs.ikTargetModel = R_RegisterModel("tag_ik_target"); }

const CgLifecycleStep kStartupSteps[] = {
    {1, [](int) { DB_WaitForZoneLoads(); }},
    {2, CG_ClearRecords},
    {3,
     [](int lc) {
       CG_ResetCompassRecords(lc);
       CG_ClearVehicleEffectRecords();
       CG_ClearPlayerSightChecks(lc);
       CG_ResetPrompts(lc);
       CG_ResetHudItems(lc);
       CG_ResetPlayerVisibility(lc);
       CG_ResetScriptVariables();
     }},
    {4, CG_ClearWeaponSelectionMemory},
    {5, Ragdoll_InitClient},
    // The link table has 100 entries: all of them go free.
    {6, [](int) { G_ResetEntityLinks(); }},
    {7,
     [](int lc) {
       CG_ResetWeaponSounds();
       CG_ResetUnderwaterFactor(lc);
     }},
    {8,
     [](int) {
       Phys_CreateClientWorlds();
       CG_InstallDObjPhysicsServices();
       CG_InstallRagdollServices();
       // Model instances come with the entities of the first snapshot: none to rebuild yet.
       Phys_InitDObjPhysicsPool(false);
     }},
    {9, CG_InitOmnvars},
    {10, CG_SetLocalClient},
    {11, CG_FillRulesCallbacks},
    {12, CG_SetStartNumbers},
    {13, CG_ReadLevelServerInfo},
    {15, CG_RegisterMenusAndScreen},
    {16, CG_InitMantle},
    {17, CG_InitWeaponTable},
    {18, CG_CheckWeaponIndices},
    {20, [](int lc) { BG_SetThreadGameContext(CG_GetModuleContext(lc)); }},
    {22, [](int lc) { CG_LoadPlayerAnims(lc, s_cgLife.mapName); }},
    {24, CG_LoadSharedTables},
    {25, [](int) {
       CG_InitHelicopterAnims(CL_IsFrontEndLevelActive());
       CG_ResetTurretAnims();
     }},
    {26, CG_LoadLevelCollision},
    {27, [](int lc) { UiContext_Reset(CG_GetHudContext(lc)); }},
    {28, CG_SyncSessionMembers},
    {29, CG_LoadWorldOnce},
    {30, CG_InitEffects},
    {31, CG_ResetLevelLists},
    {32, CG_SnapshotUnlockedItems},
    {33, [](int) { CG_RegisterGameMaterials(s_cgLife.mapName); }},
    {34, CG_RegisterLevelModels},
    {35, CG_RegisterRumbles},
    {36,
     [](int lc) {
       VEH_ClientLoadDefs();
       VEH_ClientInit(lc);
     }},
    {37, CG_LoadHudMenus},
    {38, CG_InitLevelScriptables},
    {39, CG_LoadMapArt},
    {40, CG_ResetViewModelTraces},
    {41,
     [](int lc) {
       CG_ApplyConfigstringMedia(lc);
       CG_ParseNorthYaw(lc);
       CG_ParseMinimapMaterial(lc);
     }},
    {42, CG_ParseFogConfigstring},
    {43, CG_SetUpScene},
    {44, CG_ResetDepthOfField},
    {45, CG_ApplyMusicOnce},
    {46, CG_ParseRenderVectorConfigstring},
    {48,
     [](int lc) {
       AimAssist_InitCandidates(lc);
       AimAssist_Init(lc);
     }},
    {49, CG_LoadLevelEffectScripts},
    {50, [](int) { BG_SetThreadGameContext(nullptr); }},
    {52, CG_RegisterIkTarget},
    {53,
     [](int lc) {
       CG_ClearLocalClientSlot(lc);
       IK_InitNotetrackNames();
     }},
};

// Shutdown.

void CG_FadeSoundsIn(int) { SND_FadeAllSounds(1.0f, 0); }

// The world's records live in the map's zones, which may go once the client game is down: the
// renderer lets go of them here.
void CG_ClearLevelFlags(int) {
  s_cgLife.worldLoaded = false;
  s_cgLife.musicApplied = false;
  s_cgLife.levelPath[0] = 0;
  CG_ShutdownGlassStates(0);
  R_UnloadWorld();
  if (s_cgLife.collisionInstalled) CM_UninstallMap();
  s_cgLife.collisionInstalled = false;
}

void CG_ShutdownEffects(int localClient) {
  FX_KillAllEffects(localClient);
  FX_ShutdownSystem(localClient);
}

void CG_ClearLocalClientGlobals(int localClient) {
  std::memset(&cgameGlob[localClient], 0, sizeof(cgameGlob[localClient]));
}

void CG_ShutdownLevelRecords(int localClient) {
  CG_ShutdownScriptables();
  SND_ShutdownAmbience(localClient);
  CG_ClearLevelSounds();
  CG_ResetWeaponSounds();
  CG_ClearMedia();
  CG_ClearWorldWeapons();
}

const CgLifecycleStep kShutdownSteps[] = {
    {1, CG_FadeSoundsIn},
    {2,
     [](int lc) {
       CG_ResetWeaponSounds();
       CG_ResetUnderwaterFactor(lc);
       CG_StopAllRumbles(lc);
     }},
    {3,
     [](int lc) {
       Phys_FlushWorkerJobs();
       CG_FreeEntityPhysics(lc);
       // The model instances' parts live in the client worlds, which go at the end.
       DObjPhysics_ShutdownAll();
       DObjPhysics_SetClientGame(nullptr);
       Ragdoll_ShutdownClient(lc);
       CG_RemoveRagdollServices();
     }},
    {4, CG_ClearLevelFlags},
    {5,
     [](int lc) {
       // A local server's game holds the mantle animations until its own shutdown.
       if (!s_cgLife.cgs.localServer) BG_ShutdownMantleAnims();
       UI_ReleaseLocalVars(&CG_GetHudContext(lc)->localVars);
     }},
    {6,
     [](int lc) {
       CG_FreeViewModels(lc);
       CG_DetachEntityAnimTrees(lc);
     }},
    {7, [](int) { BG_ReleaseWeaponTable(BG_WEAPON_TABLE_OWNER_CLIENT_GAME); }},
    {8,
     [](int lc) {
       CG_ShutdownEffects(lc);
       DynEnt_Shutdown(lc);
     }},
    {9,
     [](int lc) {
       CG_RemoveEntityBodies(lc);
       CG_FreeCharacterAnimTrees(lc);
       CG_FreePlayerAnims(lc);
     }},
    {11, CG_ClearLocalClientGlobals},
    {12,
     [](int lc) {
       CG_ResetCompassRecords(lc);
       CG_ShutdownLevelEffects(lc);
       CG_ShutdownLevelRecords(lc);
       CG_ResetArtState(lc);
       SND_ShutdownSoundTables(lc);
     }},
    {13,
     [](int lc) {
       CL_ReleaseAllKeys(lc);
       // The client worlds hold this level's geometry: the next level's start makes them again
       // around its own. Last, since the steps above still release bodies in them.
       if (lc == 0) {
         Phys_FlushWorkerJobs();
         DObjPhysics_ShutdownAll();
         CG_DestroyAllEntityPhysicsBodies();
         Phys_DestroyClientWorlds();
       }
     }},
};

}  // namespace

// The level's lists, breakable glass with them: its panes come from the map's "fx_map".
void CG_ResetLevelLists(int localClient) {
  if (localClient != 0) return;
  CG_ClearLevelEffectTables();
  CG_ClearExplosionWaves();
  CG_ResetSpawnVisibility();
  CG_ClearNameFadeRecords();
  const char* path = s_cgLife.cgs.mapPath;
  CG_InitGlass(path[0] ? path : nullptr);
}

void CG_SetLifecycleObserver(void (*observer)(int localClient, int step)) { s_cgLife.observer = observer; }

const ClientGameStatic* CG_GetStatic() { return &s_cgLife.cgs; }
void CG_SetPlayerOutlineMode(int mode) { s_cgLife.cgs.playerOutlineMode = mode; }
void CG_SetHighlightedClient(int clientNum) { s_cgLife.cgs.highlightedClient = clientNum; }

void CG_SetLevelModel(int index, XModel* model) {
  if (index >= 1 && index < CG_MAX_LEVEL_MODELS) s_cgLife.cgs.models[index] = model;
}

bool CG_IsWorldLoaded() { return s_cgLife.worldLoaded; }

bool CG_IsMusicApplied() { return s_cgLife.musicApplied; }

const CgDepthOfField* CG_GetDepthOfField(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_cgLife.depthOfField[localClient] : nullptr;
}

void CG_InitClientGame(int localClient, int serverMessageNum, int serverCommandSequence, int clientNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  s_cgLife.startMessageNum = serverMessageNum;
  s_cgLife.startCommandSequence = serverCommandSequence;
  s_cgLife.startClientNum = clientNum;
  CG_FreeViewModels(localClient);
  PlayerCard_ResetMatchCards(CL_GetLocalClientControllerIndex(localClient));
  CG_RunSteps(localClient, kStartupSteps, sizeof(kStartupSteps) / sizeof(kStartupSteps[0]), 0);
}

void CG_ShutdownClientGame(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  CG_RunSteps(localClient, kShutdownSteps, sizeof(kShutdownSteps) / sizeof(kShutdownSteps[0]), CG_SHUTDOWN_STEP_BASE);
  CG_UnregisterCommands();
  CG_ShutdownHook();
}

void CG_ResetDepthOfField(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  CgDepthOfField* d = &s_cgLife.depthOfField[localClient];
  *d = {};
  d->farStart = d->farEnd = 5000.0f;
  d->nearBlur = 6.0f;
  d->targetFarStart = d->targetFarEnd = 5000.0f;
  d->targetNearBlur = 6.0f;
  d->aperture[0] = 12.0f;
  d->aperture[1] = 22.0f;
  d->aperture[2] = 29.301f;
  d->adsBlur = 5.0f;
  d->adsFocusDistance = 43.2f;
  d->adsMinimum = 12.0f;
  for (float* limits : d->adsLimits) {
    limits[0] = 22.0f;
    limits[1] = 29.301f;
  }
}

void CG_UpdateScreenDimensions() {
  ClientGameStatic* cgs = &s_cgLife.cgs;
  cgs->viewScale = 1.0f;
  cgs->viewScaleState = 0;
  CL_GetScreenDimensions(&cgs->screenWidth, &cgs->screenHeight, &cgs->screenAspect);
}

void CG_ApplyMusicConfigstrings(int localClient) {
  CG_ApplyMusicConfigstring(localClient, CG_CS_MUSIC_FIRST);
  CG_ApplyMusicConfigstring(localClient, CG_CS_MUSIC_SECOND);
}

void CG_ApplyMusicConfigstring(int localClient, int index) {
  const char* info = CL_GetConfigstring(localClient, index);
  if (!info[0]) return;
  int fade = atoi(Info_ValueForKey(info, CG_MUSIC_FADE_KEY));
  if (fade < 1) fade = 0;
  const int volume = atoi(Info_ValueForKey(info, CG_MUSIC_VOLUME_KEY));
  const bool crossfade = atoi(Info_ValueForKey(info, CG_MUSIC_CROSSFADE_KEY)) > 0;
  const bool stop = atoi(Info_ValueForKey(info, CG_MUSIC_STOP_KEY)) > 0;
  char alias[CG_INFO_VALUE_SIZE];
  I_strncpy(alias, Info_ValueForKey(info, CG_MUSIC_ALIAS_KEY), sizeof(alias));
  if (!alias[0]) {
    SND_StopMusic(fade);
    return;
  }
  if (stop) {
    SND_StopMusicByName(alias, fade);
    return;
  }
  const SndAlias* picked = CL_PickSoundAliasByName(alias, 0);
  if (!picked) return;
  float v = static_cast<float>(volume) / 1000.0f;
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  SND_PlayMusic(localClient, picked, v, fade, crossfade, 1);
}

bool CG_GetEntityAngles(int entityNum, float* outAngles) {
  const GameModuleContext* context = BG_GetThreadGameContext();
  const ClientEntity* cent = CG_GetClientEntity(context ? context->localClient : 0, entityNum);
  if (!cent || !(cent->flags & CG_CENT_VALID)) return false;
  for (int i = 0; i < 3; i++) outAngles[i] = cent->lerpAngles[i];
  return true;
}

XModel* CG_RegisterModelCallback(const char* name) { return R_RegisterModel(name); }

DObj* CG_GetEntityDObjCallback(int entityNum) { return Com_GetClientDObj(entityNum); }

DObj* CG_CreateEntityDObj(const DObjModelEntry* models, int count, XAnimTree* tree, int entityNum, int) {
  DObj* dobj = Com_ClientDObjCreate(models, count, tree, entityNum);
  if (!dobj) return nullptr;
  const GameModuleContext* context = BG_GetThreadGameContext();
  const float relink[3] = {CG_RELINK_POSITION, CG_RELINK_POSITION, CG_RELINK_POSITION};
  CG_SetLastLinkedPosition(context ? context->localClient : 0, entityNum, relink);
  return dobj;
}

void CG_FreeEntityPhysics(int localClient) {
  if (localClient != 0 || !Ragdoll_IsClientReady(localClient)) return;
  for (int e = 0; e < CG_MAX_ENTITIES; e++) {
    ClientEntity* cent = &g_cgEntities[localClient][e];
    CG_ReleaseEntityRagdolls(cent);
    CG_DestroyEntityPhysicsBody(cent);
    cent->physicsBody = 0;
  }
}

// Character trees come from the hunk at start-up; corpse trees from the script allocator.
void CG_FreeCharacterAnimTrees(int localClient) {
  const auto release = [](CgClientInfo* ci, bool corpse) {
    if (!ci || !ci->tree) return;
    // Hunk memory goes with the level: a character tree's nodes are let go, its block stays.
    if (corpse) {
      Com_XAnimTreeFree(ci->tree);
    } else {
      XAnim_FreeTree(ci->tree, [](void*, int) {});
    }
    ci->tree = nullptr;
  };
  for (int c = 0; c < CG_CHARACTER_COUNT; c++) release(CG_GetClientInfo(localClient, c), false);
  for (int k = 0; k < CG_CORPSE_RECORDS; k++) release(CG_GetCorpseInfo(localClient, CG_CORPSE_FIRST + k), true);
  for (int k = 0; k < CG_AGENT_CORPSE_RECORDS; k++) {
    release(CG_GetAgentCorpseInfo(localClient, CG_AGENT_CORPSE_FIRST + k), true);
  }
}

UiContext* CG_GetHudContext(int localClient) {
  s_hudContext.localClientNum = localClient;
  return &s_hudContext;
}
