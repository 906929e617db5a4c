#pragma once
// Interned texts: equal texts share one reference-counted copy, held as a script string.

// Adds one reference to the interned copy of the text (made when missing) and returns the copy.
const char* Com_InternString(const char* text);
// Drops one reference of an interned text, freeing it at zero.
void Com_ReleaseString(const char* text);
// The reference count of the interned copy of the text (0 when absent).
int Com_InternStringRefCount(const char* text);
