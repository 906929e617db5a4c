#pragma once
// Key and value pairs kept in a range of configstrings.

// Not built yet: stores the pair in the slots first .. first + count - 1 and their partners.
void SV_SetConfigValueForKey(int first, int count, const char* key, const char* value);
