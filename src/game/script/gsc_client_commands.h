#pragma once
// The client command builtins: the sound, submix, audio-zone, map-object, LUI and music
// commands that scripts send to one client or to all (client number 255), and their workers.

#include <cstdint>

constexpr int GSC_ALL_CLIENTS = 255;
constexpr int GSC_CLIENT_COMMAND_SIZE = 1024;
constexpr uint32_t GSC_NCS_CATEGORY_SUBMIX = 7;
constexpr int32_t GSC_SESSION_SPECTATOR = 2;

// Workers: build and send their command to the client number (255 every client).
void GScr_SubmixPlay(int clientNum);
void GScr_SubmixStop(int clientNum);
void GScr_SubmixSetVolume(int clientNum);
void GScr_SubmixSetPersistent(int clientNum);
void GScr_SubmixClearPersistent(int clientNum);
// Appends the volume-mod pairs of argument 3 to the text at *length (size bytes in all);
// false after the script error.
bool GScr_AppendVolModPairs(char* text, int size, int* length);
// A LUI notify from the arguments (event, [count, values...]): to the client number, or, with
// toSpectators, to the clients spectating it (skipKillcam leaves out those in a killcam).
void GScr_SendLuiNotify(int clientNum, bool toSpectators, bool skipKillcam);

// The builtins: functions go to every client, methods to the self player's client.
void GScr_AddEntitySoundArea(uint32_t entref, uint32_t);
void GScr_RemoveEntitySoundArea(uint32_t entref, uint32_t);
void GScr_SubmixPlayFunction();
void GScr_SubmixStopFunction();
void GScr_SubmixStopAllFunction();
void GScr_SubmixSetVolumeFunction();
void GScr_SubmixSetPersistentFunction();
void GScr_SubmixClearPersistentFunction();
void GScr_SubmixPlayMethod(uint32_t entref, uint32_t);
void GScr_SubmixStopMethod(uint32_t entref, uint32_t);
void GScr_SubmixStopAllMethod(uint32_t entref, uint32_t);
void GScr_SubmixSetVolumeMethod(uint32_t entref, uint32_t);
void GScr_SubmixSetPersistentMethod(uint32_t entref, uint32_t);
void GScr_SubmixClearPersistentMethod(uint32_t entref, uint32_t);
void GScr_SetSoundContext();
void GScr_ClearSoundContext();
void GScr_SetSoundContextMethod(uint32_t entref, uint32_t);
void GScr_ClearSoundContextMethod(uint32_t entref, uint32_t);
void GScr_SetAudioZone(uint32_t entref, uint32_t);
void GScr_BlendAudioZones(uint32_t entref, uint32_t);
void GScr_SetAudioZonePartial(uint32_t entref, uint32_t);
void GScr_ClearAudioZone(uint32_t entref, uint32_t);
void GScr_SetClientSoundFlag(uint32_t entref, uint32_t);
void GScr_ClearClientSoundFlag(uint32_t entref, uint32_t);
void GScr_LinkClientMapObject(uint32_t entref, uint32_t);
void GScr_GetLuiEventIndex();
void GScr_LoadLuiFile();
void GScr_LuiNotifyAll();
void GScr_LuiNotify(uint32_t entref, uint32_t);
void GScr_LuiNotifySpectators(uint32_t entref, uint32_t);
void GScr_LuiNotifySpectatorsNotInKillcam(uint32_t entref, uint32_t);
void GScr_MusicPlay();
void GScr_MusicStop();
