/*
 * Adapts the platform client to the authentication's ticket interface: a single stateless object
 * forwards the name, request, poll, copy and cancel calls to their QZSteam counterparts. The auth
 * service is given its address, so the object is a static of the process.
 */
#include "online/platform/qz_steam_auth_ticket.h"

#include "online/platform/qz_steam.h"
#include "online/services/qv_auth_service.h"

namespace {

class QZSteamTicketSource : public qvAuthTicketSource {
 public:
  bool getPersonaName(char* name, uint32_t size) override {
    // With nobody logged on, the name is refused before the buffer is touched.
    if (!QZSteam_IsLoggedOn()) return false;
    return QZSteam_GetPersonaName(name, static_cast<int>(size));
  }
  uint64_t requestTicket(const uint8_t* data, uint32_t length) override {
    return QZSteam_RequestEncryptedAppTicket(data, length);
  }
  bool pollTicket(uint64_t call, uint32_t* result, bool* ioFailure) override {
    return QZSteam_PollEncryptedAppTicket(call, result, ioFailure);
  }
  bool copyTicket(uint8_t* buffer, uint32_t room, uint32_t* length) override {
    return QZSteam_GetEncryptedAppTicket(buffer, room, length);
  }
  void cancel(uint64_t call) override { QZSteam_CancelEncryptedAppTicket(call); }
};

QZSteamTicketSource s_source;

}  // namespace

void QZSteam_InstallAuthTicketSource() { qvPlatformAuthService::setTicketSource(&s_source); }
