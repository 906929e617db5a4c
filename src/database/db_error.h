#pragma once
// The asset database on the error path: the zone-abort mark and the loaded-zone flags.

#include "database/db_thread.h"
#include "database/db_zonelist.h"
