// Scriptables in the client game: networked parts taken from the snapshot's block (played with
// the recent-change bit, jumped to silently without it), rotations by full turns or the
// shortest way, notetracks, and the reserved instances of agents.
#include "cgame/entities/cg_scriptable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../collision/cm_builder.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/cg_globals.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_world_helpers.h"
#include "collision/cm_load.h"
#include "core/platform/com_error.h"
#include "game/g_scriptable.h"
#include "game/g_snapshot_parts.h"
#include "render/frontend/r_sun_override.h"
#include "script/scr_stringlist.h"
#include "support/anim_test_assets.h"

namespace {

std::vector<std::string> s_played;
void PlayFx(int, const void* effect, const float*, int index, int part, int) {
  s_played.push_back("fx " + std::string(static_cast<const char*>(effect)) + " " + std::to_string(index) + ":" +
                     std::to_string(part));
}
void PlaySound(int, const void* alias, const float*, int entity) {
  s_played.push_back("sound " + std::string(static_cast<const char*>(alias)) + " " + std::to_string(entity));
}
void PlaySoundName(int, const char* alias, const float*, int entity) {
  s_played.push_back("sound " + std::string(alias) + " " + std::to_string(entity));
}
void SetLight(int, uint32_t light, float) { s_played.push_back("light " + std::to_string(light)); }
void Launch(int, const void* model, const float*, const float* d, float force) {
  char text[128];
  std::snprintf(text, sizeof(text), "launch %s %.2f %.2f %.2f %.2f", static_cast<const char*>(model), d[0], d[1], d[2],
                force);
  s_played.push_back(text);
}
void SetLightPose(int, uint32_t light, const float* o, const float (*axis)[3]) {
  char text[128];
  std::snprintf(text, sizeof(text), "light %u at %.1f %.1f %.1f forward %.1f %.1f %.1f", light, o[0], o[1], o[2],
                axis[0][0], axis[0][1], axis[0][2]);
  s_played.push_back(text);
}
const CgScriptablePresentation kRecorder = {PlayFx, PlaySound, PlaySoundName, SetLight, SetLightPose, Launch};

ScriptableEventDef Event(uint32_t kind, std::vector<std::pair<int, uint8_t>> bytes) {
  ScriptableEventDef e{};
  e.kind = kind;
  for (const auto& [at, value] : bytes) e.data[at - 4] = value;
  return e;
}

void SetPointer(ScriptableEventDef* e, int at, const void* p) { std::memcpy(e->data + at - 4, &p, sizeof(p)); }

// A yaw of `yaw` i16 units at both ends of the range, over ms, event data at 8.
ScriptableEventDef Rotate(int16_t yaw, uint8_t flags, uint16_t ms) {
  ScriptableEventDef e = Event(SCRIPTABLE_EVENT_ROTATE, {{20, static_cast<uint8_t>(ms)}, {21, static_cast<uint8_t>(ms >> 8)},
                                                         {22, static_cast<uint8_t>(ms)}, {23, static_cast<uint8_t>(ms >> 8)},
                                                         {25, 8}, {26, flags}});
  std::memcpy(e.data + 10 - 4, &yaw, 2);
  std::memcpy(e.data + 16 - 4, &yaw, 2);
  return e;
}

// One part of four states (the last with the given events) in one instance of a map.
struct Level {
  std::vector<ScriptableStateDef> states = std::vector<ScriptableStateDef>(4);
  ScriptablePartDef part{};
  ScriptableDef def{};
  ScriptableInstance instance{};
  ScriptableMapData map{};
  Level(std::vector<ScriptableEventDef>* events, int lastState, uint8_t partFlags, bool server,
        uint8_t eventDataSize = 48) {
    for (ScriptableStateDef& s : states) s.health = 10;
    states[lastState].events = events->data();
    states[lastState].eventCount = static_cast<uint8_t>(events->size());
    part.states = states.data();
    part.stateCount = 4;
    part.flags = partFlags;
    part.timerSlotB = 4;
    def.parts = &part;
    def.partCount = 1;
    def.serverPartCount = server ? 1 : 0;
    def.replicatedPartCount = server ? 1 : 0;
    def.eventDataSize = eventDataSize;
    instance.def = &def;
    map.instanceCount = 1;
    map.instances = &instance;
    map.serverCount = 1;
    CG_SetScriptablePresentation(&kRecorder);
    CG_InitScriptables(&map);
    CG_ResetScriptables(0);
    s_played.clear();
  }
  ~Level() {
    CG_ShutdownScriptables();
    CG_SetScriptablePresentation(nullptr);
  }
  ScriptableInstance* Copy() const { return CG_GetScriptableInstance(0, 0); }
};

// An instance the map marks as casting no shadow is drawn without one; the others keep theirs.
TEST(CgScriptables, AnInstanceMarkedWithoutShadowCastsNone) {
  std::vector<ScriptableEventDef> none;
  for (const uint8_t flags : {uint8_t{0}, uint8_t{0x2}}) {
    Level level(&none, 0, 0, false);
    level.instance.flags = flags;
    CG_InitScriptables(&level.map);
    CG_ResetScriptables(0);
    EXPECT_EQ(Scriptable_CastsShadow(0, 0), flags == 0) << int{flags};
    EXPECT_TRUE(Scriptable_CastsShadow(0, 5)) << "no such instance";
  }
}

TEST(CgScriptables, ANetworkedPartPlaysItsNewStateOnlyWithTheRecentChangeBit) {
  static const char kSparks[] = "sparks";
  std::vector<ScriptableEventDef> events = {Event(SCRIPTABLE_EVENT_EFFECT, {}), Rotate(2730, 0, 0)};  // 90 degrees at once
  SetPointer(&events[0], 8, kSparks);
  struct Case {
    const char* name;
    uint32_t slot;
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {"changed a moment ago", 3 | G_SCRIPTABLE_NET_CHANGED, {"fx sparks 0:0"}},
      {"a late joiner", 3, {}},
  };
  for (const Case& c : cases) {
    Level level(&events, 3, SCRIPTABLE_PART_SERVER_TIMERS, true);
    CG_SetScriptableEntityNumber(0, 0, 300);
    ScriptablePartNetState block{};
    block.count = 1;
    block.words[0] = c.slot;
    for (int frame = 0; frame < 3; frame++) CG_UpdateScriptables(0, &block, 5000 + frame * 50, 5000, -1);
    EXPECT_EQ(BG_ScriptablePartState(level.Copy()->partStates[0]), 3) << c.name;
    EXPECT_EQ(level.Copy()->partStates[0].state & 0xF, 3) << c.name << ": handled";
    EXPECT_EQ(s_played, c.played) << c.name;
    // The rotation starts either way: silent jumps start movement.
    EXPECT_NEAR(level.Copy()->angles[1], 90.0f, 0.02f) << c.name;
  }
}

TEST(CgScriptables, RotationsTurnFullTurnsOnlyWithTheirFlag) {
  struct Case {
    uint8_t flags;
    int32_t at;
    float yaw;
  };
  // 720 degrees is 21845 units; over 1000 ms.
  const Case cases[] = {{4, 1125, 90.0f}, {4, 1250, -180.0f}, {4, 2000, 0.011f}, {0, 1125, 0.0014f}, {0, 2000, 0.011f}};
  for (const Case& c : cases) {
    std::vector<ScriptableEventDef> events = {Rotate(21845, c.flags, 1000)};
    Level level(&events, 0, 0, false);
    CG_UpdateScriptables(0, nullptr, 1000, 1000, -1);
    CG_UpdateScriptables(0, nullptr, c.at, 1000, -1);
    EXPECT_NEAR(level.Copy()->angles[1], c.yaw, 0.01f) << int{c.flags} << " at " << c.at;
    EXPECT_EQ(CG_ScriptableIsActive(0, 0), c.at < 2000) << int{c.flags} << " at " << c.at;
  }
}

// A sun event of colour (255, 102, 0), intensity 2 and the given pitch and yaw (u16 units, at
// both ends of their ranges), over ms, event data at 0.
ScriptableEventDef Sun(uint8_t flags, uint16_t pitch, uint16_t yaw, uint16_t ms) {
  ScriptableEventDef e = Event(SCRIPTABLE_EVENT_SUN, {{8, 255}, {9, 102}, {10, 0}, {12, 0}, {13, flags}});
  const float intensity = 2.0f;
  const uint16_t u16[6] = {pitch, pitch, yaw, yaw, ms, ms};
  std::memcpy(e.data + 16 - 4, &intensity, 4);
  std::memcpy(e.data + 20 - 4, &intensity, 4);
  std::memcpy(e.data + 24 - 4, u16, sizeof(u16));
  return e;
}

// The sun events of a client-only part move the renderer's sun overrides that their flags name,
// from where the renderer had its own override (else from the targets) to the targets: colour
// and intensity in a line, the direction's angles the shortest way. The scriptables' end takes
// the overrides away.
TEST(CgScriptables, ASunEventMovesTheRenderersSunToItsTargets) {
  constexpr uint16_t kYaw90 = 16384, kYaw10 = 1820, kPitch330 = 60075;
  struct Case {
    const char* what;
    uint8_t flags;
    uint16_t pitch, yaw, ms;
    const float* earlierDirection;  // the renderer's own override before the event; null none
    int32_t at;                     // the event starts at 1000
    float color[3];                 // -1: no colour override
    float intensity;                // -1: none
    float direction[3];             // all 0: none
  };
  const float east[3] = {1, 0, 0};
  const float north350[3] = {0.98480775f, -0.17364818f, 0};
  const float s = 0.70710678f;
  const Case cases[] = {
      {"at once", 7, kPitch330, kYaw90, 0, nullptr, 1000, {1, 0.4f, 0}, 2, {0, 0.8660254f, 0.5f}},
      {"half way from the renderer's own", 7, 0, kYaw90, 1000, east, 1500, {1, 0.4f, 0}, 2, {s, s, 0}},
      {"direction alone", 4, 0, kYaw90, 0, nullptr, 1000, {-1, -1, -1}, -1, {0, 1, 0}},
      {"the shortest way across 0", 4, 0, kYaw10, 1000, north350, 1500, {-1, -1, -1}, -1, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ScriptableEventDef> events = {Sun(c.flags, c.pitch, c.yaw, c.ms)};
    Level level(&events, 0, 0, false, 56);  // room for the sun event's 52 bytes
    if (c.earlierDirection) R_SetSunDirectionOverride(c.earlierDirection, 0);
    CG_UpdateScriptables(0, nullptr, 1000, 1000, -1);
    CG_UpdateScriptables(0, nullptr, c.at, 1000, -1);
    float color[3] = {-1, -1, -1}, intensity = -1, dir[3] = {0, 0, 0};
    R_GetSunColorOverride(color);
    R_GetSunIntensityOverride(&intensity);
    R_GetSunDirectionOverride(c.at, dir);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(color[k], c.color[k], 1e-3f) << "colour " << k;
      EXPECT_NEAR(dir[k], c.direction[k], 1e-3f) << "direction " << k;
    }
    EXPECT_NEAR(intensity, c.intensity, 1e-3f);
  }
  float left[3] = {0, 0, 0};
  EXPECT_EQ(R_GetSunDirectionOverride(0, left), 0) << "the overrides went with the scriptables";
}

// A client-only instance of the map stands as a dynamic entity: its rotation turns the entity,
// which stays linked where it stands.
TEST(CgScriptables, AClientOnlyInstanceTurnsItsDynamicEntity) {
  std::vector<ScriptableEventDef> events = {Rotate(21845, 4, 1000)};
  Level level(&events, 0, 0, false);
  CmInitOnce();
  CmMapBuilder builder;
  builder.AddBox(-512, -512, -16, 512, 512, 0);
  DynEntityDef def{};
  def.kind = DYNENT_KIND_SCRIPTABLE_INST;
  def.restQuat[3] = 1.0f;
  def.restOrigin[0] = 64.0f;
  def.contents = 1;
  builder.AddDynEnt(DYNENT_LIST_MODEL, def);
  CmInstall(&builder);
  DynEnt_InitForLevel(0);
  EXPECT_EQ(level.Copy()->entityNumber, 2048) << "the instance knows its entity";
  level.Copy()->origin[0] = 64.0f;
  CG_UpdateScriptables(0, nullptr, 1000, 1000, -1);
  CG_UpdateScriptables(0, nullptr, 1125, 1000, -1);
  const DynEntityPose* pose = DynEnt_GetPose(DYNENT_LIST_MODEL, 0);
  EXPECT_NEAR(pose->quat[2], std::sqrt(0.5f), 1e-4f) << "a quarter turn about z, as the instance";
  EXPECT_EQ(pose->origin[0], 64.0f);
  const float at[3] = {64, 0, 0};
  uint16_t found[2];
  EXPECT_EQ(DynEnt_QuerySphere(DYNENT_LIST_MODEL, at, 8, 1, 2, found), 1);
  DynEnt_Shutdown(0);
  CM_UninstallMap();
}

TEST(CgScriptables, NotetracksPlayAliasesAndRefuseUnknownKinds) {
  static const char kClick[] = "click";
  std::vector<ScriptableEventDef> none;
  Level level(&none, 0, 0, false);
  ScriptableNotetrackDef notes[2] = {};
  notes[0].name = SL_GetString("latch", 0);
  notes[0].kind = 1;
  notes[0].asset = kClick;
  notes[1].name = SL_GetString("glow", 0);
  notes[1].kind = 2;
  level.Copy()->def->notetracks = notes;
  level.Copy()->def->notetrackCount = 2;
  CG_SetScriptableEntityNumber(0, 0, 300);
  CG_ScriptableNotetrack(0, 300, "#snd_door_creak");
  CG_ScriptableNotetrack(0, 300, "EnD");
  CG_ScriptableNotetrack(0, 300, "latch");
  CG_ScriptableNotetrack(0, 300, "never_named");
  CG_ScriptableNotetrack(0, 301, "latch");  // no scriptable
  const std::vector<std::string> played = {"sound door_creak 300", "sound click 300"};
  EXPECT_EQ(s_played, played);
  ComErrorJumpPoint jumpPoint;
  std::string text;
  try {
    CG_ScriptableNotetrack(0, 300, "glow");
  } catch (const ComErrorJump&) {
    text = Com_GetErrorText();
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    Com_ResetErrorState();
  }
  EXPECT_EQ(text, "\x1fUnknown scriptable notetrack type '2'");
}

TEST(CgScriptables, ReservedInstancesFollowTheAgentRanges) {
  std::vector<ScriptableEventDef> none;
  Level level(&none, 0, 0, false);
  std::vector<ScriptableInstance> instances(40);
  ScriptableMapData map{};
  map.instanceCount = 40;
  map.reservedCount = 32;
  map.instances = instances.data();
  for (ScriptableInstance& i : instances) i.def = &level.def;
  CG_InitScriptables(&map);
  CG_ResetScriptables(0);
  CG_LinkReservedScriptable(0, 41, &level.def);
  EntityState agent{};
  agent.number = 41;
  agent.eType = ET_AGENT;
  int index = -1;
  EXPECT_TRUE(CG_GetScriptableIndex(0, &agent, &index));
  EXPECT_EQ(index, 23);
  agent.number = 42;
  EXPECT_FALSE(CG_IsScriptableEntity(0, &agent));
  CG_UnlinkReservedScriptable(0, 41);
  agent.number = 41;
  EXPECT_FALSE(CG_IsScriptableEntity(0, &agent));
  ComErrorJumpPoint jumpPoint;
  std::string text;
  try {
    CG_LinkReservedScriptable(0, 42, &level.def);
  } catch (const ComErrorJump&) {
    text = Com_GetErrorText();
    Com_ResetErrorState();
  }
  EXPECT_EQ(text, "Trying to link a reserved scriptable that has not been allocated");
  // A definition the zone spoilt (nine states do not fit in 3 bits) leaves its instance out.
  level.part.stateCount = 9;
  CG_InitScriptables(&map);
  CG_ResetScriptables(0);
  EXPECT_EQ(CG_GetScriptableInstance(0, 35)->def, nullptr);
  CG_SetScriptableEntityNumber(0, 35, 300);
  CG_UpdateScriptables(0, nullptr, 1000, 1000, -1);
  EXPECT_FALSE(CG_ScriptableIsActive(0, 35));
  level.part.stateCount = 4;
  // A map without scriptables answers none.
  CG_InitScriptables(nullptr);
  EXPECT_EQ(CG_GetScriptableCount(0), 0);
  EntityState mover{};
  mover.eType = ET_SCRIPTMOVER;
  mover.typeData[SCRIPTABLE_TD_INDEX] = 1;
  EXPECT_FALSE(CG_IsScriptableEntity(0, &mover));
}

TEST(CgScriptables, TheClientDamagesOnlyThePartsItSimulates) {
  struct Case {
    const char* name;
    uint8_t flags;
    bool server;
    int health;
  };
  // A melee hit: the weapon's melee damage (none here, so the least: 1).
  const Case cases[] = {
      {"client-only part", 0, false, 9},
      {"networked part", SCRIPTABLE_PART_SERVER_TIMERS, true, 10},
  };
  for (const Case& c : cases) {
    std::vector<ScriptableEventDef> none;
    Level level(&none, 0, c.flags, c.server);
    level.states[0].damageMask = SCRIPTABLE_DAMAGE_ANY;
    EXPECT_EQ(CG_ScriptableIsActive(0, 0), !c.server) << c.name << ": no server parts, listed at once";
    const float point[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
    CG_DamageScriptable(0, 300, 0, 0, point, dir, MOD_MELEE, 0, false, 0);
    EXPECT_EQ(level.Copy()->partStates[0].health, c.health) << c.name;
  }
}

TEST(CgScriptables, AnEffectWithARepeatIntervalPlaysAgainEveryInterval) {
  static const char kSteam[] = "steam";
  // Every 500 ms, its next-play time at data offset 8.
  std::vector<ScriptableEventDef> events = {Event(SCRIPTABLE_EVENT_EFFECT, {{20, 0xF4}, {21, 0x01}, {22, 8}})};
  SetPointer(&events[0], 8, kSteam);
  Level level(&events, 0, 0, false);
  struct Step {
    int32_t time;
    size_t played;
  };
  const Step steps[] = {{1000, 1}, {1250, 1}, {1499, 1}, {1500, 2}, {1700, 2}, {2000, 3}, {3000, 4}};
  for (const Step& step : steps) {
    CG_UpdateScriptables(0, nullptr, step.time, 1000, -1);
    EXPECT_EQ(s_played.size(), step.played) << step.time;
    EXPECT_TRUE(CG_ScriptableIsActive(0, 0)) << step.time;
  }
  // Time going back re-arms it one interval from now instead of waiting for the old time.
  CG_UpdateScriptables(0, nullptr, 100, 1000, -1);
  CG_UpdateScriptables(0, nullptr, 600, 1000, -1);
  EXPECT_EQ(s_played.size(), 5u);
}

TEST(CgScriptables, AnExplosionLaunchesTheClientOnlyDebris) {
  static const char kLid[] = "lid";
  // Part 0 (networked) explodes in state 1; part 1 (client-only) launches its lid in state 1,
  // straight up in the instance's axes at 75 % of the full force after an explosion.
  ScriptableEventDef explode = Event(SCRIPTABLE_EVENT_EXPLOSION, {{16, 100}});
  ScriptableEventDef launch = Event(SCRIPTABLE_EVENT_PHYSICS_LAUNCH, {{18, 1}, {20, 0xFF}, {21, 0xFF}});
  SetPointer(&launch, 8, kLid);
  ScriptableStateDef baseStates[2] = {}, lidStates[2] = {};
  baseStates[1].events = &explode;
  baseStates[1].eventCount = 1;
  lidStates[1].events = &launch;
  lidStates[1].eventCount = 1;
  ScriptablePartDef parts[2] = {};
  parts[0] = {baseStates, 0, 2, SCRIPTABLE_PART_SERVER_TIMERS, 0, 4};
  parts[1] = {lidStates, 0, 2, 0, 0, 4};
  ScriptableDef def{};
  def.parts = parts;
  def.partCount = 2;
  def.serverPartCount = 1;
  def.replicatedPartCount = 1;
  def.eventDataSize = 8;
  ScriptableInstance instance{};
  instance.def = &def;
  instance.angles[1] = 90;
  ScriptableMapData map{};
  map.instanceCount = 1;
  map.instances = &instance;
  CG_SetScriptablePresentation(&kRecorder);
  CG_InitScriptables(&map);
  CG_ResetScriptables(0);
  CG_SetScriptableEntityNumber(0, 0, 300);
  s_played.clear();
  ScriptablePartNetState block{};
  block.count = 1;
  block.words[0] = 1 | G_SCRIPTABLE_NET_CHANGED;
  CG_UpdateScriptables(0, &block, 5000, 5000, -1);
  CG_UpdateScriptables(0, &block, 5050, 5000, -1);
  EXPECT_EQ(BG_ScriptablePartState(CG_GetScriptableInstance(0, 0)->partStates[1]), 1);
  const std::vector<std::string> played = {"launch lid 0.00 0.00 1.00 75.00"};
  EXPECT_EQ(s_played, played);
  CG_ShutdownScriptables();
  CG_SetScriptablePresentation(nullptr);
}

// A launch of a client-only part takes the first piece of its model from the map's pool of
// scriptable physics entities: that piece appears at the instance, the others stay hidden.
TEST(CgScriptables, ALaunchShowsTheFirstHiddenPieceOfItsModel) {
  static XModel lid{}, other{};
  lid.radius = other.radius = 8.0f;
  ScriptableEventDef launch = Event(SCRIPTABLE_EVENT_PHYSICS_LAUNCH, {{18, 1}, {20, 0xFF}, {21, 0xFF}});
  SetPointer(&launch, 8, &lid);
  std::vector<ScriptableEventDef> events = {launch};
  Level level(&events, 0, 0, false);
  CG_SetScriptablePresentation(nullptr);
  level.Copy()->origin[0] = 200.0f;
  CmInitOnce();
  CmMapBuilder builder;
  builder.AddBox(-512, -512, -16, 512, 512, 0);
  for (const XModel* model : {&other, &lid, &lid}) {
    DynEntityDef def{};
    def.kind = DYNENT_KIND_SCRIPTABLE_PHYS;
    def.restQuat[3] = 1.0f;
    def.model = model;
    def.contents = 1;
    builder.AddDynEnt(DYNENT_LIST_MODEL, def);
  }
  CmInstall(&builder);
  DynEnt_InitForLevel(0);
  CG_UpdateScriptables(0, nullptr, 1000, 1000, -1);
  const bool shown[] = {false, true, false};
  for (uint16_t i = 0; i < 3; i++) {
    EXPECT_EQ((DynEnt_GetClient(DYNENT_LIST_MODEL, i)->flags & DYNENT_CLIENT_PRESENT) != 0, shown[i]) << i;
  }
  EXPECT_EQ(DynEnt_GetPose(DYNENT_LIST_MODEL, 1)->origin[0], 200.0f) << "at the instance";
  DynEnt_Shutdown(0);
  CM_UninstallMap();
}

TEST(CgScriptables, ALinkedLightFollowsARotatingProp) {
  // A quarter turn at once; the light 10 units ahead of the prop, facing its way.
  std::vector<ScriptableEventDef> events = {Rotate(2730, 0x2, 0)};
  Level level(&events, 0, 0, false);
  uint8_t link[68] = {};
  const uint32_t light = 7;
  const float offset[3] = {10, 0, 0};
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::memcpy(link, &light, 4);
  std::memcpy(link + 4, offset, sizeof(offset));
  std::memcpy(link + 16, axis, sizeof(axis));
  ScriptableInstance* inst = level.Copy();
  inst->lightLinks = link;
  inst->lightLinkCount = 1;
  CG_UpdateScriptables(0, nullptr, 1000, 1000, -1);
  ASSERT_FALSE(s_played.empty());
  for (const std::string& p : s_played) EXPECT_EQ(p, "light 7 at 0.0 10.0 0.0 forward 0.0 1.0 0.0");
}

// Animation notes of the frame reach their entity by kind: a bound scriptable takes its own
// kind, a client slot its gun hand; other entities and kinds change nothing.
TEST(CgScriptables, AnEntitysAnimationNotesGoToItsScriptableOrItsGunHand) {
  static const char kClick[] = "click";
  std::vector<ScriptableEventDef> none;
  Level level(&none, 0, 0, false);
  ScriptableNotetrackDef note{};
  note.name = SL_GetString("latch", 0);
  note.kind = 1;
  note.asset = kClick;
  level.Copy()->def->notetracks = &note;
  level.Copy()->def->notetrackCount = 1;
  memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
  const auto entity = [](int n, uint8_t type, uint32_t scriptablePlusOne) {
    EntityState& es = g_cgEntities[0][n].currentState;
    es.number = static_cast<uint16_t>(n);
    es.eType = type;
    es.typeData[SCRIPTABLE_TD_INDEX] = scriptablePlusOne;
  };
  entity(300, ET_SCRIPTMOVER, 1);  // bound to the scriptable
  entity(310, ET_SCRIPTMOVER, 0);  // a plain mover
  entity(45, ET_CORPSE, 0);
  entity(3, ET_PLAYER, 0);
  CG_SetScriptableEntityNumber(0, 0, 300);
  struct Case {
    const char* name;
    int entity;
    uint16_t kind;
    const char* text;
    std::vector<std::string> played;
    bool leftHand;  // of client 3 afterwards
  };
  const Case cases[] = {
      {"scriptable note", 300, 3, "latch", {"sound click 300"}, false},
      {"gun-hand kind on a scriptable", 300, 1, "latch", {}, false},
      {"scriptable kind on a plain mover", 310, 3, "latch", {}, false},
      {"gun hand of a client", 3, 1, "anim_gunhand = \"left\"", {}, true},
      {"scriptable kind on a client", 3, 3, "anim_gunhand = \"left\"", {}, false},
      {"gun hand of a corpse: no client record", 45, 1, "anim_gunhand = \"left\"", {}, false},
      {"entity past the table", 2048, 3, "latch", {}, false},
  };
  for (const Case& c : cases) {
    s_played.clear();
    XAnim_ResetNotetrackQueue();
    CG_ProcessGunHandNotes(0, 3);  // no note: the hand stays
    XAnim_QueueNotetrack("anim_gunhand = right", 1, 4, 0.0f);
    CG_ProcessGunHandNotes(0, 3);
    XAnim_ResetNotetrackQueue();
    XAnim_QueueNotetrack(c.text, c.kind, static_cast<uint16_t>(c.entity + 1), 0.5f);
    XAnim_QueueNotetrack(c.text, c.kind, static_cast<uint16_t>(c.entity + 2), 0.5f);  // another entity's
    CG_ProcessGunHandNotes(0, c.entity);
    EXPECT_EQ(s_played, c.played) << c.name;
    EXPECT_EQ(CG_IsGunHandLeft(3), c.leftHand) << c.name;
  }
  XAnim_ResetNotetrackQueue();
}

// The entity animation pass handles the notes of every snapshot entity it animates: another
// player's gun-hand note turns its hand; an entity without a model instance, one out of the
// snapshot and the local player (the hub's own-body steps) are not its to handle.
TEST(CgScriptables, TheEntityAnimationPassHandlesTheNotesOfEachEntityItAnimates) {
  Com_InitDObjs();
  XAnim_Init();
  memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  ClientGameSnapshot* snap = &cgameGlob[0].snapshots[0];
  cgameGlob[0].nextSnapshot = snap;
  cgameGlob[0].clientNum = 0;
  XModel* body = TestBuildModel({"pass_body", {"tag_origin"}});
  DObjModelEntry entry{};
  entry.model = body;
  for (int n : {0, 3, 4}) {
    Com_ClientDObjCreate(&entry, 1, nullptr, n);  // 5 has none
    g_cgEntities[0][n].currentState.number = static_cast<uint16_t>(n);
    g_cgEntities[0][n].currentState.eType = ET_PLAYER;
  }
  g_cgEntities[0][5].currentState.number = 5;
  g_cgEntities[0][5].currentState.eType = ET_PLAYER;
  const int inSnapshot[] = {0, 3, 5};  // 4 is not
  snap->numEntities = 3;
  for (int i = 0; i < 3; i++) snap->entities[i].number = static_cast<uint16_t>(inSnapshot[i]);
  XAnim_ResetNotetrackQueue();
  for (int n : {0, 3, 4, 5}) {
    XAnim_QueueNotetrack("anim_gunhand = right", 1, static_cast<uint16_t>(n + 1), 0.0f);
    CG_ProcessGunHandNotes(0, n);
  }
  XAnim_ResetNotetrackQueue();
  for (int n : {0, 3, 4, 5}) XAnim_QueueNotetrack("anim_gunhand = left", 1, static_cast<uint16_t>(n + 1), 0.5f);
  CG_AnimateSnapshotEntities(0, 0.05f);
  EXPECT_TRUE(CG_IsGunHandLeft(3)) << "another player in the snapshot";
  EXPECT_FALSE(CG_IsGunHandLeft(0)) << "the local player";
  EXPECT_FALSE(CG_IsGunHandLeft(4)) << "out of the snapshot";
  EXPECT_FALSE(CG_IsGunHandLeft(5)) << "no model instance";
  XAnim_ResetNotetrackQueue();
  for (int n : {0, 3, 4}) Com_ClientDObjFree(n);
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
}

}  // namespace
