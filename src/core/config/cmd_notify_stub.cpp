#include "core/config/cmd_notify.h"

// Not built yet: no number command is registered, so none notifies.
void Cmd_NumberNotifies(int) {}
