// A bot's slot dropped by the server: its brain and the storage the brain shares are zeroed, so
// the human who takes the slot next finds no stale text in its command ring or channel buffers.
#include <gtest/gtest.h>

#include <cstdio>

#include "ai/bot/bot_brain.h"
#include "game/g_script_level_fixture.h"
#include "server/sv_drop.h"

namespace {

class BotSlotDropTest : public ServerLevelTest {};

TEST_F(BotSlotDropTest, ADroppedBotsSlotKeepsNoTextAndNoBrain) {
  StartWith("", {});
  GameEntity* ent = Connected(4, "Bot");
  ServerClient* client = &g_svs.clients[4];
  client->clientKind = SV_CLIENT_KIND_BOT;
  BotBrain* brain = BotBrain_ForEntity(ent);
  ASSERT_NE(brain, nullptr);
  BotBrain_Init(brain, ent);
  std::snprintf(client->reliableCommands[5].text, sizeof(client->reliableCommands[5].text), "print \"old\"");
  client->netchanOutgoingBuffer[100] = 'o';
  client->netchanFragmentBuffer[100] = 'f';
  SV_DropClient(client, "EXE_DISCONNECTED", false);
  EXPECT_EQ(client->reliableCommands[5].text[0], 0);
  EXPECT_EQ(client->netchanOutgoingBuffer[100], 0);
  EXPECT_EQ(client->netchanFragmentBuffer[100], 0);
  EXPECT_EQ(brain->ent, nullptr);
  EXPECT_EQ(brain->sentient, nullptr);
}

}  // namespace
