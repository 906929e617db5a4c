// The engine's own frames run in this process as a player on the test map: a renderer restart
// in the match keeps what the client game's HUD, visions, aim assist and vehicles had,
// and the match goes on after it. On the glass test map a restart just after a shot shatters the
// pane keeps its pieces falling and the shot's impact effects running. A restart in the front
// end, which makes the device anew, leaves every shader of the zones it keeps made again, and the
// match played after it looks as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bgame/bg_pmove.h"
#include "cgame/art/cg_vision.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_vehicle_effects.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_local.h"
#include "cgame/glass/cg_glass_states.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_aim_assist.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "core/config/cmd_buffer.h"
#include "core/files/db_filesys.h"
#include "core/math/math_normal.h"
#include "core/memory/mem_file.h"
#include "core/memory/vmem.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_local.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "database/zone/db_zone_reader.h"
#include "fx/fx_archive.h"
#include "physics/phys_body.h"
#include "physics/phys_step.h"
#include "render/backend/r_rendertarget.h"
#include "render/draw/r_code_mesh.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_fog_settings.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_sun_flare.h"
#include "support/engine_in_process.h"
#include "support/engine_listen_play.h"
#include "support/engine_relay.h"
#include "support/reference_picture.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

namespace {

using q7test::Check;

// Frames until the client game's clock has passed `now` by `ms`, and a few frames at least: the
// first frame after a restart takes in the restart's own time (more than `ms` on a loaded
// machine), and what it queues (the physics step whose bodies the next frame reads, the render
// thread's draw) lands in the frames after it.
bool RunFramesPast(int32_t now, int32_t ms) {
  int frames = 0;
  return q7test::RunEngineFramesUntil(
      [&frames, now, ms]() { return ++frames > 4 && CG_GetLocalClientGlobals(0)->time > now + ms; }, 10000);
}

int VidRestartScenario() {
  bool playing = false;
  auto server = q7test::PlayOnListenServerInProcess("q7vidrestart", {"+set", "g_gametype", "war"}, &playing);
  if (!server) return 1;
  Check(playing, "the player plays on the listen server");
  if (playing) {
    const int32_t now = CG_GetLocalClientGlobals(0)->time;
    const int32_t times[5] = {now, now - 100, now - 200, now - 300, now - 400};
    CG_RestoreHudSetTimes(times);
    CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
    fb->painVisionActive = 1;
    fb->painLevel = 0.75f;
    VisionState* vision = CG_GetVisionState(0);
    vision->missileCamera = 1;
    const float factors[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    AimAssist_SetSlowdownOverride(0, factors);
    CG_GetVehicleEffectRecord(0, 300)->barrelSpinSpeed = 45.0f;
    // The server's fog in the renderer's bank, which the device's reset clears.
    AtmosFogSettings serverFog = {};
    serverFog.atmospheric = 1;
    serverFog.firstValue = 123.0f;
    serverFog.factor = 1.0f;
    R_SetFogSettingsSlot(0, &serverFog, 1);
    CL_VidRestart();

    Check(CL_IsCGameRunning(0), "the client game runs after the restart");
    int32_t back[5];
    CG_SaveHudSetTimes(back);
    bool sameTimes = true;
    for (int i = 0; i < 5; i++) sameTimes = sameTimes && back[i] == times[i];
    Check(sameTimes, "the HUD groups' change times are kept");
    Check(fb->painVisionActive == 1 && fb->painLevel == 0.75f, "the pain vision is kept");
    Check(vision->missileCamera == 1, "the missile camera flag is kept");
    Check(AimAssist_GetState(0)->overrideActive == 1 && AimAssist_GetState(0)->overrideFactors[2] == 0.7f,
          "the aim-assist override is kept");
    Check(CG_GetVehicleEffectRecord(0, 300)->barrelSpinSpeed == 45.0f, "the vehicle's barrel spin is kept");
    const AtmosFogSettings* fog = R_GetFogSettingsSlot(0, 1);
    Check(fog && fog->atmospheric == 1 && fog->firstValue == 123.0f, "the renderer's fog slots are kept");
    const bool goesOn = RunFramesPast(now, 500);
    Check(goesOn && CL_GetConnectionState(0) == CA_ACTIVE, "the match goes on after the restart");
    Check(R_GetSunOcclusionQuery() == R_OCCLUSION_RESERVED_SLOT, "the map's sun holds the reserved query again");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// One system's archive as the restart writes it, kept whole.
std::vector<uint8_t> Archive(void (*save)(MemFile*)) {
  std::vector<uint8_t> region(16u << 20);
  MemFile file;
  MemFile_InitForWriting(&file, region.size(), region.data(), false, false);
  save(&file);
  MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
  Check(!file.failed, "the archive fits");
  region.resize(file.failed ? 0 : file.size);
  return region;
}
void SaveEffects(MemFile* file) { FX_SaveState(0, file); }

// The glass archive as records.
struct GlassEntry {
  GlassPose pose;
  GlassShape shape;
  GlassMotion motion;
  bool hasBody;
  PhysBodyState body;
};
struct GlassArchive {
  bool read = false;
  std::vector<uint32_t> words;
  std::vector<GlassEntry> entries;
};
GlassArchive ReadGlassArchive(std::vector<uint8_t> bytes) {
  GlassArchive out;
  if (bytes.empty()) return out;
  MemFile file;
  MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
  char markers[2] = {};
  MemFile_ReadData(&file, 2, markers);
  uint32_t used = 0, live = 0;
  MemFile_ReadData(&file, 4, &used);
  if (file.failed || markers[0] != 'g' || markers[1] != 'g' || used > (1u << 20)) return out;
  out.words.resize(used);
  if (used) MemFile_ReadData(&file, 4 * used, out.words.data());
  MemFile_ReadData(&file, 4, &live);
  for (uint32_t i = 0; i < live && !file.failed; i++) {
    GlassEntry e{};
    MemFile_ReadData(&file, sizeof(e.pose), &e.pose);
    MemFile_ReadData(&file, sizeof(e.shape), &e.shape);
    MemFile_ReadData(&file, sizeof(e.motion), &e.motion);
    e.hasBody = !Phys_IsNullBody(e.motion.body);
    if (e.hasBody) MemFile_ReadData(&file, sizeof(e.body), &e.body);
    out.entries.push_back(e);
  }
  out.read = !file.failed;
  MemFile_BeginSegmentRead(&file, -1);
  return out;
}

int BodiesOf(const GlassSystem* s) {
  int n = 0;
  for (uint32_t slot = 0; s && slot < s->capacity; slot++) n += Glass_IsLive(s, slot) && !Phys_IsNullBody(s->motions[slot].body);
  return n;
}

// The running effects, or those of one definition.
int LiveEffects(const char* name = nullptr) {
  const EffectSystem* system = FX_GetSystem(0);
  int n = 0;
  for (int32_t pos = system->firstActive; pos != system->endActive; ++pos) {
    const FxEffect* e = FX_EffectFromHandle(const_cast<EffectSystem*>(system), system->ring[pos % FX_EFFECT_LIMIT]);
    n += e->def != nullptr && (!name || (e->def->name && std::strcmp(e->def->name, name) == 0));
  }
  return n;
}
// The level's impact effect (content/zones/src/fx/impacts.json); the shots' muzzle flashes are
// others, and short.
constexpr const char* kImpactEffect = "vfx/weaponimpact/bullet_impact";

// The effects archive as records: the header image, the first buffer's pools (the particle
// blocks by their first words), the definitions' names with their addresses, and the rest.
struct EffectsArchive {
  bool read = false;
  std::vector<uint8_t> header;
  std::vector<uint8_t> pools;
  std::vector<std::pair<std::string, uint64_t>> names;
  std::vector<uint8_t> rest;
};
// The elements of the running effects' second lists, each with a physics byte in the archive.
int SecondListElems() {
  EffectSystem* system = FX_GetSystem(0);
  int n = 0;
  for (int32_t pos = system->firstActive; pos != system->endActive; ++pos) {
    const FxEffect* e = FX_EffectFromHandle(system, system->ring[pos % FX_EFFECT_LIMIT]);
    for (uint32_t h = e->firstElem[1]; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; h = system->elemNext[h / FX_ELEM_HANDLE_SCALE]) n++;
  }
  return n;
}

EffectsArchive ReadEffectsArchive(std::vector<uint8_t> bytes, int secondListElems) {
  EffectsArchive out;
  if (bytes.empty()) return out;
  MemFile file;
  MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
  uint32_t version = 0, buffersVersion = 0;
  MemFile_ReadData(&file, 4, &version);
  out.header.resize(sizeof(EffectSystem));
  MemFile_ReadData(&file, out.header.size(), out.header.data());
  // The draw surface being merged points into the renderer that the restart replaces: the
  // restore drops it.
  std::memset(out.header.data() + offsetof(EffectSystem, pendingSurf), 0, sizeof(EffectSystem::pendingSurf));
  MemFile_ReadData(&file, 4, &buffersVersion);
  out.pools.assign(sizeof(FxSystemBuffer), 0);
  FX_ReadBuffers(reinterpret_cast<FxSystemBuffer*>(out.pools.data()), &file);
  for (int guard = 0; guard < 100000 && !file.failed; guard++) {
    const char* name = MemFile_ReadCString(&file);
    if (!name || !name[0]) break;
    std::string kept(name);
    uint64_t address = 0;
    MemFile_ReadData(&file, 8, &address);
    out.names.emplace_back(kept, address);
  }
  // The header's address, then a byte per element of the second lists, with a body's state
  // after a 1.
  out.rest.resize(8);
  MemFile_ReadData(&file, 8, out.rest.data());
  for (int i = 0; i < secondListElems && !file.failed; i++) {
    uint8_t physics = 0;
    MemFile_ReadData(&file, 1, &physics);
    out.rest.push_back(physics);
    if (physics != 1) continue;
    PhysBodyState body;
    MemFile_ReadData(&file, sizeof(body), &body);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&body);
    out.rest.insert(out.rest.end(), p, p + sizeof(body));
  }
  MemFile_BeginSegmentRead(&file, -1);
  out.read = !file.failed && version == FX_SYSTEM_VERSION && buffersVersion == FX_SYSTEM_BUFFERS_VERSION;
  return out;
}

bool Same(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The first byte at which two archives differ, for the failure's text.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(i);
}

// The translucent effect stream, where the impact effect's sprite goes.
constexpr int kTranslucentStream = 0;

// A shot shatters the pane between the spawn points; just after, with pieces falling and the
// impact effects running, the renderer restarts.
int GlassAndEffectsScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testglass");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7vidrestartglass", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool playing = q7test::RunEngineFramesUntil([]() {
    const PlayerState* ps = CG_PredictedPlayerState(0);
    return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 &&
           ps->stats[0] > 0 && Glass_GetSystem() && Glass_GetSystem()->liveCount > 0;
  }, q7test::kEngineStartPatienceMs);
  Check(playing, "the player spawns armed before the pane");
  if (playing) {
    const GlassSystem* glass = Glass_GetSystem();
    // Every piece the shot launches falls as a physics body.
    Dvar_SetFloatByHash(GLASS_DVAR_PHYSICS_CHANCE, "", 1.0f);
    CmdBuf_AddText(0, "+attack\n");
    const bool broken = q7test::RunEngineFramesUntil([&]() {
      const uint8_t* pane = CG_GetGlassStateRef(0);
      return pane && *pane == 2 && BodiesOf(glass) > 0 && LiveEffects(kImpactEffect) > 0;
    }, 20000);
    CmdBuf_AddText(0, "-attack\n");
    Check(broken, "the shot shatters the pane into falling pieces and its impacts play effects: state " +
                      std::to_string(CG_GetGlassStateRef(0) ? *CG_GetGlassStateRef(0) : -1) + ", " +
                      std::to_string(glass->liveCount) + " shapes, " + std::to_string(BodiesOf(glass)) + " bodies, " +
                      std::to_string(LiveEffects(kImpactEffect)) + " impact effects");
    if (broken) {
      const int effects = LiveEffects();
      const uint32_t shapes = glass->liveCount;
      const int bodies = BodiesOf(glass);
      // The restart's own save comes next with no frame between: it writes these bytes once the
      // physics step that the last frame queued has ended.
      Phys_FlushWorkerJobs();
      const std::vector<uint8_t> effectsBefore = Archive(SaveEffects);
      const int elemsBefore = SecondListElems();
      const std::vector<uint8_t> glassBefore = Archive(Glass_SaveState);
      CL_VidRestart();
      Check(CL_IsCGameRunning(0), "the client game runs after the restart");
      Check(Glass_GetSystem() == glass && glass->liveCount == shapes, "every glass shape is back: " +
                                                                          std::to_string(glass->liveCount) + " of " +
                                                                          std::to_string(shapes));
      Check(BodiesOf(glass) == bodies, "every falling piece has its body again");
      Check(LiveEffects() == effects, "every running effect is back with its definition");
      const uint8_t* pane = CG_GetGlassStateRef(0);
      Check(pane && *pane == 2, "the pane stays shattered");
      const std::vector<uint8_t> effectsAfter = Archive(SaveEffects);
      const int elemsAfter = SecondListElems();
      const std::vector<uint8_t> glassAfter = Archive(Glass_SaveState);
      // The effects come back as they were written: header, pools, names and addresses.
      const EffectsArchive ea = ReadEffectsArchive(effectsBefore, elemsBefore),
                           eb = ReadEffectsArchive(effectsAfter, elemsAfter);
      Check(ea.read && eb.read, "both effects archives read");
      Check(ea.header == eb.header, "the effects header is the same: " + FirstDifference(ea.header, eb.header));
      Check(ea.pools == eb.pools, "the effects pools are the same: " + FirstDifference(ea.pools, eb.pools));
      Check(ea.names == eb.names, "the same definitions are listed at the same addresses: " +
                                      std::to_string(ea.names.size()) + " and " + std::to_string(eb.names.size()));
      Check(ea.rest == eb.rest, "the header address and physics records are the same: " + FirstDifference(ea.rest, eb.rest));
      // The glass comes back packed, with the same words; the pieces' bodies are new ones made
      // from their saved states.
      const GlassArchive a = ReadGlassArchive(glassBefore), b = ReadGlassArchive(glassAfter);
      Check(a.read && b.read, "both glass archives read whole");
      Check(a.words == b.words, "the glass's outline words are the same");
      Check(a.entries.size() == b.entries.size() && a.entries.size() == shapes, "the same shapes are archived");
      for (size_t i = 0; i < a.entries.size() && i < b.entries.size(); i++) {
        const GlassEntry& x = a.entries[i];
        const GlassEntry& y = b.entries[i];
        GlassMotion xm = x.motion, ym = y.motion;
        xm.body = ym.body = {};
        xm.hinge = {};
        const std::string at = "glass shape " + std::to_string(i) + ": ";
        Check(Same(&x.pose, &y.pose, sizeof(x.pose)) && Same(&x.shape, &y.shape, sizeof(x.shape)),
              at + "pose and shape are the same");
        const wqJointHandle noHinge{};
        Check(Same(&xm, &ym, sizeof(xm)) && Same(&y.motion.hinge, &noHinge, sizeof(noHinge)),
              at + "motion is the same, unhinged");
        Check(x.hasBody == y.hasBody, at + "has a body again");
        if (x.hasBody && y.hasBody) Check(Same(&x.body, &y.body, sizeof(x.body)), at + "its body's state is the same");
      }
      // The match goes on: the pieces keep moving and the effects keep running.
      std::vector<std::pair<uint32_t, GlassPose>> poses;
      for (uint32_t slot = 0; slot < glass->capacity; slot++) {
        if (Glass_IsLive(glass, slot) && !Phys_IsNullBody(glass->motions[slot].body))
          poses.emplace_back(slot, glass->poses[slot]);
      }
      const int32_t now = CG_GetLocalClientGlobals(0)->time;
      const uint32_t surfaces = R_GetCodeMeshViewSurfTotal(kTranslucentStream);
      // The first frame takes in the restart's time: on a loaded machine that can outlast the
      // impact effects, and then there is no sprite of theirs to draw.
      Com_Frame();
      const bool impactsLive = LiveEffects(kImpactEffect) > 0;
      const bool goesOn = RunFramesPast(now, 200);
      Check(goesOn && CL_GetConnectionState(0) == CA_ACTIVE, "the match goes on after the restart");
      if (impactsLive) {
        Check(R_GetCodeMeshViewSurfTotal(kTranslucentStream) > surfaces,
              "the restored impact sprites reach the new renderer's view");
      } else {
        fprintf(stderr, "the restart outlasted the impact effects: their sprites are not looked for\n");
      }
      // A piece launched above the hit may rise first: any move counts.
      bool moved = false;
      for (const auto& [slot, pose] : poses)
        moved = moved || !Glass_IsLive(glass, slot) || !Same(&glass->poses[slot], &pose, sizeof(pose));
      Check(moved,
            "a piece with a body moves on after the restart");
    }
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The engine's files, and one more zone file whose read waits for a gate.
constexpr char kSlowZone[] = "q7slow_zone";
std::atomic<int> g_slowGate{0};
std::atomic<int> g_slowEntered{0};

class SlowZoneFiles final : public DB_FileSysInterface {
 public:
  explicit SlowZoneFiles(DB_FileSysInterface* engine) : engine_(engine) {}
  DBFile* OpenFile(int pathKind, const char* name) override {
    // Every file the zone's name expands into (its language's among them).
    if (std::strstr(name, kSlowZone)) return Own();
    return engine_->OpenFile(pathKind, name);
  }
  int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) override {
    return file == Own() ? DB_READ_ERROR : engine_->BeginRead(file, offset, size, buffer);
  }
  int WaitRead(DBFile* file, uint64_t* bytesRead) override {
    return file == Own() ? DB_READ_ERROR : engine_->WaitRead(file, bytesRead);
  }
  uint64_t GetFileSize(DBFile* file) override { return file == Own() ? 0 : engine_->GetFileSize(file); }
  void CloseFile(DBFile* file) override {
    if (file != Own()) engine_->CloseFile(file);
  }
  bool FileExists(int pathKind, const char* name) override { return engine_->FileExists(pathKind, name); }

 private:
  DBFile* Own() { return reinterpret_cast<DBFile*>(&own_); }
  DB_FileSysInterface* engine_;
  char own_ = 0;
};

void ReadSlowZone(ZoneMemory*, ZoneRecord*, uint8_t*, bool) {
  g_slowEntered = 1;
  while (!g_slowGate.load()) Sys_Sleep(1);
}

// A restart comes while a zone is still being read (as the front end's zones are just after a
// player leaves a match): it ends the read before the renderer goes, and the engine goes on.
int RestartWhileAZoneIsReadScenario() {
  q7test::StartEngineInProcess("q7vidrestartzone", "+unattended");
  Check(q7test::RunEngineFramesUntil([] { return !DB_HasZonesToFinish() && Sys_IsDatabaseIdle(); }, 20000),
        "the front end's zones are read");
  for (int i = 0; i < 5; i++) Com_Frame();
  const int stops = g_dbLoad.streamStopCount.load();
  SlowZoneFiles files(DB_ActiveFileSys);
  DB_FileSysInterface* engineFiles = DB_ActiveFileSys;
  DB_ActiveFileSys = &files;
  DB_SetZoneReaderHook(ReadSlowZone);
  const ZoneLoadRequest request = {kSlowZone, DB_ZONE_FLAG_MAP, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  // No frame runs meanwhile: a frame may wait for the batch.
  for (int waited = 0; !g_slowEntered.load() && waited < 10000; waited++) Sys_Sleep(1);
  Check(g_slowEntered.load() != 0, "the slow zone is being read");
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    Sys_Sleep(50);
    opened = true;
    g_slowGate = 1;
  });
  CL_VidRestart();
  Check(opened.load(), "the restart waited for the zone being read");
  opener.join();
  DB_SetZoneReaderHook(nullptr);
  Check(DB_IsZoneLoaded(kSlowZone, 0), "the zone read during the restart is loaded");
  Check(!DB_HasZonesToFinish(), "its batch is finished");
  Check(g_dbLoad.streamStopCount.load() == stops, "streaming goes on after the restart");
  const uint32_t until = Sys_GetTimeMs() + 500;
  while (static_cast<int32_t>(Sys_GetTimeMs() - until) < 0) Com_Frame();
  Check(g_clRuntime.rendererStarted != 0, "the renderer is up again");
  DB_ActiveFileSys = engineFiles;
  return q7test::ScenarioFailures();
}

// Per shader type (compute, vertex, hull, domain, pixel): the loaded assets, and those that
// have their device object.
struct ShaderObjects {
  int assets[5] = {}, made[5] = {};
  std::string Text() const {
    static const char* const kinds[5] = {"compute", "vertex", "hull", "domain", "pixel"};
    std::string text;
    for (int k = 0; k < 5; k++) {
      text += std::string(" ") + kinds[k] + " " + std::to_string(made[k]) + "/" + std::to_string(assets[k]);
    }
    return text;
  }
};
ShaderObjects CountShaderObjects() {
  ShaderObjects counts;
  for (int k = 0; k < 5; k++) {
    struct Tally {
      int* assets;
      int* made;
    } tally{&counts.assets[k], &counts.made[k]};
    DB_EnumXAssets(
        ASSET_TYPE_COMPUTESHADER + k,
        [](XAssetHeader header, void* data) {
          auto* t = static_cast<Tally*>(data);
          (*t->assets)++;
          *t->made += static_cast<const ShaderAsset*>(header)->shader != nullptr;
        },
        &tally, false);
  }
  return counts;
}

// The view's scene (the world before the menus and HUD are drawn over it) in 8-bit colour.
q7test::RgbPicture ReadScene() {
  q7test::RgbPicture picture;
  const GfxRenderTarget* rt = R_GetRenderTarget(R_RENDERTARGET_SCENE);
  if (!rt || rt->format != R_FORMAT_R11G11B10_FLOAT) return picture;
  const q7test::TargetRead raw = q7test::ReadTargetBetweenFrames(R_RENDERTARGET_SCENE, 4);
  if (raw.texels.empty()) return picture;
  picture.width = raw.width;
  picture.height = raw.height;
  picture.rgb.resize(size_t{raw.width} * raw.height * 3);
  for (size_t i = 0; i < size_t{raw.width} * raw.height; i++) {
    uint32_t packed;
    std::memcpy(&packed, &raw.texels[i * 4], sizeof(packed));
    float rgb[3];
    Vec3_UnpackR11G11B10(packed, rgb);
    for (int c = 0; c < 3; c++) {
      picture.rgb[i * 3 + c] = static_cast<uint8_t>(std::lround(std::clamp(rgb[c], 0.0f, 1.0f) * 255.0f));
    }
  }
  return picture;
}

// The loaded materials' own constant buffers (one a stage of a set with contents): "made/all".
std::string CountMaterialConstantBuffers() {
  int counts[2] = {0, 0};
  DB_EnumXAssets(
      ASSET_TYPE_MATERIAL,
      [](XAssetHeader header, void* data) {
        auto* c = static_cast<int*>(data);
        const auto* m = static_cast<const Material*>(header);
        // The database's defaults (zone 0) share their source's.
        if (R_GetAssetZoneIndex(ASSET_TYPE_MATERIAL, m) == 0) return;
        for (uint32_t i = 0; m->constantBufferSets && i < m->constantBufferSetCount; i++) {
          for (int stage = 0; stage < MATERIAL_SHADER_STAGES; stage++) {
            if (!m->constantBufferSets[i].dataSize[stage]) continue;
            c[0]++;
            c[1] += m->constantBufferSets[i].buffers[stage] != nullptr;
          }
        }
      },
      counts, false);
  return std::to_string(counts[1]) + "/" + std::to_string(counts[0]);
}

// The player in the test map's room, at rest: the world he sees.
q7test::RgbPicture PlayUntilAtRest() {
  const bool inRoom = q7test::RunEngineFramesUntil(
      [] {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->stats[0] > 0 && q7test::ShowsMapTable();
      },
      q7test::kEngineStartPatienceMs);
  return inRoom ? q7test::ReadSettled(ReadScene) : q7test::RgbPicture{};
}

// The picture shrunk by box averages, for a reference of a few pixels.
constexpr uint32_t kPictureShrink = 8;
q7test::RgbPicture Shrunk(const q7test::RgbPicture& p) {
  q7test::RgbPicture out;
  out.width = p.width / kPictureShrink;
  out.height = p.height / kPictureShrink;
  out.rgb.resize(size_t{out.width} * out.height * 3);
  for (uint32_t y = 0; y < out.height; y++) {
    for (uint32_t x = 0; x < out.width; x++) {
      for (int c = 0; c < 3; c++) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < kPictureShrink; dy++) {
          for (uint32_t dx = 0; dx < kPictureShrink; dx++) sum += p.At(x * kPictureShrink + dx, y * kPictureShrink + dy)[c];
        }
        out.rgb[(size_t{y} * out.width + x) * 3 + c] = static_cast<uint8_t>(sum / (kPictureShrink * kPictureShrink));
      }
    }
  }
  return out;
}

