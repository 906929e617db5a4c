#pragma once
// What the game's script builtins ask of the sound system: volume-mod groups by name and the
// server's local copy of the two music channels.

#include <cstdint>

constexpr int SND_MUSIC_CHANNEL_COUNT = 2;
constexpr int SND_MUSIC_INFO_SIZE = 256;

// Not built yet: the index of the volume-mod group of that name (case ignored), -1 when none.
int SND_FindVolModGroup(const char* name);
// Not built yet: the group's name, null for an index outside the groups.
const char* SND_GetVolModGroupName(int index);
// Not built yet: the DSP buses: their count, the name of one (null outside 0..count-1) and the
// index of a name (case ignored), -1 when none.
int SND_GetDspBusCount();
const char* SND_GetDspBusName(int index);
int SND_FindDspBus(const char* name);
// Not built yet: the server's local copy of a music channel's info text ("" when unset or for a
// channel outside 0..1).
const char* SND_GetMusicChannelInfo(int channel);
// Not built yet: copies the text (cut to SND_MUSIC_INFO_SIZE - 1) and stamps it with the next
// value of the change counter.
void SND_SetMusicChannelInfo(int channel, const char* text);
// Not built yet: the stamp of a channel's last change, 0 before any.
uint32_t SND_GetMusicChannelStamp(int channel);
// Not built yet: the channel used when neither is free nor plays the alias: 1.
int SND_PickMusicChannel();

// Stand-in only: the volume-mod group names it knows (copied; null clears them), and the
// number of group look-ups since.
void SND_SetVolModGroupsForTest(const char* const* names, int count);
int SND_GetVolModLookupCountForTest();
// Stand-in only: the DSP bus names it knows (copied; null clears them).
void SND_SetDspBusesForTest(const char* const* names, int count);
