#pragma once
// Test hooks of the model instances.

// Drops the cached duplicates text without releasing it: after the script strings are reset
// under it, its id names another string.
void DObj_ForgetDefaultDuplicatesForTest();
