#pragma once
// The online groups' member counts the menus show ("online", "playlist", "playlist/%d").

// The members of the group, or the sum over the category; 0 when the text does not parse.
int ComGroups_GetCount(const char* text);
