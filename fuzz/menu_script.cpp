// Menu scripts and handler lists from outside input: the bytes up to the first zero describe up
// to four handler lists (every kind, unknown kinds included, and lists that name each other, so
// cycles too), the rest are up to eight script texts split at zero bytes. The lists run for an
// item of a menu that is open, and every text runs alone; drop errors are expected answers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_expression.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_scripts.h"

namespace {

constexpr int LISTS = 4;
constexpr int HANDLERS = 32;
constexpr int TEXTS = 8;

struct FuzzLists {
  std::string texts[TEXTS];
  int textCount;
  ExpressionEntry values[2];
  ExpressionStatement conditions[2];  // false, true
  menuConditionalHandler ifs[LISTS][HANDLERS];
  menuSetLocalVarHandler sets[LISTS][HANDLERS];
  menuEventHandler handlers[LISTS][HANDLERS];
  menuEventHandler* pointers[LISTS][HANDLERS];
  menuEventHandlerSet lists[LISTS];
  menuDefData menuData;
  menuDef menu;
  itemDef item;
};

void Run(UiContext* context, FuzzLists* f) {
  try {
    ComErrorJumpPoint jumpPoint;
    Item_RunEventHandlers(context, &f->item, &f->lists[0]);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
    Com_ResetParseSessions();
  }
  for (int i = 0; i < f->textCount; i++) {
    try {
      ComErrorJumpPoint jumpPoint;
      Item_RunScript(context, &f->item, f->texts[i].c_str());
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
      Com_ResetParseSessions();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Com_InitParse();
  CmdBuf_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto f = std::make_unique<FuzzLists>();
  static auto context = std::make_unique<UiContext>();
  *f = FuzzLists{};
  UiContext_Reset(context.get());
  // Scripts create dvars by name; a fresh set each run keeps their table from filling.
  Dvar_Shutdown();
  Dvar_Init();
  CmdBuf_Init();

  const uint8_t* end = data + size;
  const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
  const uint8_t* lists = zero ? zero : end;
  for (const uint8_t* at = zero ? zero + 1 : end; at < end && f->textCount < TEXTS;) {
    const uint8_t* next = static_cast<const uint8_t*>(memchr(at, 0, static_cast<size_t>(end - at)));
    if (!next) next = end;
    f->texts[f->textCount++].assign(reinterpret_cast<const char*>(at), static_cast<size_t>(next - at));
    at = next + 1;
  }
  const char* names[] = {"a", "b", f->textCount ? f->texts[0].c_str() : ""};

  for (int v = 0; v < 2; v++) {
    f->values[v].type = EET_OPERAND;
    f->values[v].data.operand.type = UI_OPERAND_INT;
    f->values[v].data.operand.intValue = v;
    f->conditions[v].numEntries = 1;
    f->conditions[v].entries = &f->values[v];
    for (int c = 0; c < EXPRESSION_CACHE_SLOTS; c++) f->conditions[v].cache.evalStamp[c] = -1;
  }
  for (int l = 0; l < LISTS; l++) f->lists[l].eventHandlers = f->pointers[l];
  // Two bytes a handler: the list (top two bits) and the kind, then its argument.
  for (const uint8_t* at = data; at + 2 <= lists; at += 2) {
    const int l = at[0] >> 6;
    menuEventHandlerSet* list = &f->lists[l];
    if (list->eventHandlerCount == HANDLERS) continue;
    const int n = list->eventHandlerCount++;
    menuEventHandler* h = &f->handlers[l][n];
    f->pointers[l][n] = (at[0] & 0x20) ? nullptr : h;
    h->eventType = static_cast<uint8_t>(at[0] & 0x1F);
    const int arg = at[1];
    switch (h->eventType) {
      case EVENT_UNCONDITIONAL:
        h->eventData.unconditionalScript = f->textCount ? f->texts[arg % f->textCount].c_str() : nullptr;
        break;
      case EVENT_IF:
        f->ifs[l][n].eventExpression = &f->conditions[arg & 1];
        f->ifs[l][n].eventHandlerSet = (arg & 2) ? nullptr : &f->lists[(arg >> 2) % LISTS];
        h->eventData.conditionalScript = &f->ifs[l][n];
        break;
      case EVENT_ELSE: h->eventData.elseScript = &f->lists[arg % LISTS]; break;
      default:
        f->sets[l][n].localVarName = names[arg % 3];
        f->sets[l][n].expression = &f->conditions[(arg >> 2) & 1];
        h->eventData.setLocalVarData = (arg & 0x80) ? nullptr : &f->sets[l][n];
        break;
    }
  }

  f->menu.data = &f->menuData;
  f->menu.window.name = "fuzz";
  f->item.parent = &f->menu;
  menuDef* menus[1] = {&f->menu};
  menuList list = {"fuzz.txt", 1, menus};
  UI_AddMenu(context.get(), &list, 0);
  Menus_Open(context.get(), &f->menu, 0);
  Run(context.get(), f.get());
  return 0;
}
