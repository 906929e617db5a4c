#pragma once
// What the client does at once with a constant-string configstring the server stores.

// Not built yet: registers the model or the effect the configstring names.
void CL_RegisterConfigstringModel(const char* name);
void CL_RegisterConfigstringEffect(const char* name);
