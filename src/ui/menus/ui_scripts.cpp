/*
 * Runs the command texts and handler lists attached to menus and their items. A list is walked in
 * order: its script entries are read word by word and passed to table commands, its conditions and
 * else entries recurse into further lists, and its assignments store an evaluated expression in a
 * local variable. Commands read their own arguments from the cursor the runner uses, so both share
 * one position in the text. Depth, handler count and the word buffer are held per thread.
 */
#include "ui/menus/ui_scripts.h"

#include <cstring>

#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_commands_table.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_script.h"
#include "ui/menus/ui_uiscript.h"

namespace {

// Overwritten by each successful read, so a word must be used or copied before the next one is
// read.
thread_local char t_word[SCRIPT_WORD_SIZE];

// Lists nest through if and else blocks; a stored cycle would never end.
constexpr int SCRIPT_MAX_NESTING = 32;
thread_local int t_nesting;
// Lists that name the same list many times run it again each time; a list of 32 such handlers
// nested a few deep would take years, so one run from outside stops after this many handlers.
constexpr int SCRIPT_MAX_HANDLER_RUNS = 65536;
thread_local int t_handlerRuns;

// Errors unwind through these: the depth and the parse session are given back on the way.
struct NestingGuard {
  NestingGuard() { t_nesting++; }
  ~NestingGuard() { t_nesting--; }
};
struct ParseSessionGuard {
  explicit ParseSessionGuard(const char* name) { Com_BeginParseSession(name); }
  ~ParseSessionGuard() { Com_EndParseSession(); }
};

}  // namespace

// Once the text ends the cursor becomes null, and further reads answer null without parsing again.
// An empty token counts as the end too.
const char* Script_ReadWord(const char** cursor) {
  if (!*cursor) return nullptr;
  const char* token = Com_ParseTokenOnLine(cursor);
  if (!*cursor || !token[0]) {
    *cursor = nullptr;
    return nullptr;
  }
  if (token[0] == '@') {
    // A word without a translation keeps its '@'.
    const char* translated = Loc_Translate(token + 1);
    if (translated) token = translated;
  }
  I_strncpy(t_word, token, sizeof(t_word));
  return t_word;
}

bool Script_ParseSignedFloat(const char** cursor, float* out) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return false;
  float sign = 1.0f;
  // The sign may stand as a word of its own: "-" then "5" gives -1 * 5 = -5. If nothing follows
  // it, out stays untouched although the cursor has moved.
  if (strcmp(word, "-") == 0) {
    sign = -1.0f;
    word = Script_ReadWord(cursor);
    if (!word) return false;
  }
  *out = sign * Script_WordToFloat(word);
  return true;
}

void Item_RunScript(UiContext* context, itemDef* item, const char* text) {
  if (!text || !text[0]) return;
  const char* cursor = text;
  ParseSessionGuard session("menu script");
  for (;;) {
    const char* word = Script_ReadWord(&cursor);
    if (!word) break;
    if (strcmp(word, ";") == 0) continue;
    // The handler takes its arguments from the cursor, and the loop goes on where it stopped. An
    // unknown word is skipped alone; whatever follows it is then looked up as a command itself.
    if (const menuScriptCommand* command = Script_FindCommand(word)) {
      command->handler(context, item, &cursor);
    } else if (I_stricmp(word, "uiscript") == 0) {
      UI_RunMenuScript(context->localClientNum, &cursor);
    }
  }
}

void Item_RunEventHandlers(UiContext* context, itemDef* item, const menuEventHandlerSet* list) {
  if (!list || !list->eventHandlers) return;
  // Levels 0 to 31 run; a list nested deeper is skipped without an error.
  if (t_nesting >= SCRIPT_MAX_NESTING) return;
  // Reset just for a run from outside, so nested lists draw on one shared count.
  if (t_nesting == 0) t_handlerRuns = 0;
  NestingGuard nesting;
  const int localClient = context->localClientNum;
  bool lastFailed = false;
  for (int i = 0; i < list->eventHandlerCount; i++) {
    const menuEventHandler* handler = list->eventHandlers[i];
    if (!handler) continue;
    // Handler 65536 still runs; the next one raises the error.
    if (++t_handlerRuns > SCRIPT_MAX_HANDLER_RUNS) {
      Com_Error(ERR_DROP, "Menu event handlers ran more than SCRIPT_MAX_HANDLER_RUNS (%d) handlers", SCRIPT_MAX_HANDLER_RUNS);
    }
    switch (handler->eventType) {
      case EVENT_UNCONDITIONAL: Item_RunScript(context, item, handler->eventData.unconditionalScript); break;
      case EVENT_IF: {
        const menuConditionalHandler* c = handler->eventData.conditionalScript;
        // A missing condition counts as a failed one, so a following else runs.
        if (c && Expression_EvaluateBool(localClient, c->eventExpression)) {
          Item_RunEventHandlers(context, item, c->eventHandlerSet);
          lastFailed = false;
        } else {
          lastFailed = true;
        }
        break;
      }
      case EVENT_ELSE:
        // The result outlives other entries in between: after a failed if, a script and then an
        // else, the else still runs. It is cleared on use, so a second else in a row does not.
        if (lastFailed) {
          Item_RunEventHandlers(context, item, handler->eventData.elseScript);
          lastFailed = false;
        }
        break;
      case EVENT_SET_LOCAL_VAR_BOOL:
      case EVENT_SET_LOCAL_VAR_INT:
      case EVENT_SET_LOCAL_VAR_FLOAT:
      case EVENT_SET_LOCAL_VAR_STRING: {
        const menuSetLocalVarHandler* set = handler->eventData.setLocalVarData;
        if (!set) break;
        const char* name = set->localVarName ? set->localVarName : "";
        LocalVar* var = UI_GetOrCreateLocalVar(&context->localVars, name);
        if (!var) Com_Error(ERR_DROP, "Couldn't create local var for %s.", name);
        ExpressionStatement* exp = set->expression;
        if (handler->eventType == EVENT_SET_LOCAL_VAR_BOOL) UI_SetLocalVarBool(var, Expression_EvaluateBool(localClient, exp));
        else if (handler->eventType == EVENT_SET_LOCAL_VAR_INT) UI_SetLocalVarInt(var, Expression_EvaluateInt(localClient, exp));
        else if (handler->eventType == EVENT_SET_LOCAL_VAR_FLOAT) UI_SetLocalVarFloat(var, Expression_EvaluateFloat(localClient, exp));
        else UI_SetLocalVarString(var, Expression_EvaluateString(localClient, exp));
        break;
      }
      default:
        Com_Error(ERR_DROP, "Unexpected event handler type %d", handler->eventType);
    }
  }
}

void Menu_RunEventHandlers(UiContext* context, menuDef* menu, const menuEventHandlerSet* list) {
  if (!list) return;
  // Lives on this call's stack, so nothing run from the list may keep its address afterwards.
  itemDef blank{};
  blank.parent = menu;
  Item_RunEventHandlers(context, &blank, list);
}
