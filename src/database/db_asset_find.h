#pragma once
// Finding a registered asset by type and name.

#include "database/db_registry.h"
