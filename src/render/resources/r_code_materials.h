#pragma once
// The renderer's code materials ("white", "feedbackreplace", the filters, the resolves ...), the
// materials the back end's own passes draw with, found by name.

struct Material;

// The code material of that name; null when there is none.
const Material* R_GetCodeMaterial(const char* name);
