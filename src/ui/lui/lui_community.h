#pragma once
// The community libraries' rows: SocialGroups, Leaderboards, DCache and Patch. Each getter's
// rows end with a row of nulls.

#include <cstdint>

struct LUILibraryRow;

const LUILibraryRow* LUI_GetSocialGroupsRows();
const LUILibraryRow* LUI_GetLeaderboardsRows();
const LUILibraryRow* LUI_GetDCacheRows();
const LUILibraryRow* LUI_GetPatchRows();

// A group id text as the rows read it: signed decimal after optional blanks and sign, stopping
// at the first non-digit (0 when there is none), saturated at the 64-bit range.
int64_t LUI_ParseGroupId(const char* text);
