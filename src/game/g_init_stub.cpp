/*
 * Gives G_InitCanonicalStrings an empty body, so calling it interns nothing.
 */
#include "game/g_init.h"

void G_InitCanonicalStrings() {}
