// The experience of bound ranked data, read through the member's state found once per layout.

#include "playerdata/player_data_sections.h"

namespace {

// The "experience" member below the ranked section's root, kept while the definition and the
// root stay the same.
struct ExperienceState {
  const DDLDef* def;
  uint32_t rootOffset;
  const DDLMemberDef* rootMember;
  DDLState state;
};
ExperienceState s_experience;

}  // namespace

int LiveStorage_ReadExperience(const DDLContext* context) {
  if (!context || !context->buff || !context->def) return 0;
  DDLState root;
  LiveStorage_GetSectionRootState(context->def, &root, PLAYERDATA_SECTION_RANKED);
  ExperienceState& cache = s_experience;
  if (cache.def != context->def || cache.rootOffset != root.offset || cache.rootMember != root.member) {
    cache.def = context->def;
    cache.rootOffset = root.offset;
    cache.rootMember = root.member;
    if (!DDL_StateMoveToName(&root, &cache.state, "experience")) cache.state = DDLState{};
  }
  return cache.state.isValid ? DDL_GetInt(&cache.state, context) : 0;
}
