#include "playerdata/live_storage_init.h"

void LiveStorage_Init() {}
void LiveStorage_InitSections() {}
void Customization_Init() {}
