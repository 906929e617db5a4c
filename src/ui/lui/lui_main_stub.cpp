/*
 * Holds an empty LUI_Main, so calling it has no effect.
 */
#include "ui/lui/lui_main.h"

void LUI_Main() {}
