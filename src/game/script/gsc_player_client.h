#pragma once
// The player methods that send their effect to the player's own client as server commands.

#include <cstdint>

struct GameEntity;

constexpr int GSC_PLAYER_COMMAND_SIZE = 1024;
constexpr const char* GSC_SPLASH_TABLE = "mp/splashTable.csv";

// Copies at most size - 1 characters of src, apostrophes normalised and '"' made '\'', so that
// the text stays one quoted token of a command.
void GScr_QuoteSafeCopy(const char* src, char* out, int size);
// A dvar value from argument index, at most GSC_DVAR_VALUE_SIZE - 1 characters, quote-safe: a
// localized string composes the message from there to last (the label names the builtin).
constexpr int GSC_DVAR_VALUE_SIZE = 1024;
void GScr_DvarValueArg(uint32_t index, uint32_t last, const char* label, char* out);
// The level notifies the player's entity, without arguments, while the script system runs.
void G_NotifyPlayerIfScriptsActive(GameEntity* ent, uint32_t notifyString);

void GScr_SetClientDvar(uint32_t entref, uint32_t);
void GScr_SetClientDvars(uint32_t entref, uint32_t);
void GScr_NotifyOnPlayerCommand(uint32_t entref, uint32_t);
void GScr_NotifyOnPlayerCommandRemove(uint32_t entref, uint32_t);
void GScr_OpenMenu(uint32_t entref, uint32_t);
void GScr_OpenMenuFlagged(uint32_t entref, uint32_t);
void GScr_CloseMenu(uint32_t entref, uint32_t);
void GScr_SendMenuCommandT(uint32_t entref, uint32_t);
void GScr_CloseAllMenus(uint32_t entref, uint32_t);
void GScr_PlayLocalSound(uint32_t entref, uint32_t);
void GScr_PlaySoundCommandL(uint32_t entref, uint32_t);
void GScr_PlaySoundCommandA(uint32_t entref, uint32_t);
void GScr_SetVisionChannelJ(uint32_t entref, uint32_t);
void GScr_SetVisionChannelK(uint32_t entref, uint32_t);
void GScr_SetVisionChannelL(uint32_t entref, uint32_t);
void GScr_SetVisionChannelM(uint32_t entref, uint32_t);
void GScr_SetVisionChannelN(uint32_t entref, uint32_t);
void GScr_SetVisionChannelX(uint32_t entref, uint32_t);
void GScr_CopyVisionChannelsTo(uint32_t entref, uint32_t);
void GScr_ShowSplash(uint32_t entref, uint32_t);
void GScr_PrintLineToPlayer(uint32_t entref, uint32_t);
void GScr_PrintBoldLineToPlayer(uint32_t entref, uint32_t);
void GScr_ClearWeaponStateReset(uint32_t entref, uint32_t);
void GScr_SendClientCommandR(uint32_t entref, uint32_t);
void GScr_SendClientCommandS(uint32_t entref, uint32_t);
void GScr_SendClientCommandB(uint32_t entref, uint32_t);
void GScr_SetClientSoundEnvironment(uint32_t entref, uint32_t);
void GScr_SendClientCommandM(uint32_t entref, uint32_t);
void GScr_ClearClientCommandM(uint32_t entref, uint32_t);
void GScr_SendClientOnlineText(uint32_t entref, uint32_t);
void GScr_SendClientTimedValue(uint32_t entref, uint32_t);
void GScr_SendClientCommandXA(uint32_t entref, uint32_t);
void GScr_SendClientCommandXB(uint32_t entref, uint32_t);
void GScr_SendClientCommandXC(uint32_t entref, uint32_t);
void GScr_SetVisionSetLayerA(uint32_t entref, uint32_t);
void GScr_SetVisionSetLayerB(uint32_t entref, uint32_t);
void GScr_ClearVisionSetLayers(uint32_t entref, uint32_t);
void GScr_SendClientToggleZ(uint32_t entref, uint32_t);
void GScr_SendClientCommandF(uint32_t entref, uint32_t);
void GScr_SendClientVectorQ(uint32_t entref, uint32_t);
void GScr_SendClientEntityH(uint32_t entref, uint32_t);
void GScr_SetClientOmnvar(uint32_t entref, uint32_t);
void GScr_GetClientOmnvar(uint32_t entref, uint32_t);
void GScr_SetBlur(uint32_t entref, uint32_t);
void GScr_SetVolModForPlayer(uint32_t entref, uint32_t);
void GScr_PlayFxForPlayer(uint32_t entref, uint32_t);
void GScr_SetVisionSetFog(uint32_t entref, uint32_t);
void GScr_ResetWeaponStates(uint32_t entref, uint32_t);
void GScr_RequestClientY(uint32_t entref, uint32_t);
void GScr_SendClientValueY2(uint32_t entref, uint32_t);
// The loot service's reliable command to the client of the session member with that id.
void GScr_SendLootCommand(uint64_t userId, const char* text);
