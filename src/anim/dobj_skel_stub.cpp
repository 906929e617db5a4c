#include "anim/dobj_skel.h"

// Not built yet: the server's skeleton and model queries answer nothing.
int DObj_SkelQuery(const DObj*, void*) { return 0; }
int DObj_ModelQuery(const DObj*, int) { return 0; }
