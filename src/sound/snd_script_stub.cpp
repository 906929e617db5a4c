/*
 * Keeps one text for each music channel, with a stamp that changes whenever the text is set, so a
 * reader can notice an update without comparing strings.
 */
#include "sound/snd_script.h"

#include "core/text/q_string.h"

namespace {

struct SndScriptStubGlobals {
  char music[SND_MUSIC_CHANNEL_COUNT][SND_MUSIC_INFO_SIZE];
  uint32_t musicStamp[SND_MUSIC_CHANNEL_COUNT];
  uint32_t musicCounter;
};
SndScriptStubGlobals s_sndScript;

}  // namespace

// Not built yet: the copies are kept here, with no sound system to hand them to.
const char* SND_GetMusicChannelInfo(int channel) {
  return channel >= 0 && channel < SND_MUSIC_CHANNEL_COUNT ? s_sndScript.music[channel] : "";
}

void SND_SetMusicChannelInfo(int channel, const char* text) {
  if (channel < 0 || channel >= SND_MUSIC_CHANNEL_COUNT) return;
  I_strncpy(s_sndScript.music[channel], text ? text : "", SND_MUSIC_INFO_SIZE);
  // One counter serves all channels, so a larger stamp means a later set. Counting starts at 1,
  // which leaves 0 for a channel not yet set.
  s_sndScript.musicStamp[channel] = ++s_sndScript.musicCounter;
}

uint32_t SND_GetMusicChannelStamp(int channel) {
  return channel >= 0 && channel < SND_MUSIC_CHANNEL_COUNT ? s_sndScript.musicStamp[channel] : 0;
}

int SND_PickMusicChannel() { return 1; }
