#include "online/community/playercard.h"

// Not built yet: no player card holds media.
void PlayerCard_TouchMedia(int) {}
