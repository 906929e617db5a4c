/*
 * Empty bodies: calling either function changes nothing and loads nothing.
 */
#include "playerdata/live_storage_init.h"

void LiveStorage_Init() {}
void Customization_Init() {}
