#pragma once
// The script's match-data record bound to a test's definition, and a member of it by a path of
// names and indices ({"players", "3", "nemesis"}).

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "game/script/gsc_match_data.h"
#include "playerdata/ddl_files.h"

namespace q7test {

inline DDLContext MatchDataContext(const DDLDef* def) {
  DDLContext context;
  const MatchDataRecordView record = GScr_MatchDataRecord();
  EXPECT_TRUE(DDL_OpenOrCreateBuffer(record.data, record.size, def, &context));
  return context;
}

inline DDLState DdlAt(const DDLContext& context, const std::vector<std::string>& path) {
  DDLState state, next;
  DDL_StateInit(&state, context.def);
  for (const std::string& part : path) {
    const bool moved = isdigit(static_cast<unsigned char>(part[0])) ? DDL_MoveToIndex(&state, &next, std::stoi(part))
                                                                     : DDL_MoveToName(&state, &next, part.c_str());
    EXPECT_TRUE(moved) << part;
    state = next;
  }
  return state;
}

}  // namespace q7test
