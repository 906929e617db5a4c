#pragma once
// The lobby service and its remote tasks, as the text checks and the task wrappers reach them.

#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task.h"
