/*
 * Defines the storage for the per-client globals and entity records.
 */
#include "cgame/cg_globals.h"

ClientGameGlobals cgameGlob[CG_MAX_LOCAL_CLIENTS];
ClientEntity g_cgEntities[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];
