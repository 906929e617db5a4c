#pragma once
// Lock states a test picks per row of an unlock table, kept in a player-data image of its own:
// row r of the table names the challenge "ch_row<r>" (column 3), whose state above 1 unlocks it.

#include <string>
#include <vector>

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/ddl_test_support.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

namespace q7test {

class UnlockStates {
 public:
  explicit UnlockStates(int rows) {
    const int challenges = b_.AddStruct("challengeStateRecord");
    for (int r = 0; r < rows; r++) names_.push_back("ch_row" + std::to_string(r));
    for (const std::string& name : names_) b_.Add(challenges, {.name = name.c_str(), .type = DDL_BYTE_TYPE, .bits = 8});
    b_.Add(0, {.name = "challengeState", .type = DDL_STRUCT_TYPE, .externalIndex = challenges});
    def_ = b_.Build();
    image_.assign(static_cast<size_t>(def_->byteSize), 0);
    DDL_BufferInit(image_.data(), def_->byteSize, def_, &context_, nullptr, nullptr);
  }
  ~UnlockStates() { Publish({}, false); }
  UnlockStates(const UnlockStates&) = delete;
  UnlockStates& operator=(const UnlockStates&) = delete;

  // The unlock-table line of an item at row r.
  static std::string Row(const std::string& item, int r, const char* type = "weapon") {
    return item + "," + type + ",,ch_row" + std::to_string(r) + "\n";
  }
  // The data of local client 0's controller, 0 unlocked and anything else locked by row (rows
  // beyond are locked); without valid stats no data is bound.
  void Publish(const std::vector<uint8_t>& states, bool statsValid = true) {
    const int controller = LiveStorage_GetControllerOfClient(0);
    for (size_t r = 0; r < names_.size(); r++) {
      DDLState state;
      DDL_StateInit(&state, def_);
      if (DDL_StateMoveToName(&state, &state, "challengeState") && DDL_StateMoveToName(&state, &state, names_[r].c_str())) {
        DDL_SetByte(&state, &context_, r < states.size() && states[r] == 0 ? 2 : 0);
      }
    }
    for (int source = 0; source < LIVESTORAGE_SOURCE_COUNT; source++) {
      LiveStorage_SetSourceValidForTest(controller, source, statsValid);
    }
    LiveStorage_SetPlayerDataForTest(controller, statsValid ? &context_ : nullptr);
    for (int section : {PLAYERDATA_SECTION_RANKED, PLAYERDATA_SECTION_COMMON}) {
      LiveStorage_SetSectionDef(section, statsValid ? def_ : nullptr, 0);
    }
  }

 private:
  DDLDefBuilder b_{"mp/unlock_states.ddl", 1};
  DDLDef* def_ = nullptr;
  std::vector<std::string> names_;
  std::vector<uint8_t> image_;
  DDLContext context_{};
};

}  // namespace q7test
