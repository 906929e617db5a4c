#include "online/community/analytics.h"

void ComScore_Init() {}
void Marketing_Init() {}
