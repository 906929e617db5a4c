#include "qv_lobby_labels_data.h"
#include "online/services/qv_lobby_connection.h"

static_assert(sizeof(QV_LOBBY_DATA_LABEL_BLOCK) == QV_LOBBY_LABEL_BLOCK_SIZE);
static_assert(QV_LOBBY_DATA_VERSION == QV_LOBBY_VERSION && QV_LOBBY_DATA_HELLO_WORD == QV_LOBBY_HELLO_WORD);

const qvLobbyLabels& qvLobby_GetLabels() {
  static const qvLobbyLabels labels = {QV_LOBBY_DATA_LABEL_BLOCK, QV_LOBBY_DATA_PROOF_LABEL, QV_LOBBY_DATA_KEY_LABEL};
  return labels;
}
