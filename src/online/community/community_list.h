#pragma once
// The scroll rule shared by the friends module's lists (friends, recent players, clan members,
// party management): a cursor and a top row kept inside a window of visible rows, following
// the list's stored entry.

// The cursor and top row for a list of `count` entries whose stored entry stands at display
// position `storedPos` (-1 when it is not in the list). Returns the position that becomes the
// selected one, and stored as well when `storedPos` was -1; -1 when nothing changes (a negative
// cursor or top, which come back unchanged, or an empty list, which gives 0 and 0).
int CommunityList_Scroll(int count, int storedPos, int visibleRows, int* cursor, int* top);

// When a list's cards are prefetched again: the list is another size than at the last
// prefetch, or the selection is 6 or more positions (circular distance) from its centre. The
// record remembers the centre and size of the prefetch it allows.
struct CommunityPrefetch {
  int centre = -1, size = -1;
};
bool CommunityList_ShouldPrefetch(CommunityPrefetch* last, int selectedPos, int count);
