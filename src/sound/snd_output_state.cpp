/*
 * Gathers the output's volumes, speaker count and overrides into one snapshot by value. Reading
 * the snapshot only peeks at the device-changed flag, so repeated reads do not use it up;
 * SND_TakeDefaultDeviceChanged is the call that takes it.
 */
#include "sound/snd_output_state.h"

#include "core/config/dvar.h"
#include "platform/audio_device.h"
#include "sound/snd_voice.h"
#include "sound/snd_init.h"
#include "sound/snd_mix_master.h"

namespace {
constexpr uint32_t SND_DVAR_MOVIE_VOLUME = 0x3D41228Eu;
constexpr int SND_NO_DEVICE_SPEAKERS = 2;
}  // namespace

SndOutputState SND_GetOutputState() {
  SndOutputState s{};
  s.masterVolume = g_snd.driver.master * Dvar_GetFloatByHash(SND_DVAR_VOLUME);
  const int channels = SND_GetDeviceChannels();
  s.speakerCount = channels > 0 ? channels : SND_NO_DEVICE_SPEAKERS;
  s.deviceChanged = SND_PeekDefaultDeviceChanged() ? 1 : 0;
  s.speakerOverride[0] = Dvar_GetIntByHash(SND_HASH_SPEAKER_MODE);
  s.speakerOverride[1] = Dvar_GetIntByHash(SND_HASH_CHANNEL_CLASS);
  s.cinematicVolume = Dvar_GetFloatByHash(SND_DVAR_MOVIE_VOLUME);
  return s;
}

bool SND_TakeDefaultDeviceChanged() { return SND_TakeDeviceChanged(); }
