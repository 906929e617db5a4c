// The Engine library's sound, music and menu-video rows: interface sounds by alias for the UI's
// local client, the two music slots and the music volume group, and the one full-screen video
// of the cinematic player.

#include <cmath>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_chat.h"
#include "core/config/loc_message.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_request.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice_control.h"
#include "ui/lui/lui_engine_media.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_services.h"

namespace {

// The menu video's three options: loop-to-key unless the first, the player's own pacing with the
// second, and a flag the cinematic player gives its meaning with the third.
constexpr int LUI_VIDEO_FLAG_THIRD_OPTION = 0x20;
// Used by SetBackgroundVideo alone. PlayMenuVideo builds its own flags from its arguments, so a
// change here leaves that row as it is.
constexpr int LUI_BACKGROUND_VIDEO_FLAGS = CIN_FLAG_WAIT_FOR_START | CIN_FLAG_LOOP;

// The kind check comes before the conversion, so a wrong argument raises its error before any
// sound call is made. StopSound, FadeSound and IsSoundPlaying read their id through here.
int32_t SoundIdArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToIntArg(L, index);
}

int PlaySound(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  const int32_t id = UI_PlaySound(LUI_CurrentLocalClient(), LUI_ToStringArg(L, 1));
  // The id is signed in the engine but goes to the script as unsigned: an id of -1 would be cast
  // to 4294967295, so a script can't test for a negative result.
  LUI_PushUnsigned(L, static_cast<uint32_t>(id));
  return 1;
}

int StopSound(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const int32_t id = SoundIdArg(L, 1);
  LUI_PushBool(L, UI_StopSound(LUI_CurrentLocalClient(), id));
  return 1;
}

// Takes the id, a fractional value and a whole number, in that order. Unlike StopSound and
// IsSoundPlaying, it passes no local client, so the id alone picks the sound.
int FadeSound(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  const int32_t id = SoundIdArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckNumberArg(L, 3);
  LUI_PushBool(L, UI_FadeSound(id, LUI_ToFloatArg(L, 2), LUI_ToIntArg(L, 3)));
  return 1;
}

int IsSoundPlaying(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_PushBool(L, UI_IsSoundPlaying(LUI_CurrentLocalClient(), SoundIdArg(L, 1)));
  return 1;
}

// Takes a name, then optionally a volume (1.0 when left out) and a fade time (0 when left out). It
// returns nothing to the script, so an unknown name and a started piece look the same there.
int PlayMusic(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 3) LUI_RaiseEmptyError(L);
  LUI_CheckStringArg(L, 1);
  for (int i = 2; i <= count; i++) LUI_CheckNumberArg(L, i);
  const char* name = LUI_ToStringArg(L, 1);
  const float volume = count >= 2 ? LUI_ToFloatArg(L, 2) : 1.0f;
  const int fadeMs = count >= 3 ? LUI_ToIntArg(L, 3) : 0;
  const int localClient = LUI_CurrentLocalClient();
  const SndAlias* alias = SND_PickSoundAliasByName(name, static_cast<uint32_t>(localClient));
  // The piece already playing in either slot keeps playing from where it is.
  if (!alias || SND_IsMusicPlaying(name)) return 0;
  SND_PlayMusic(localClient, alias, volume, fadeMs, true, 0);
  return 0;
}

int StopMusic(lua_State* L) {
  const int count = lua_gettop(L);
  if (count > 1) LUI_RaiseEmptyError(L);
  if (count == 1) LUI_CheckNumberArg(L, 1);
  SND_StopMusic(count == 1 ? LUI_ToIntArg(L, 1) : 0);
  return 0;
}

int FadeMusic(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  const float volume = LUI_ToFloatArg(L, 1);
  const int ms = lua_gettop(L) == 2 ? LUI_ToIntArg(L, 2) : 0;
  const int group = SND_FindVolModGroup("music");
  // The group clamps the volume and takes at least 1 ms; content without one fades nothing.
  if (group >= 0) SND_FadeVolModGroup(group, volume, ms);
  return 0;
}

// The name of the cinematic the player has taken and not finished; false when none.
bool CurrentVideoName(char* name, size_t size) { return R_Cinematic_GetPlaying(name, size, nullptr); }

// An empty name stops the player. A name that is already current returns early, so repeated calls
// with it don't restart the video.
int SetBackgroundVideo(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 2) LUI_RaiseEmptyError(L);
  LUI_CheckStringArg(L, 1);
  const char* name = LUI_ToStringArg(L, 1);
  if (!name[0]) {
    R_Cinematic_Stop();
    return 0;
  }
  char current[CIN_NAME_SIZE];
  // The buffer is filled only when CurrentVideoName succeeds, so that test must stay first. The
  // comparison is case-sensitive: "Intro" over a running "intro" counts as another video.
  if (CurrentVideoName(current, sizeof(current)) && strcmp(current, name) == 0) return 0;
  CL_PlayMenuCinematic(name, 0, LUI_BACKGROUND_VIDEO_FLAGS);
  return 0;
}

