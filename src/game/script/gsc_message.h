#pragma once
// Messages composed from several script arguments (localization keys, texts, numbers, players)
// into one byte string whose marker bytes tell the client which pieces to translate: 0x1E
// before every key after the first piece, 0x1F before every literal piece.

#include <cstdint>

constexpr char GSC_MSG_KEY_MARK = 0x1E;
constexpr char GSC_MSG_LITERAL_MARK = 0x1F;
constexpr int GSC_GAME_MESSAGE_SIZE = 1024;

// Arguments first to last (inclusive) into buffer; the label names the calling builtin only.
// A piece that does not fit is a script error and, when the error returns, left out.
void Scr_ConstructMessageString(int first, int last, const char* label, char* buffer, int size, bool useSlots,
                                bool playersAsNumbers);
// Every argument of the running builtin composed (message slots on, players as numbers) and
// sent as "<prefix> \"<message>\"" to the client, or to all for 255.
void GScr_SendGameMessage(int clientNum, const char* prefix);
