#include "database/db_link.h"

// Not built yet: the model record's LOD layout belongs to the model code.
void DB_RefreshXModelLodSurfs(XAssetHeader) {}
