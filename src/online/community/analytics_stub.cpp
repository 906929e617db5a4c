#include "online/community/analytics.h"

void ComScore_Init() {}

// Not built yet: analytics are off, so no event is built or sent.
bool Analytics_IsEnabled() { return false; }
void Analytics_BeginEvent(const char*) {}
void Analytics_AddField(const char*, const char*) {}
void Analytics_SendEvent() {}
