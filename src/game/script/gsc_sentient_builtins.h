/*
 * Declares script entry points in two shapes. Functions take no parameters and read their
 * arguments from the script VM; methods also receive entref, which the implementation resolves to
 * the self entity. Results are pushed to the VM, so the signatures return void and a missing
 * result does not show in them.
 */
#pragma once
// Threat-bias group functions and sentient methods.

#include <cstdint>

void GScr_CreateThreatBiasGroup();
void GScr_ThreatBiasGroupExists();
void GScr_GetThreatBias();
void GScr_SetThreatBias();
void GScr_SetThreatBiasAgainstAll();
void GScr_SetIgnoreMeGroup();
void GScr_IsSentientAlliedTo();
void GScr_IsEnemyTeam();

void GScr_RefusedSentientMethod(uint32_t entref, uint32_t methodIndex);
void GScr_GetClosestEnemyDistSq(uint32_t entref, uint32_t methodIndex);
void GScr_SetThreatBiasGroup(uint32_t entref, uint32_t methodIndex);
void GScr_GetThreatBiasGroup(uint32_t entref, uint32_t methodIndex);
void GScr_SetOrcaAvoidance(uint32_t entref, uint32_t methodIndex);
void GScr_MakeSentient(uint32_t entref, uint32_t methodIndex);
void GScr_FreeSentient(uint32_t entref, uint32_t methodIndex);
void GScr_GetSentientAwareness(uint32_t entref, uint32_t methodIndex);
void GScr_GetSentientKnownPosition(uint32_t entref, uint32_t methodIndex);
// (entity): self's AI memory records the entity's sentient where it stands now.
void GScr_NoteSentientPosition(uint32_t entref, uint32_t methodIndex);