// The renderer restarts in the front end (device and window anew; the code zones stay loaded,
// and with them their shaders, whose byte code the zones no longer hold, and their materials'
// constant buffers), then the player joins:
// the first player stands where every run puts him, and the world looks as it does to a player
// who joined without the restart (the reference picture).
int FrontEndRestartScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7vidrestartfrontend", "+unattended");
  Check(q7test::RunEngineFramesUntil([] { return !DB_HasZonesToFinish() && Sys_IsDatabaseIdle(); }, 20000),
        "the front end's zones are read");
  for (int i = 0; i < 5; i++) Com_Frame();
  const ShaderObjects kept = CountShaderObjects();
  const std::string buffers = CountMaterialConstantBuffers();
  CL_VidRestart();
  // The zones the restart unloads come back on the database thread.
  Check(q7test::RunEngineFramesUntil([] { return !DB_HasZonesToFinish() && Sys_IsDatabaseIdle(); }, 20000),
        "the front end's zones are read again");
  for (int i = 0; i < 5; i++) Com_Frame();
  const ShaderObjects remade = CountShaderObjects();
  Check(remade.Text() == kept.Text() && kept.made[0] > 0 && kept.made[4] > 0,
        "every shader of the kept zones is made again: before" + kept.Text() + "; after" + remade.Text());
  Check(CountMaterialConstantBuffers() == buffers && buffers != "0/0",
        "every material constant buffer of the kept zones is made again: before " + buffers + ", after " +
            CountMaterialConstantBuffers());
  CmdBuf_AddText(0, ("connect 127.0.0.1:" + std::to_string(port) + "\n").c_str());
  const q7test::RgbPicture world = PlayUntilAtRest();
  Check(!world.rgb.empty(), "the player plays in the room and the world was read");
  if (!world.rgb.empty()) {
    const std::string difference = q7test::DifferenceFromReference(
        std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/vid_restart_room.ppm",
        "vid_restart_room", Shrunk(world));
    Check(difference.empty(), "the room looks as without the restart: " + difference);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The materials made as defaults (those the code asks for and the content lacks) and how many of
// them hold other tables than the present "$default" does.
struct DefaultMaterials {
  int count = 0, apart = 0;
};
DefaultMaterials CountDefaultMaterials() {
  DefaultMaterials n;
  DB_LockRegistryRead();
  const auto* source = static_cast<const Material*>(DB_FindBaseXAssetHeader(ASSET_TYPE_MATERIAL, "$default"));
  for (uint32_t bucket = 0; source && bucket < XASSET_BUCKET_COUNT; bucket++) {
    for (uint32_t i = DB_GetBucketHead(bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
      const XAssetEntry* entry = DB_GetXAssetEntry(i);
      if (entry->asset.type != ASSET_TYPE_MATERIAL || entry->zoneIndex != 0) continue;
      const auto* m = static_cast<const Material*>(entry->asset.header);
      n.count++;
      n.apart += m->constantBufferSets != source->constantBufferSets || m->stateTable != source->stateTable ||
                 m->textureTable != source->textureTable || m->constantTable != source->constantTable;
    }
  }
  DB_UnlockRegistryRead();
  return n;
}

// Restarts in the front end load the code zone again and let the older one go: the defaults of
// the code's materials hold the tables of the "$default" loaded again, none of the zone gone.
int DefaultMaterialsScenario() {
  q7test::StartEngineInProcess("q7vidrestartfront", "+unattended");
  Check(q7test::RunEngineFramesUntil([] { return !DB_HasZonesToFinish() && Sys_IsDatabaseIdle(); }, 20000),
        "the front end's zones are read");
  for (int restart = 0; restart <= 2; restart++) {
    if (restart) CL_VidRestart();
    for (int i = 0; i < 5; i++) Com_Frame();
    const DefaultMaterials n = CountDefaultMaterials();
    Check(n.count > 0 && n.apart == 0, "after " + std::to_string(restart) + " restarts " + std::to_string(n.apart) +
                                           " of " + std::to_string(n.count) +
                                           " default materials hold tables of another \"$default\"");
  }
  return q7test::ScenarioFailures();
}

// The screen's colours without its alpha.
q7test::RgbPicture RgbOf(const q7test::ScreenPicture& p) {
  q7test::RgbPicture out;
  out.width = p.width;
  out.height = p.height;
  for (size_t i = 0; i + 3 < p.texels.size(); i += 4) out.rgb.insert(out.rgb.end(), &p.texels[i], &p.texels[i + 3]);
  return out;
}

bool MainMenuShown() {
  return !DB_HasZonesToFinish() && Sys_IsDatabaseIdle() && LUI_IsMenuInStack(0, UI_LUA_MAIN_MENU);
}

// An engine in this process, its front end's zones read and its main menu open.
void StartAtTheMainMenu(const char* name) {
  q7test::StartEngineInProcess(name, "+unattended");
  Check(q7test::RunEngineFramesUntil(MainMenuShown, 20000), "the front end's zones are read and its main menu opens");
}

// Full restarts in the front end load the front-end zone again, whose unload takes the UI down:
// the UI comes back each time, and with it the main menu, as it looked before.
int FrontEndMenuScenario() {
  StartAtTheMainMenu("q7vidrestartmenu");
  for (int i = 0; i < 5; i++) Com_Frame();
  const q7test::RgbPicture before = RgbOf(q7test::ReadSettledScreen());
  Check(!before.rgb.empty(), "the screen is read");
  for (int restart = 1; restart <= 2; restart++) {
    CL_VidRestart();
    Check(q7test::RunEngineFramesUntil(MainMenuShown, 20000), "the main menu is shown again after the restart");
    for (int i = 0; i < 5; i++) Com_Frame();
    const uint32_t apart = q7test::CountDifferingPixels(before, RgbOf(q7test::ReadSettledScreen()));
    Check(apart == 0, "after " + std::to_string(restart) + " restarts the menu looks as before: " +
                          std::to_string(apart) + " pixels differ");
  }
  return q7test::ScenarioFailures();
}

// The zone memory as the virtual-memory stacks hold it: scopes a stack and committed pages.
struct ZoneMemoryShape {
  uint32_t scopes[VMEM_STACK_COUNT] = {};
  uint64_t committedPages = 0;
  int zones = 0;
  std::string Text() const {
    return std::to_string(zones) + " zones, scopes " + std::to_string(scopes[0]) + "/" + std::to_string(scopes[1]) +
           ", " + std::to_string(committedPages) + " committed pages";
  }
  bool operator==(const ZoneMemoryShape& o) const {
    return zones == o.zones && scopes[0] == o.scopes[0] && scopes[1] == o.scopes[1] && committedPages == o.committedPages;
  }
};
ZoneMemoryShape ReadZoneMemoryShape() {
  ZoneMemoryShape shape;
  shape.zones = DB_GetLoadedZoneCount();
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    for (int st = 0; st < VMEM_STACK_COUNT; st++) {
      const VMemStack& stack = VMem_GetRegion(r)->stacks[st];
      if (r == VMEM_REGION_GENERAL) shape.scopes[st] = stack.scopeCount;
      for (uint32_t i = 0; i < stack.scopeCount; i++) {
        const VMemScope& scope = stack.scopes[i];
        if (scope.firstPage != VMEM_NO_PAGE) shape.committedPages += scope.lastPage - scope.firstPage + 1;
      }
    }
  }
  return shape;
}

// Each full restart in the front end loads the renderer's code zones again while their older
// copies are still loaded: forty of them leave the engine up, the main menu shown, and the zones
// and their memory as before the restarts. The new copies take turns between two places (each
// takes the range its copy two restarts before gave back), so the stacks' shape repeats every
// second restart.
int ManyFrontEndRestartsScenario() {
  StartAtTheMainMenu("q7vidrestartmany");
  std::vector<ZoneMemoryShape> shapes = {ReadZoneMemoryShape()};
  for (int restart = 1; restart <= 40 && !q7test::ScenarioFailures(); restart++) {
    CL_VidRestart();
    const bool shown = q7test::RunEngineFramesUntil(MainMenuShown, 20000);
    Check(shown, "the main menu is shown again after restart " + std::to_string(restart));
    shapes.push_back(ReadZoneMemoryShape());
    const ZoneMemoryShape& now = shapes.back();
    Check(now.zones == shapes[0].zones && now.committedPages == shapes[0].committedPages,
          "after " + std::to_string(restart) + " restarts: " + now.Text() + "; before them " + shapes[0].Text());
    if (restart >= 3) {
      const ZoneMemoryShape& before = shapes[shapes.size() - 3];
      Check(now == before, "after " + std::to_string(restart) + " restarts: " + now.Text() + "; two restarts before " +
                               before.Text());
    }
  }
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVidRestartRunTest, FortyFullRestartsInTheFrontEndKeepTheEngineUpAndItsZoneMemoryFlat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ManyFrontEndRestartsScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineVidRestartRunTest, FullRestartsInTheFrontEndDrawTheMainMenuAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(FrontEndMenuScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineVidRestartRunTest, ARestartInTheFrontEndRemakesTheKeptZonesShadersAndTheWorldLooksAsWithout) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(FrontEndRestartScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineVidRestartRunTest, FrontEndRestartsLeaveTheDefaultMaterialsWithThePresentDefaultsTables) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(DefaultMaterialsScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineVidRestartRunTest, ARestartInTheMatchKeepsTheClientGamesState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(VidRestartScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineVidRestartRunTest, ARestartAfterAShotShattersThePaneKeepsThePiecesAndTheRunningEffects) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(GlassAndEffectsScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineVidRestartRunTest, ARestartWhileAZoneIsReadEndsTheReadFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(RestartWhileAZoneIsReadScenario), ::testing::ExitedWithCode(0), "");
}
