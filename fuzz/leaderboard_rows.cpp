// Leaderboard rows from the service under a definition from a zone: the row as the service
// sends it, then every shown column's cell (ratios, packed custom slots, durations, rank and
// division cells) formatted. Any bytes: no read outside the row or the columns, no division
// fault, every text terminated within the shared text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/community/leaderboard.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"

namespace {

constexpr int kColumns = 12;
constexpr size_t kColumnBytes = 12;  // id (2 bytes of special or plain), type, precision, hidden, operands

int32_t ColumnId(const uint8_t* b) {
  const int32_t raw = static_cast<int32_t>(b[0] | (b[1] << 8));
  // Half the ids land among the special ones, the rest among slots and custom ids.
  return (b[0] & 1) ? 65524 + raw % 12 : raw % 240 - 10;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static LbColumnDef columns[kColumns];
  const int count = data[0] % (kColumns + 1);
  const size_t head = 4 + static_cast<size_t>(count) * kColumnBytes;
  if (size < head) return 0;
  for (int i = 0; i < count; i++) {
    const uint8_t* b = data + 4 + i * kColumnBytes;
    columns[i] = {"c", ColumnId(b), 0, static_cast<uint8_t>(b[2] & 1), 0, "", static_cast<int32_t>(b[3] % 10),
                  static_cast<int8_t>(b[4]), 0, ColumnId(b + 5), ColumnId(b + 7)};
  }
  LeaderboardDef def = {"fuzz", 1, 1, count, static_cast<int8_t>(data[1]) % 12, static_cast<int8_t>(data[2]) % 12,
                        columns, data[3] % 4, 0xff};
  LbReadResult* result = LB_GetReadResult();
  result->def = &def;

  LbRow row;
  row.columnCount = LB_VALUE_COUNT;
  qvReference<qvByteBuffer> answer =
      new qvByteBuffer(data + head, static_cast<uint32_t>(size - head), (data[3] & 4) != 0);
  row.deserialize(answer);
  for (int i = 0; i <= count + 2; i++) {
    const Material* icon = nullptr;
    const char* text = LB_FormatCell(LB_GetVisibleColumnSocial(&def, i), &row, &icon);
    if (strlen(text) >= LB_TEXT_SIZE) __builtin_trap();
    if (const LbColumnDef* c = LB_GetVisibleColumn(&def, i)) LB_GetColumnValue(&def, &row, c);
  }
  result->def = nullptr;
  return 0;
}
