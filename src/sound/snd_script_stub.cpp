#include "sound/snd_script.h"

#include <cstring>

#include "core/text/q_string.h"

namespace {

constexpr int SND_STUB_VOLMOD_GROUPS = 32;
constexpr int SND_STUB_VOLMOD_NAME_SIZE = 65;

struct SndScriptStubGlobals {
  char groups[SND_STUB_VOLMOD_GROUPS][SND_STUB_VOLMOD_NAME_SIZE];
  int groupCount;
  char buses[SND_STUB_VOLMOD_GROUPS][SND_STUB_VOLMOD_NAME_SIZE];
  int busCount;
  int lookups;
  char music[SND_MUSIC_CHANNEL_COUNT][SND_MUSIC_INFO_SIZE];
  uint32_t musicStamp[SND_MUSIC_CHANNEL_COUNT];
  uint32_t musicCounter;
};
SndScriptStubGlobals s_sndScript;

}  // namespace

// Not built yet: no volume-mod group file is read; the groups are those a test gave.
int SND_FindVolModGroup(const char* name) {
  s_sndScript.lookups++;
  if (!name) return -1;
  for (int i = 0; i < s_sndScript.groupCount; i++) {
    if (!I_stricmp(s_sndScript.groups[i], name)) return i;
  }
  return -1;
}

const char* SND_GetVolModGroupName(int index) {
  return index >= 0 && index < s_sndScript.groupCount ? s_sndScript.groups[index] : nullptr;
}

// Not built yet: no bus file is read; the buses are those a test gave.
int SND_GetDspBusCount() { return s_sndScript.busCount; }

const char* SND_GetDspBusName(int index) {
  return index >= 0 && index < s_sndScript.busCount ? s_sndScript.buses[index] : nullptr;
}

int SND_FindDspBus(const char* name) {
  for (int i = 0; name && i < s_sndScript.busCount; i++) {
    if (!I_stricmp(s_sndScript.buses[i], name)) return i;
  }
  return -1;
}

// Not built yet: the copies are kept here, with no sound system to hand them to.
const char* SND_GetMusicChannelInfo(int channel) {
  return channel >= 0 && channel < SND_MUSIC_CHANNEL_COUNT ? s_sndScript.music[channel] : "";
}

void SND_SetMusicChannelInfo(int channel, const char* text) {
  if (channel < 0 || channel >= SND_MUSIC_CHANNEL_COUNT) return;
  I_strncpy(s_sndScript.music[channel], text ? text : "", SND_MUSIC_INFO_SIZE);
  s_sndScript.musicStamp[channel] = ++s_sndScript.musicCounter;
}

uint32_t SND_GetMusicChannelStamp(int channel) {
  return channel >= 0 && channel < SND_MUSIC_CHANNEL_COUNT ? s_sndScript.musicStamp[channel] : 0;
}

int SND_PickMusicChannel() { return 1; }

void SND_SetVolModGroupsForTest(const char* const* names, int count) {
  s_sndScript.groupCount = 0;
  s_sndScript.lookups = 0;
  for (int i = 0; names && i < count && i < SND_STUB_VOLMOD_GROUPS; i++) {
    I_strncpy(s_sndScript.groups[s_sndScript.groupCount++], names[i], SND_STUB_VOLMOD_NAME_SIZE);
  }
}

int SND_GetVolModLookupCountForTest() { return s_sndScript.lookups; }

void SND_SetDspBusesForTest(const char* const* names, int count) {
  s_sndScript.busCount = 0;
  for (int i = 0; names && i < count && i < SND_STUB_VOLMOD_GROUPS; i++) {
    I_strncpy(s_sndScript.buses[s_sndScript.busCount++], names[i], SND_STUB_VOLMOD_NAME_SIZE);
  }
}
