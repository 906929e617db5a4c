// The Engine library's sound, music and menu-video rows over a sound system without its mixer
// thread and the cinematic player ticked by hand over the test movies: what each row leaves in
// the playing voices, the music slots and group, and the cinematic player's request.

#include <cstring>
#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "lui_test_support.h"
#include "platform/gpu_device.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "render/resources/cinematic/r_cinematic_local.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice_control.h"

namespace {

// The rows are called through Lua, while the checks read g_snd and g_cin directly, so a test sees
// what a row did to the voices and requests and not just what it returned.
class LuiMediaTest : public LuiTest, public sndtest::SndAliasMaker {
 protected:
  // The music volume group has to be defined here because MusicGroup dereferences what it finds.
  // The recording device exists before the cinematic player is set up, and TearDown takes the
  // three systems down in the opposite order.
  void SetUp() override {
    LuiTest::SetUp();
    sndtest::StartSoundSystem();
    SND_ClearBusesAndGroups();
    SND_ParseDspBuses("name,voices,policy\nfx,,\n", "buses.csv");
    SND_ParseVolModGroups("default,1\nmusic,1\n", "groups.def");
    SND_InitSlots();
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    R_Cinematic_InitForTest(Q7_MOVIE_DIR);
    SndAlias& click = Alias("ui_click", SND_ALIAS_2D);
    List("ui_click", &click, 1);
    // Looping tracks do not run out by themselves, so a voice that changes or a slot that empties
    // in a test is the doing of a row.
    for (const char* name : {"music_a", "music_b"}) {
      SndAlias& track = Alias(name, SND_ALIAS_2D | SND_ALIAS_LOOPING);
      List(name, &track, 1);
    }
    AddStartFiles();
    Start(true);
  }
  void TearDown() override {
    // The client state is global and the background video test changes it.
    g_clLocal[0].connectionState = CA_DISCONNECTED;
    R_Cinematic_Shutdown();
    Gpu_DestroyDevice();
    sndtest::StopSoundSystem();
    LuiTest::TearDown();
  }
  // The state is checked as well as the id, so a free voice does not match by an id it may still
  // hold. The pointer goes into g_snd.voices, so look the voice up again after a call that can end
  // it.
  static const SndVoice* VoiceOf(int id) {
    for (const SndVoice& v : g_snd.voices) {
      if (v.state != SND_VOICE_FREE && static_cast<int>(v.playId) == id) return &v;
    }
    return nullptr;
  }
  static const SndFade& MusicGroup() { return *SND_GetGroupFade(SND_FindVolModGroup("music")); }
  // Three results have to be told apart: "(none)" when no request waits, an empty string when a
  // stop waits, and otherwise the name of the movie to start. The text is copied while the lock is
  // still held.
  static std::string Requested() {
    CinLock lock(CIN_LOCK_REQUEST);
    return g_cin.request.pending ? g_cin.request.name : "(none)";
  }
  static uint32_t RequestedFlags() {
    CinLock lock(CIN_LOCK_REQUEST);
    return g_cin.request.flags;
  }
  static int RequestedTime() {
    CinLock lock(CIN_LOCK_REQUEST);
    return g_cin.request.startTime;
  }
  // Rows leave a request, and the player takes it here. Until then a new movie is pending but not
  // current, and a stopped one still counts as playing.
  static void Tick() {
    R_Cinematic_UploadFrame(false);
    R_Cinematic_TickForTest();
  }
};

TEST_F(LuiMediaTest, ASoundPlaysFadesAndStopsByItsIdAndAnUnknownAliasGivesMinusOne) {
  const int id = std::stoi(Global("Engine.PlaySound('ui_click')"));
  ASSERT_GT(id, 0);
  const std::string n = std::to_string(id);
  EXPECT_EQ(Global(("Engine.IsSoundPlaying(" + n + ")").c_str()), "true");
  EXPECT_EQ(Global(("Engine.FadeSound(" + n + ", 0.5, 0)").c_str()), "true");
  ASSERT_NE(VoiceOf(id), nullptr);
  // The script's volume is a factor on the voice's own base volume, so the fade aims at half of
  // that base and not at 0.5 itself.
  EXPECT_FLOAT_EQ(VoiceOf(id)->volumeFade.target, 0.5f * VoiceOf(id)->baseVolume);
  EXPECT_EQ(Global(("Engine.StopSound(" + n + ")").c_str()), "true");
  EXPECT_EQ(VoiceOf(id), nullptr);
  // An ended or impossible id gives false and raises no error. PlaySound itself gives -1 for an
  // unknown alias, so a script can pass that result on without checking it.
  for (const char* call : {"Engine.StopSound(%d)", "Engine.FadeSound(%d, 1, 10)", "Engine.IsSoundPlaying(%d)"}) {
    char ended[64];
    snprintf(ended, sizeof(ended), call, id);
    EXPECT_EQ(Global(ended), "false") << ended << ": the sound has ended";
    snprintf(ended, sizeof(ended), call, -1);
    EXPECT_EQ(Global(ended), "false") << ended;
  }
  EXPECT_EQ(Global("Engine.PlaySound('no_such_alias')"), "-1");
}

TEST_F(LuiMediaTest, MusicAlreadyPlayingKeepsItsVoiceAndANewPieceCrossFades) {
  ASSERT_EQ(Run("Engine.PlayMusic('music_a')"), "");
  ASSERT_TRUE(SND_IsMusicPlaying("music_a"));
  // There are two music slots, 0 and 1, so 1 - slot is the other one. An unchanged voice index
  // shows that a piece was left running.
  const int slot = SND_GetCurrentMusicSlot();
  const int voice = g_snd.slotVoices[slot];
  ASSERT_EQ(Run("Engine.PlayMusic('music_a', 0.25, 500)"), "");
  EXPECT_EQ(g_snd.slotVoices[slot], voice) << "no restart";
  EXPECT_FLOAT_EQ(g_snd.voices[voice].volumeFade.target, 1.0f) << "nor a new volume";
  EXPECT_FALSE(SND_IsSlotActive(1 - slot));

  ASSERT_EQ(Run("Engine.PlayMusic('music_b', 1, 200)"), "");
  EXPECT_TRUE(SND_IsAliasInSlot("music_b", 1 - slot));
  EXPECT_EQ(g_snd.voices[voice].volumeFade.target, 0.0f) << "the old piece fades out";
  ASSERT_EQ(Run("Engine.PlayMusic('music_a')"), "");
  EXPECT_EQ(g_snd.slotVoices[slot], voice) << "still in a slot while it fades: kept";
  ASSERT_EQ(Run("Engine.PlayMusic('no_such_music')"), "");
  EXPECT_TRUE(SND_IsAliasInSlot("music_b", 1 - slot));

  // No fade update runs between this call and the checks: a time of 0 empties both slots at once,
  // including the one that was still fading out.
  ASSERT_EQ(Run("Engine.StopMusic(0)"), "");
  EXPECT_FALSE(SND_IsSlotActive(0));
  EXPECT_FALSE(SND_IsSlotActive(1));
}

TEST_F(LuiMediaTest, FadeMusicClampsTheVolumeAndTakesAtLeastOneMillisecond) {
  ASSERT_EQ(Run("Engine.FadeMusic(1.5, 0)"), "");
  EXPECT_EQ(MusicGroup().target, 1.0f);
  // The step is in milliseconds, so one step of 1 is enough to finish a fade that was asked to
  // take 0.
  SND_UpdateFades(1.0f);
  EXPECT_FLOAT_EQ(MusicGroup().current, 1.0f) << "reached after 1 ms";

  ASSERT_EQ(Run("Engine.FadeMusic(-2, 0)"), "");
  EXPECT_EQ(MusicGroup().target, 0.0f);
  SND_UpdateFades(1.0f);
  // The group has to stand at 0 here, or the slow fade to 0.5 that follows could not be told from
  // a finished one.
  ASSERT_EQ(MusicGroup().current, 0.0f);
  ASSERT_EQ(Run("Engine.FadeMusic(0.5, 1000)"), "");
  SND_UpdateFades(1.0f);
  EXPECT_LT(MusicGroup().current, 0.5f) << "a second's fade is not done in 1 ms";
  // A third argument makes the time read as 0, which the group takes as 1 ms.
  ASSERT_EQ(Run("Engine.FadeMusic(0.5, 1000, 'x')"), "");
  SND_UpdateFades(1.0f);
  EXPECT_FLOAT_EQ(MusicGroup().current, 0.5f);
}

TEST_F(LuiMediaTest, AMenuVideoStartsWithItsFlagsAndTimeAndIsPlayingByNameOnceTaken) {
  // Seconds become whole milliseconds by rounding: 0.0004 gives 0 and 0.0005 gives 1. A true third
  // argument takes bit 64 away, a true fourth adds 0x100 and a true fifth adds 32. They are read
  // by Lua truth, so nil keeps bit 64 and the number 1 sets 32.
  const struct {
    const char* args;
    uint32_t flags;
    int ms;
  } cases[] = {
      {"'tracks', 1.5", 64, 1500},
      {"'tracks', 0.0004, true", 0, 0},
      {"'tracks', 0.0005, false, true", 64 | 0x100, 1},
      {"'tracks', 2, true, true, true", 0x100 | 32, 2000},
      {"'tracks', 0, nil, nil, 1", 64 | 32, 0},
  };
  // There is no Tick inside the loop, so each start replaces the request still waiting from the
  // case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(Run(std::string("Engine.PlayMenuVideo(") + c.args + ")"), "");
    EXPECT_EQ(Requested(), "tracks");
    EXPECT_EQ(RequestedFlags(), c.flags);
    EXPECT_EQ(RequestedTime(), c.ms);
  }
  EXPECT_EQ(Global("Engine.IsVideoPlaying()"), "true") << "the start is pending";
  EXPECT_EQ(Global("Engine.IsVideoPlaying('tracks')"), "false") << "not yet the current one";
  Tick();
  EXPECT_EQ(Global("Engine.IsVideoPlaying('tracks')"), "true");
  EXPECT_EQ(Global("Engine.IsVideoPlaying('Tracks')"), "false") << "names match with case";
  EXPECT_EQ(Global("Engine.IsVideoFinished()"), "false");

