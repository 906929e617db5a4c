// The clan's wire formats as the services deliver them: the first byte picks the reader.
#include <cstddef>
#include <cstdint>

#include "online/community/clan_data.h"
#include "online/community/clan_files.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"

namespace {

// A typed result reader over the bytes, as a task result gets it.
template <class Result>
void ReadResult(const uint8_t* bytes, uint32_t length) {
  // One object per result type lives across inputs, so deserialize also meets fields that an
  // earlier input left behind.
  static Result result;
  (void)result.deserialize(qvReference<qvByteBuffer>(new qvByteBuffer(bytes, length, true)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

// Remainders 0 to 5 have their own case and 6 falls to the default: a first byte of 13 gives 13 %
// 7 = 6. A one-byte input leaves length 0, with bytes pointing just past the data, so a reader
// must check length before it reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* bytes = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  switch (data[0] % 7) {
    case 0: {
      ClanStats stats;
      // The follow-up calculation runs only on a state the parser accepted.
      if (Clan_ParseStats(bytes, length, &stats)) (void)Clan_StatsExperienceToNext(stats, true);
      break;
    }
    case 1: {
      ClanWarsState state;
      if (Clan_ParseClanWars(bytes, length, &state)) (void)Clan_WarsNodeBonus(state, state.activeTarget);
      break;
    }
    case 2: {
      ClanToken token;
      (void)Clan_ParseToken(bytes, length, &token);
      break;
    }
    case 3:
      ReadResult<PublicTeamProfile>(bytes, length);
      break;
    case 4:
      ReadResult<PrivateTeamMemberProfile>(bytes, length);
      break;
    case 5: {
      static ClanProposalResult proposal;
      // Two readers in a row: the attachment bytes come out of the accepted result and are then
      // parsed into that same object.
      if (proposal.deserialize(qvReference<qvByteBuffer>(new qvByteBuffer(bytes, length, true))))
        (void)Clan_ReadProposalAttachment(proposal.attachmentBytes, proposal.attachmentLength, &proposal.attachment);
      break;
    }
    default: {
      // The same attachment reader, reached without a valid proposal result around it.
      ClanProposalAttachment attachment;
      (void)Clan_ReadProposalAttachment(bytes, length, &attachment);
      break;
    }
  }
  return 0;
}
