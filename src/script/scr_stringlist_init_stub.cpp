/*
 * Supplies an empty SL_Init, so calling it changes no state.
 */
#include "script/scr_stringlist_init.h"

void SL_Init() {}