  ASSERT_EQ(Run("Engine.StopMenuVideo()"), "");
  EXPECT_EQ(Requested(), "");
  Tick();
  EXPECT_EQ(Global("Engine.IsVideoPlaying()"), "false");
}

TEST_F(LuiMediaTest, AVideoThatCannotOpenIsFinishedAndNotPlaying) {
  ASSERT_EQ(Run("Engine.PlayMenuVideo('no_such_movie', 0)"), "");
  Tick();
  EXPECT_EQ(Global("Engine.IsVideoFinished()"), "true");
  EXPECT_EQ(Global("Engine.IsVideoPlaying()"), "false");
  EXPECT_EQ(Global("Engine.IsVideoPlaying('no_such_movie')"), "false");
}

TEST_F(LuiMediaTest, PauseTakesTheLuaTruthOfItsArgument) {
  // In Lua just nil and false are false, so 0 and the empty string both pause. No tick comes
  // between the call and the question: the pause shows at once.
  const struct {
    const char* arg;
    const char* paused;
  } cases[] = {{"0", "true"}, {"true", "true"}, {"''", "true"}, {"nil", "false"}, {"false", "false"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("Engine.PauseMenuVideo(") + c.arg + ")"), "") << c.arg;
    EXPECT_EQ(Global("Engine.IsVideoPaused()"), c.paused) << c.arg;
  }
  // A start that pauses itself is overridden.
  R_Cinematic_Start("tracks", CIN_FLAG_PAUSED_A, 0);
  ASSERT_EQ(Run("Engine.PauseMenuVideo(false)"), "");
  EXPECT_EQ(Global("Engine.IsVideoPaused()"), "false");
}

