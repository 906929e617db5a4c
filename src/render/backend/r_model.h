#pragma once
// Models by name.

struct XModel;

// Not built yet: the model asset of that name, or null when it cannot be found.
XModel* R_RegisterModel(const char* name);
