#include "render/backend/r_model.h"

// Not built yet: no model can be found.
XModel* R_RegisterModel(const char*) { return nullptr; }
