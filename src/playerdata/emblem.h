#pragma once
// Emblems and backings, as the table "mp/emblemsOrBackings.csv" names their materials.

struct Material;

constexpr const char* EMBLEM_TABLE_FILE = "mp/emblemsOrBackings.csv";
constexpr int EMBLEM_MATERIAL_COLUMN = 17;

// The material named in that row, or null for an empty cell or a row the table lacks.
Material* Emblem_GetMaterial(int row);
