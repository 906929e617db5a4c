#pragma once
// Translation of message texts.

// Not built yet: the translation of a message text (keys, composite messages) in a shared
// result buffer; mode 0 keeps a key without translation unchanged, mode 1 gives null.
const char* Loc_LocalizeTextMessage(const char* text, const char* messageType, int mode);
