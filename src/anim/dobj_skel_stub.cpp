#include "anim/dobj_skel.h"

// Not built yet: the server's skeleton and model queries and tree operations answer nothing.
int DObj_SkelQuery(const DObj*, void*) { return 0; }
int DObj_ModelQuery(const DObj*, int) { return 0; }
void DObj_AnimQuery(DObj*, int) {}
void DObj_AnimQuery2(DObj*, int, int) {}
