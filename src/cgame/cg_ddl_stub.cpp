/*
 * Does nothing when called, so no callbacks are set here.
 */
#include "cgame/cg_ddl.h"

void Com_InitDDL() {}
