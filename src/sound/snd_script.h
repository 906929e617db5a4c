#pragma once
// What the game's script builtins ask of the sound system: volume-mod groups by name and the
// server's local copy of the two music channels.

#include <cstdint>

#include "sound/snd_buses.h"

constexpr int SND_MUSIC_CHANNEL_COUNT = 2;
constexpr int SND_MUSIC_INFO_SIZE = 256;

// The volume-mod groups' and DSP buses' names by index (null outside the loaded ones); the
// look-ups by name are the routing's (snd_buses.h).
const char* SND_GetVolModGroupName(int index);
const char* SND_GetDspBusName(int index);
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
