#pragma once
// The lookups behind the key-value field tables' asset fields, handed to the field table as the
// database starts.

void DB_RegisterFieldAssets();
