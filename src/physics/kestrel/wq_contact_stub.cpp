#include "physics/kestrel/wq_contact.h"

// Stand-in until the step creates contacts: there is never one to destroy.
void wqWorld_DestroyContact(wqWorld*, int32_t) {}
void wqFixture_DestroyContacts(wqFixture*, wqWorld*) {}