TEST_F(LuiMediaTest, TheBackgroundVideoNeverRestartsTheCurrentOneAndWaitsForADisconnectedClient) {
  ASSERT_EQ(Run("Engine.SetBackgroundVideo('tracks')"), "");
  EXPECT_EQ(Requested(), "tracks");
  EXPECT_EQ(RequestedFlags(), 3u);
  // Taking the request makes tracks the current movie and leaves none waiting, so a "(none)" after
  // the next call proves that the row posted nothing.
  Tick();
  ASSERT_EQ(Requested(), "(none)");
  ASSERT_EQ(Run("Engine.SetBackgroundVideo('tracks', 0)"), "");
  EXPECT_EQ(Requested(), "(none)") << "already current";
  ASSERT_EQ(Run("Engine.PlayMenuVideo('tracks', 0)"), "");
  EXPECT_EQ(Requested(), "tracks") << "a menu video always starts again";
  // Without this tick the menu video's request would still be waiting and hide whether the
  // connected case posts one.
  Tick();

  g_clLocal[0].connectionState = CA_CONNECTED;
  ASSERT_EQ(Run("Engine.SetBackgroundVideo('other')"), "");
  EXPECT_EQ(Requested(), "(none)") << "connected: nothing starts";
  g_clLocal[0].connectionState = CA_DISCONNECTED;
  // The second argument may be of another type than a number, but a third one is refused, as the
  // list in the last test shows.
  ASSERT_EQ(Run("Engine.SetBackgroundVideo('other', 'not a controller')"), "");
  EXPECT_EQ(Requested(), "other");
  ASSERT_EQ(Run("Engine.SetBackgroundVideo('')"), "");
  EXPECT_EQ(Requested(), "") << "the empty name stops";
}

TEST_F(LuiMediaTest, WrongArgumentsRaiseTheEmptyError) {
  // Each call has a wrong number of arguments or one of a wrong type. PauseMenuVideo() fails
  // although PauseMenuVideo(nil) is accepted, because an argument that is left out is not the same
  // as nil.
  for (const char* call : {
           "Engine.PlaySound()", "Engine.PlaySound('a', 1)", "Engine.PlaySound({})", "Engine.StopSound()",
           "Engine.StopSound('x')", "Engine.FadeSound(1, 1)", "Engine.FadeSound(1, 'x', 1)", "Engine.IsSoundPlaying()",
           "Engine.PlayMusic()", "Engine.PlayMusic('a', 'x')", "Engine.PlayMusic('a', 1, 2, 3)", "Engine.StopMusic(1, 2)",
           "Engine.StopMusic('x')", "Engine.FadeMusic(1)", "Engine.FadeMusic('x', 1)", "Engine.SetBackgroundVideo()",
           "Engine.SetBackgroundVideo('a', 1, 2)", "Engine.PlayMenuVideo('a')",
           "Engine.PlayMenuVideo('a', 1, true, true, true, true)", "Engine.StopMenuVideo(1)", "Engine.PauseMenuVideo()",
           "Engine.IsVideoPaused(1)", "Engine.IsVideoFinished(1)", "Engine.IsVideoPlaying('a', 'b')",
       }) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
}

}  // namespace
