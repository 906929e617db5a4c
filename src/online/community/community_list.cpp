#include "online/community/community_list.h"

int CommunityList_Scroll(int count, int storedPos, int visibleRows, int* cursor, int* top) {
  if (*cursor < 0 || *top < 0) return -1;
  if (count <= 0) {
    *cursor = 0;
    *top = 0;
    return -1;
  }
  if (storedPos >= 0 && storedPos < count) {
    *cursor = storedPos;
  } else if (*cursor >= count) {
    *cursor = count - 1;
  }
  // The window: a top above the cursor by a full page moves down just enough, a top below the
  // cursor moves up to it.
  if (visibleRows < 1) visibleRows = 1;  // an empty window would put the top below the cursor
  if (*top <= *cursor - visibleRows) {
    *top = *cursor - visibleRows + 1;
  } else if (*top > *cursor) {
    *top = *cursor;
  }
  return *cursor;
}

bool CommunityList_ShouldPrefetch(CommunityPrefetch* last, int selectedPos, int count) {
  constexpr int kDistance = 6;
  if (count <= 0 || selectedPos < 0 || selectedPos >= count) return false;
  int d = selectedPos > last->centre ? selectedPos - last->centre : last->centre - selectedPos;
  if (count - d < d) d = count - d;
  if (last->centre >= 0 && last->size == count && d < kDistance) return false;
  *last = {selectedPos, count};
  return true;
}