int PlayMenuVideo(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 2 || count > 5) LUI_RaiseEmptyError(L);
  LUI_CheckStringArg(L, 1);
  const char* name = LUI_ToStringArg(L, 1);
  // Seconds become milliseconds, rounded half up: 0.0625 gives 62.5, plus 0.5 is 63, and the floor
  // keeps 63.
  const double ms = std::floor(static_cast<double>(LUI_ToFloatArg(L, 2)) * 1000.0 + 0.5);
  int flags = 0;
  // A missing option counts as false, and the count is tested before the argument is read. With
  // two arguments the flags are therefore CIN_FLAG_LOOP_TO_KEY alone.
  if (!(count >= 3 && LUI_ToBoolArg(L, 3))) flags |= CIN_FLAG_LOOP_TO_KEY;
  if (count >= 4 && LUI_ToBoolArg(L, 4)) flags |= CIN_FLAG_LIBRARY_PACED;
  if (count >= 5 && LUI_ToBoolArg(L, 5)) flags |= LUI_VIDEO_FLAG_THIRD_OPTION;
  // No name is compared here, unlike in SetBackgroundVideo: asking for the running video stops it
  // and starts it over.
  R_Cinematic_Stop();
  R_Cinematic_Start(name, flags, LUI_TruncToInt(static_cast<float>(ms)));
  return 0;
}

int StopMenuVideo(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  R_Cinematic_Stop();
  return 0;
}

int PauseMenuVideo(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  R_Cinematic_SetPause(LUI_ToBoolArg(L, 1) ? CIN_PAUSE_PAUSED : CIN_PAUSE_PLAYING, true);
  return 0;
}

int IsVideoPaused(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  LUI_PushBool(L, R_Cinematic_IsPaused());
  return 1;
}

int IsVideoFinished(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  LUI_PushBool(L, R_Cinematic_IsFinished());
  return 1;
}

// Without a name, a start still pending counts as playing. With a name, the player must already
// report that cinematic: while a start is only pending, the plain question gives true and the one
// for "intro" gives false.
int IsVideoPlaying(lua_State* L) {
  const int count = lua_gettop(L);
  if (count > 1) LUI_RaiseEmptyError(L);
  if (count == 1) LUI_CheckStringArg(L, 1);
  char current[CIN_NAME_SIZE];
  const bool hasCurrent = !R_Cinematic_IsFinished() && CurrentVideoName(current, sizeof(current));
  const bool pending = !R_Cinematic_IsFinished() && R_Cinematic_IsStartPending();
  if (!hasCurrent && !pending) {
    LUI_PushBool(L, false);
  } else if (count == 0) {
    LUI_PushBool(L, true);
  } else {
    // hasCurrent guards the buffer, which is unset when only a start is pending.
    LUI_PushBool(L, hasCurrent && strcmp(current, LUI_ToStringArg(L, 1)) == 0);
  }
  return 1;
}

// The null pair must stay last: the getter returns a bare pointer without a count, so it marks the
// end.
const LUILibraryRow kMediaRows[] = {
    {"PlaySound", PlaySound},
    {"StopSound", StopSound},
    {"FadeSound", FadeSound},
    {"IsSoundPlaying", IsSoundPlaying},
    {"PlayMusic", PlayMusic},
    {"StopMusic", StopMusic},
    {"FadeMusic", FadeMusic},
    {"SetBackgroundVideo", SetBackgroundVideo},
    {"PlayMenuVideo", PlayMenuVideo},
    {"StopMenuVideo", StopMenuVideo},
    {"PauseMenuVideo", PauseMenuVideo},
    {"IsVideoPaused", IsVideoPaused},
    {"IsVideoFinished", IsVideoFinished},
    {"IsVideoPlaying", IsVideoPlaying},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineMediaRows() { return kMediaRows; }

// Parameters past LOC_MAX_PARAMS are dropped. The texts are held by pointer, so they must stay
// valid until the call returns. A missing translation gives an empty text, not the key as in
// Localize.
void LUI_TranslateWithParams(const char* key, const char* const* params, int count, char* out, int size) {
  const char* translation = Loc_LocalizeTextMessage(key, "ui string", 1);
  LocParams substitutes = {};
  for (int i = 0; i < count && i < LOC_MAX_PARAMS; i++) substitutes.texts[substitutes.count++] = params[i];
  Loc_SubstituteParams(translation ? translation : "", &substitutes, out, size);
}
