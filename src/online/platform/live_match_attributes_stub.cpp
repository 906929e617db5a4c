#include "online/platform/live_match_attributes.h"

// Not built yet: nothing is published.
void MatchAttributes_Publish() {}
