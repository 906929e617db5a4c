#pragma once
// Lends the party host the active match rules and their change records.
void MatchRules_SetPartyHooks();
