#pragma once
// Menu scripts: command texts run word by word through the menu command table, and the
// event-handler lists around them (conditions, else blocks, local-variable assignments).

struct UiContext;
struct itemDef;
struct menuDef;
struct menuEventHandlerSet;

constexpr int SCRIPT_WORD_SIZE = 1024;

void Item_RunScript(UiContext* context, itemDef* item, const char* text);
void Item_RunEventHandlers(UiContext* context, itemDef* item, const menuEventHandlerSet* list);
// A menu's own lists run on behalf of a blank item whose parent is the menu.
void Menu_RunEventHandlers(UiContext* context, menuDef* menu, const menuEventHandlerSet* list);

// The next word of a script (a leading '@' translated when a translation exists), in one
// buffer per thread; null when the text has ended.
const char* Script_ReadWord(const char** cursor);
// A number word, or "-" and a number word; false when the text ends first.
bool Script_ParseSignedFloat(const char** cursor, float* out);
