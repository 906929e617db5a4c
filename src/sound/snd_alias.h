#pragma once
// Sound-alias lists by name.

struct SndAliasList;

// Not built yet: the alias list of that name, null when missing or only the default exists.
SndAliasList* SND_FindAliasList(const char* name);
