// An effect element's sound as the client game plays it: once, on the world, and only when its
// time is not before the client game's previous frame.

#include <gtest/gtest.h>

#include <string>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_sound.h"
#include "sound/snd_voice.h"
#include "cg_sound_fixture.h"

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
  EXPECT_EQ(Playing("fx_burst"), 2);
  cg->oldTime = oldTimeWas;
}

}  // namespace
