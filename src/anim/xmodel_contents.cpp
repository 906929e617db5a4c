#include "anim/xmodel.h"
#include "anim/xmodel_collision.h"

// Apart from the other queries, so that collision tests can stand a model double in for it.
uint32_t XModel_GetContents(const XModel* model) { return model->contents; }
