#pragma once
// Interned texts: equal texts share one reference-counted copy.

// Not built yet: interns the text as a script string with one reference added; returns its copy.
const char* Com_InternString(const char* text);
// Not built yet: drops one reference of an interned text, freeing it at zero.
void Com_ReleaseString(const char* text);
// Not built yet: the reference count of the interned copy of the text (0 when absent).
int Com_InternStringRefCount(const char* text);
