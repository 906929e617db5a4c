#pragma once
// The Clan library: the player's own clan, its proposals and management (one row set), and the
// clan wars, bonuses, highlighted members and the viewed clan (the other). Each row set ends
// with a row of nulls.

extern "C" {
#include <lua.h>
}

struct ClanRecord;
struct LUILibraryRow;

const LUILibraryRow* LUI_GetClanRows();
const LUILibraryRow* LUI_GetClanWarRows();

// The clan info table of a record, on the top of the stack.
void ClanInfo_PushTable(lua_State* L, const ClanRecord* record);
// The tag as the info table shows it: framed by the record's style, at most 15 characters;
// "" for an empty tag. out holds 16 bytes.
constexpr int CLAN_STYLED_TAG_SIZE = 16;
void ClanInfo_FormatTag(const ClanRecord* record, char* out);

// A row's arguments: exactly count numbers (the empty error otherwise); the first, the
// controller, is returned.
int LUI_ClanNumberArgs(lua_State* L, int count);

// The publisher switches the rows read.
void LUI_RegisterClanDvars();
