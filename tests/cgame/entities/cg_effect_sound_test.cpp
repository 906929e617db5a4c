// Sounds the client game plays: an effect element's sound (once, on the world, and only when its
// time is not before the previous frame; with the frame's other such sounds at the frame's end,
// from whichever thread it came) and the sounds of animation-class notetracks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "anim/anim_class.h"
#include "anim/xanim.h"
#include "anim/xanim_types.h"
#include "bgame/bg_entity_types.h"
#include "cg_sound_fixture.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_sound.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "script/scr_stringlist.h"
#include "sound/snd_helpers.h"
#include "sound/snd_voice.h"

namespace {

class EffectSoundTest : public q7test::CgSoundTest {};

TEST_F(EffectSoundTest, OnceOnTheWorldAndNeverForAFrameAlreadyGone) {
  SndAliasList* list = List("fx_burst", &Alias("fx_burst"), 1);
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  const int32_t oldTimeWas = cg->oldTime;
  cg->oldTime = 5000;
  struct Case {
    int32_t time;
    int heard;  // voices after the call
  };
  const Case cases[] = {{4999, 0}, {5000, 1}, {9000, 2}};
  const float at[3] = {10, 0, 0};
  for (const Case& c : cases) {
    CG_PlayEffectSound(0, at, list, c.time);
    EXPECT_EQ(Playing("fx_burst"), c.heard == 0 ? 0 : c.heard - 1) << "held for the frame's end: " << c.time;
    SND_PlayNearestSounds();
    EXPECT_EQ(Playing("fx_burst"), c.heard) << c.time;
  }
  for (const SndVoice& v : g_snd.voices) {
    if (v.state != SND_VOICE_FREE && v.alias && v.alias->name == std::string("fx_burst")) {
      EXPECT_EQ(v.entityNumber, 2046u) << "on the world";
    }
  }
  // Nothing to play, or no local client to play it for.
  CG_PlayEffectSound(0, at, nullptr, 9000);
  CG_PlayEffectSound(-1, at, list, 9000);
  CG_PlayEffectSound(0, nullptr, list, 9000);
  SND_PlayNearestSounds();
  EXPECT_EQ(Playing("fx_burst"), 2);
  // From a worker thread (an effects pass): queued the same way, heard at the frame's end.
  std::thread worker([&] { CG_PlaySoundDeferred(0, at, list, 9000); });
  worker.join();
  EXPECT_EQ(Playing("fx_burst"), 2);
  SND_PlayNearestSounds();
  EXPECT_EQ(Playing("fx_burst"), 3);
  cg->oldTime = oldTimeWas;
}

// An animation-class entity's notetrack plays its class's sounds: of the entries that name a
// surface only the first one matching the ground under the entity; every entry without one; its
// effects at the entity's place. "end" and texts that are no script string play nothing.
TEST_F(EffectSoundTest, AnAnimationClassNotetrackPlaysOneSurfaceSoundAndEveryPlainOne) {
  for (const char* name : {"ac_brick_a", "ac_brick_b", "ac_dirt", "ac_any", "ac_land"}) List(name, &Alias(name), 1);
  const auto S = [](const char* text) { return SL_GetString(text, 0); };
  uint32_t notes[] = {S("ac_step"), S("ac_step"), S("ac_step"), S("ac_step"), S("ac_land")};
  uint32_t surfaces[] = {S("brick"), S("brick"), S("dirt"), 0, 0};
  uint32_t aliases[] = {S("ac_brick_a"), S("ac_brick_b"), S("ac_dirt"), S("ac_any"), S("ac_land")};
  EffectDef dust{};
  dust.name = "ac_dust";
  EffectDef* effects[] = {&dust};
  uint32_t effectNotes[] = {S("ac_step")};
  uint32_t effectTags[] = {0};
  AnimClass cls{};
  cls.name = "ac_door";
  cls.soundCount = 5;
  cls.soundNotetracks = notes;
  cls.soundSurfaces = surfaces;
  cls.soundAliases = aliases;
  cls.effectCount = 1;
  cls.effectNotetracks = effectNotes;
  cls.effects = effects;
  cls.effectTags = effectTags;
  BG_SetAnimClassForTest(3, &cls);
  FX_InitSystem(0);
  EffectSystem* sys = FX_GetSystem(0);
  constexpr int kEntity = 7;
  ClientEntity* cent = CG_GetClientEntity(0, kEntity);
  memset(static_cast<void*>(cent), 0, sizeof(*cent));
  cent->currentState.number = kEntity;
  cent->currentState.eType = ET_GENERAL;
  cent->currentState.animWord = ANIM_WORD_CLASS_ENTITY | (3u << 13);
  cent->lerpOrigin[0] = 40.0f;
  cgameGlob[0].time = 5000;
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  const int32_t oldTimeWas = cg->oldTime;
  cg->oldTime = 5000;
  struct Case {
    const char* name;
    const char* note;
    uint8_t ground;
    std::vector<const char*> heard;
    bool effect;
  };
  const Case cases[] = {
      {"on brick: the first brick entry and the plain one", "ac_step", 2, {"ac_brick_a", "ac_any"}, true},
      {"on dirt", "ac_step", 6, {"ac_dirt", "ac_any"}, true},
      {"on no surface", "ac_step", 0, {"ac_any"}, true},
      {"another notetrack", "ac_land", 2, {"ac_land"}, false},
      {"the end of the animation", "end", 2, {}, false},
      {"a text that is no script string", "ac_never_named_q7", 2, {}, false},
  };
  const char* all[] = {"ac_brick_a", "ac_brick_b", "ac_dirt", "ac_any", "ac_land"};
  for (const Case& c : cases) {
    sndtest::StopSoundSystem();
    sndtest::StartSoundSystem();
    FX_FlushPendingRequests(sys);
    cent->groundSurface = c.ground;
    XAnim_ResetNotetrackQueue();
    XAnim_QueueNotetrack(c.note, 2, kEntity + 1, 0.5f);
    CG_ProcessGunHandNotes(0, kEntity);
    SND_PlayNearestSounds();
    for (const char* name : all) {
      const bool expected = std::find_if(c.heard.begin(), c.heard.end(),
                                         [&](const char* h) { return !strcmp(h, name); }) != c.heard.end();
      EXPECT_EQ(Playing(name), expected ? 1 : 0) << c.name << ": " << name;
    }
    const int32_t pending = sys->pendingHead->load();
    ASSERT_EQ(pending >= 0, c.effect) << c.name;
    if (c.effect) {
      EXPECT_FLOAT_EQ(sys->requests[pending].spawn.origin[0], 40.0f) << c.name;
    }
  }
  XAnim_ResetNotetrackQueue();
  FX_ShutdownSystem(0);
  BG_SetAnimClassForTest(3, nullptr);
  cg->oldTime = oldTimeWas;
}

}  // namespace
