#pragma once
// What the Friends rows' files share: their argument reader, the cursor row and the player-card
// rows of every list.

#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "online/community/playercard.h"
#include "ui/lui/lui_library.h"

struct FriendsArgs {
  int controller;
  int index;  // the second argument (0 when the row takes one)
};
// Exactly `count` number arguments (the empty error otherwise).
FriendsArgs Friends_ReadArgs(lua_State* L, int count);
// (c, visible rows, cursor, top) through a list's scroll; pushes top, then cursor.
int Friends_CursorRow(lua_State* L, void (*update)(int controller, int visibleRows, int* cursor, int* top));
// The clan tag a card shows: the membership-clan tag when its tag type is not 0.
void Friends_PushCardClanTag(lua_State* L, const PlayerCard& card);

inline uint32_t Friends_CardPatch(const PlayerCard& c) { return c.emblemPatch[PlayerCard_GetTitleSlot()]; }
inline uint32_t Friends_CardBackground(const PlayerCard& c) { return c.emblemBackground[PlayerCard_GetTitleSlot()]; }
inline uint32_t Friends_CardRank(const PlayerCard& c) { return c.rank; }
inline uint32_t Friends_CardCustomRankIcons(const PlayerCard& c) { return c.customRankIcon; }
inline uint32_t Friends_CardPrestige(const PlayerCard& c) { return c.prestige; }

// A card row: `fetch` checks (c, index), selects the entry and fetches its card.
template <void (*fetch)(lua_State*, PlayerCard*), uint32_t (*field)(const PlayerCard&)>
int Friends_CardNumberRow(lua_State* L) {
  PlayerCard card;
  fetch(L, &card);
  LUI_PushUnsigned(L, field(card));
  return 1;
}
template <void (*fetch)(lua_State*, PlayerCard*)>
int Friends_CardClanTagRow(lua_State* L) {
  PlayerCard card;
  fetch(L, &card);
  Friends_PushCardClanTag(L, card);
  return 1;
}

// An action on a list's stored entry: (c).
template <void (*action)(int controller)>
int Friends_StoredActionRow(lua_State* L) {
  action(Friends_ReadArgs(L, 1).controller);
  return 0;
}
// A report of the stored entry: (c, reason).
template <void (*report)(int controller, int reason)>
int Friends_ReportRow(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  report(a.controller, a.index);
  return 0;
}
