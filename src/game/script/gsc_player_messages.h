#pragma once
// Texts for the players (announcements, game messages, prints, notice slots, cinematics), the
// hint strings of use triggers, and the kick.

#include <cstdint>

void GScr_Announcement();
void GScr_AnnouncementToPlayer();
void GScr_GameMessage();
void GScr_BoldGameMessage();
void GScr_PrintMessageToAll();
void GScr_PrintMessageToPlayer();
void GScr_PlayCinematic();
void GScr_PlayLoopingCinematic();
void GScr_StopCinematic();
void GScr_WriteLeaderboards(uint32_t entref, uint32_t methodIndex);
// Slots 0 to 5: configstrings 1231 to 1236.
void GScr_SetNoticeSlot0();
void GScr_SetNoticeSlot1();
void GScr_SetNoticeSlot2();
void GScr_SetNoticeSlot3();
void GScr_SetNoticeSlot4();
void GScr_SetNoticeSlot5();
void GScr_SetTimedSoundAlias();
void GScr_SetVectorConfigstring();
void GScr_ClearVectorConfigstring();
void GScr_SetComposedHintString(uint32_t entref, uint32_t methodIndex);
void GScr_SetSecondaryHintString(uint32_t entref, uint32_t methodIndex);
void GScr_SetHintFlag(uint32_t entref, uint32_t methodIndex);
// The team that may use a trigger: 0 any, 1 axis, 2 allies (the use search reads it).
void GScr_SetUseTeam(uint32_t entref, uint32_t methodIndex);
void GScr_Kick();
