#pragma once
// Models by name.

struct XModel;

// The model asset of that name (the default model when missing), null when neither exists.
XModel* R_RegisterModel(const char* name);
