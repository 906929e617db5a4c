// Not built yet: the online layer takes nothing; the upload only forgets its source.
#include "playerdata/match_data_upload.h"

namespace {
const uint8_t* s_buffer;
}  // namespace

void LiveStorage_SetMatchDataSource(const char*, const uint8_t* buffer, int) { s_buffer = buffer; }
void LiveStorage_UploadMatchData(int) { s_buffer = nullptr; }
