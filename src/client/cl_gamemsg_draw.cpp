// Drawing the game-message windows: expired lines dropped, lines scrolled or stacked with their
// fades, typed lines drawn decorated after their typewriter sounds.

#include <cmath>
#include <cstring>

#include "bgame/bg_pmove.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "sound/snd_request.h"

namespace {

// Modes 1 and 2 go to CL_DrawScrollingWindow, 0 and 3 to CL_DrawFadingWindow.
// CL_DrawGameMessageWindow checks a mode against the lowest and highest of these four, so the
// values must stay contiguous.
constexpr int CL_GAMEMSG_MODE_FADE_DOWN = 0;
constexpr int CL_GAMEMSG_MODE_SCROLL_UP = 1;
constexpr int CL_GAMEMSG_MODE_SCROLL_DOWN = 2;
constexpr int CL_GAMEMSG_MODE_FADE_UP = 3;
constexpr int CL_GAMEMSG_LOOKAHEAD_MS = 1000;  // fading mode: messages starting this soon show
constexpr int CL_TALL_LINE_CHARS = 1024;
constexpr int CL_TALL_LINE_CHARS_LONG = 4096;

// Text and decoration colours of typed lines by colour scheme (no scheme, flags 4, 8, 16).
struct TypedScheme {
  uint32_t flag;
  uint32_t text;
  uint32_t decoration;
};
// The entry with flag 0 is the fallback and must stay at index 3, where CL_DrawGameMsgLine picks
// it up by number. When a line carries several scheme flags, the earliest entry wins.
constexpr TypedScheme kTypedSchemes[] = {
    {4, 0xAAE60C51, 0xCFE3EFEA}, {8, 0xE6FBF567, 0xB6E264D4}, {16, 0x52F24DCE, 0x24CE63BD}, {0, 0x22479131, 0x956B9A0A}};

float CL_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Index i counts from the oldest active line and wraps round the line ring: with capacity 12 and
// firstLine 10, i = 3 gives slot 1. Lines of the same message share one time record, so they age
// together. The capacity must not be 0.
const GameMsgTime* CL_LineMessage(const GameMsgWindow* w, int i) {
  return &w->messages[w->lines[(w->firstLine + i) % w->lineCapacity].messageIndex];
}

// Only the oldest end is trimmed, and the loop stops at the first line still alive. An expired
// line behind a longer-lasting one therefore stays active, which is why the fading window checks
// the end time again.
void CL_DropExpiredLines(GameMsgWindow* w, int now) {
  while (w->activeLines > 0 && CL_LineMessage(w, 0)->end <= now) {
    w->firstLine = (w->firstLine + 1) % w->lineCapacity;
    w->activeLines--;
  }
}

// Opacity falls linearly over the last fadeOutTime: with 500 and 125 left it is 0.25. A
// fadeOutTime of 0 turns the fade off.
float CL_FadeOut(const GameMsgWindow* w, const GameMsgTime* msg, int now) {
  const int left = msg->end - now;
  if (w->fadeOutTime > 0 && left < w->fadeOutTime) return CL_Clamp01(static_cast<float>(left) / w->fadeOutTime);
  return 1.0f;
}

float CL_ScrollFadeIn(const GameMsgWindow* w, int age) {
  if (w->fadeInTime <= 0) return 1.0f;
  // A fade shorter than the scroll is held back so that both finish together: with scrollTime 300
  // and fadeInTime 100, a line is invisible until age 200 and half visible at 250.
  if (w->fadeInTime < w->scrollTime) {
    const int wait = w->scrollTime - w->fadeInTime;
    if (age < wait) return 0.0f;
    return CL_Clamp01(static_cast<float>(age - wait) / w->fadeInTime);
  }
  return age < w->fadeInTime ? CL_Clamp01(static_cast<float>(age) / w->fadeInTime) : 1.0f;
}

float CL_LineHeight(const GameMsgLine* line, int lineHeight) {
  if (!(line->flags & GAMEMSG_LINE_TALL)) return static_cast<float>(lineHeight);
  return static_cast<float>(lineHeight) * Dvar_GetFloatByHash(CL_DVAR_TALL_LINE_FACTOR);
}

// Arguments shared by every line of one draw call. The pointers are borrowed for that call, and
// colour may be null, which draws in white.
struct GameMsgDraw {
  int localClient;
  const GameMsgWindow* window;
  int horzAlign, vertAlign;
  const FontHandle* font;
  float scale;
  const float* colour;
  int maxChars;
  int alignFlags;
  int now;
};

void CL_DrawGameMsgLine(const GameMsgDraw& d, GameMsgLine* line, float x, float y, float alpha) {
  // A typed line whose start lies ahead is neither drawn nor sounded, though its caller still
  // reserves its height.
  if (line->typingStartTime && d.now < line->typingStartTime) return;
  const GameMsgWindow* w = d.window;
  int count = line->textLength;
  // The cut comes before the width is measured, so centred and right-aligned text is placed by
  // what is really drawn. A maxChars of 0 or less means no limit.
  if (d.maxChars > 0 && count > d.maxChars) count = d.maxChars;
  const int hAlign = d.alignFlags & 3;
  if (hAlign == 1 || hAlign == 2) {
    const float width = static_cast<float>(R_TextWidthInRing(w->text, w->textSize, line->textStart, count, d.font)) * d.scale;
    x -= hAlign == 1 ? width * 0.5f : width;
  }
  const float fontHeight = static_cast<float>(R_GetFontPixelHeight(d.font)) * d.scale;
  if ((d.alignFlags & 12) == 4) y += fontHeight;
  else if ((d.alignFlags & 12) == 8) y += fontHeight * 0.5f;
  float xScale = d.scale, yScale = d.scale;
  // Alignment is worked out in virtual units, so it has to be finished before the mapping rewrites
  // position and scale.
  CL_ApplyScreenMapping(CL_GetActiveScreenMapping(d.localClient), &x, &y, &xScale, &yScale, d.horzAlign, d.vertAlign);
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (d.colour) memcpy(colour, d.colour, sizeof(colour));
  colour[3] *= alpha;
  if (line->flags & GAMEMSG_LINE_TYPED) {
    CL_PlayLinePulseSounds(d.localClient, w, line, d.now);
    const TypedScheme* scheme = &kTypedSchemes[3];
    for (const TypedScheme& s : kTypedSchemes) {
      if (s.flag && (line->flags & s.flag)) {
        scheme = &s;
        break;
      }
    }
    float text[4], decoration[4];
    Dvar_GetColorByHash(scheme->text, text);
    Dvar_GetColorByHash(scheme->decoration, decoration);
    text[3] *= colour[3];
    // CL_PlayLinePulseSounds reads the same start, speed and hold settings, which keeps the sounds
    // in step with the letters. Changing one source means changing both.
    const GfxTextReveal reveal = {{nullptr, nullptr},
                                  line->typingStartTime,
                                  Dvar_GetIntByHash(CL_DVAR_TYPED_MS_PER_CHAR),
                                  Dvar_GetIntByHash(CL_DVAR_TYPED_HOLD),
                                  Dvar_GetIntByHash(CL_DVAR_TYPED_DELETE)};
    R_AddCmdDrawConsoleTextDecorated(w->text, w->textSize, line->textStart, count, d.font, x, y, xScale, yScale, text,
                                     0, decoration, &reveal);
  } else if (line->flags & GAMEMSG_LINE_TALL) {
    const int limit = Dvar_GetBoolByHash(CL_DVAR_TALL_LINE_LONG) ? CL_TALL_LINE_CHARS_LONG : CL_TALL_LINE_CHARS;
    R_AddCmdDrawConsoleTextGlow(w->text, w->textSize, line->textStart, count < limit ? count : limit, d.font, x, y,
                                xScale, yScale, colour, 0, colour);
  } else {
    R_AddCmdDrawConsoleTextScaled(w->text, w->textSize, line->textStart, count, d.font, x, y, xScale, yScale, colour, 0);
  }
}

// Newest to oldest, each one line further up (mode 1) or down (mode 2); new lines slide in.
void CL_DrawScrollingWindow(const GameMsgDraw& d, GameMsgWindow* w, float x, float y, int lineHeight, bool up) {
  // Each line younger than scrollTime adds the part of its height it has yet to travel. With
  // height 18, scrollTime 200 and age 50 that is 13.5, rounded to 14. At age 0 the push is a full
  // line, so the older lines start exactly where they stood before.
  float push = 0.0f;
  for (int i = 0; i < w->activeLines; i++) {
    const int age = d.now - CL_LineMessage(w, i)->start;
    if (w->scrollTime > 0 && age < w->scrollTime) {
      push += std::floor(lineHeight * CL_Clamp01(1.0f - static_cast<float>(age) / w->scrollTime) + 0.5f);
    }
  }
  float pos = up ? y + push : y - push;
  for (int i = w->activeLines - 1; i >= 0; i--) {
    GameMsgLine* line = &w->lines[(w->firstLine + i) % w->lineCapacity];
    const GameMsgTime* msg = CL_LineMessage(w, i);
    const float alpha = CL_FadeOut(w, msg, d.now) * CL_ScrollFadeIn(w, d.now - msg->start);
    CL_DrawGameMsgLine(d, line, x, pos, alpha);
    const float h = CL_LineHeight(line, lineHeight);
    pos += up ? -h : h;
  }
}

// Oldest first, stacked down (mode 0) or up (mode 3); a line in its last scroll time makes room.
void CL_DrawFadingWindow(const GameMsgDraw& d, GameMsgWindow* w, float x, float y, int lineHeight, bool down) {
  float pos = y;
  for (int i = 0; i < w->activeLines; i++) {
    GameMsgLine* line = &w->lines[(w->firstLine + i) % w->lineCapacity];
    const GameMsgTime* msg = CL_LineMessage(w, i);
    // A skipped line takes no room, because pos is left alone. A message starting within the
    // lookahead does take its place early, at zero opacity if the window fades in.
    if (msg->start > d.now + CL_GAMEMSG_LOOKAHEAD_MS || msg->end <= d.now) continue;
    const int age = d.now - msg->start;
    float alpha = CL_FadeOut(w, msg, d.now);
    if (w->fadeInTime > 0 && age < w->fadeInTime) alpha *= CL_Clamp01(static_cast<float>(age) / w->fadeInTime);
    CL_DrawGameMsgLine(d, line, x, pos, alpha);
    float h = CL_LineHeight(line, lineHeight);
    const int left = msg->end - d.now;
    // The space shrinks as the line runs out, so those after it slide in instead of jumping. With
    // height 18, scrollTime 200 and 50 left, 14 is taken off and 4 remains.
    if (w->scrollTime > 0 && left < w->scrollTime) {
      h -= std::floor(static_cast<float>(w->scrollTime - left) / w->scrollTime * lineHeight + 0.5f);
    }
    pos += down ? h : -h;
  }
}

}  // namespace

int CL_CopyGameMsgLine(const GameMsgWindow* window, const GameMsgLine* line, char* out, int outSize) {
  if (outSize <= 0) return 0;
  int n = line->textLength;
  if (n > outSize - 1) n = outSize - 1;
  if (n < 0) n = 0;
  // The mask wraps the index only because textSize is a power of two: in a ring of 2048, start
  // 2040 plus 10 reads position 2.
  for (int k = 0; k < n; k++) out[k] = window->text[(line->textStart + k) & (window->textSize - 1)];
  out[n] = 0;
  return n;
}

void CL_PlayPulseTextSounds(int localClient, int now, int characters, int typingStart, int msPerCharacter,
                            int minimumHold, int* lastPulse) {
  const int age = now - typingStart;
  const int typing = msPerCharacter * characters;
  // Deletion never begins before typing has ended, even when the minimum hold is shorter.
  const int holdEnd = typing > minimumHold ? typing : minimumHold;
  if (age >= 0 && age < typing && msPerCharacter > 0) {
    // The start of the current character's step. With typingStart 1000 and 50 ms each, time 1120
    // gives 1100: a last pulse at 1060 sounds again and becomes 1120, and time 1140 stays silent
    // because its step is still 1100.
    const int step = typingStart + (age / msPerCharacter) * msPerCharacter;
    if (*lastPulse < step) {
      SND_PlayLocalSoundAliasByName(localClient, "ui_pulse_text_type", 1);
      *lastPulse = now;
    }
  } else if (age >= holdEnd && *lastPulse < typingStart + holdEnd) {
    SND_PlayLocalSoundAliasByName(localClient, "ui_pulse_text_delete", 1);
    *lastPulse = now;
  }
}

// Works on a linear copy, since the stored line may wrap round the ring. Escapes are left out of
// the count, so a colour code adds no typing time.
void CL_PlayLinePulseSounds(int localClient, const GameMsgWindow* window, GameMsgLine* line, int now) {
  char text[CL_GAMEMSG_LINE_SIZE];
  const int n = CL_CopyGameMsgLine(window, line, text, sizeof(text));
  CL_PlayPulseTextSounds(localClient, now, CL_CountGameMsgChars(text, n), line->typingStartTime,
                         Dvar_GetIntByHash(CL_DVAR_TYPED_MS_PER_CHAR), Dvar_GetIntByHash(CL_DVAR_TYPED_HOLD),
                         &line->lastPulseTime);
}

void CL_DrawGameMessageWindow(int localClient, int window, float x, float y, int horzAlign, int vertAlign,
                              const FontHandle* font, float scale, const float* colour, int maxChars, int alignFlags,
                              int mode) {
  if (!CL_IsValidGameMsgWindow(window) || !font) return;
  if (Dvar_GetIntByHash(CL_DVAR_PAUSE)) return;
  // A frozen player still sees the windows while input is not allowed; any other player type does
  // not.
  if (g_clSnap[localClient].snap.ps.pm_type != PM_TYPE_FROZEN && !CL_IsInputAllowed()) return;
  if (mode < CL_GAMEMSG_MODE_FADE_DOWN || mode > CL_GAMEMSG_MODE_FADE_UP) return;
  GameMsgWindow* w = CL_GetGameMsgWindow(localClient, window);
  // A window without lines would make every ring index below divide by zero.
  if (w->lineCapacity == 0) return;
  const int now = g_clCGameTime[localClient].serverTime;
  CL_DropExpiredLines(w, now);
  // Rounded to whole units: scale 0.35 gives 16.8, hence 17.
  const int lineHeight = static_cast<int>(std::floor(scale * 48.0f + 0.5f));
  const GameMsgDraw d = {localClient, w, horzAlign, vertAlign, font, scale, colour, maxChars, alignFlags, now};
  if (mode == CL_GAMEMSG_MODE_SCROLL_UP || mode == CL_GAMEMSG_MODE_SCROLL_DOWN) {
    CL_DrawScrollingWindow(d, w, x, y, lineHeight, mode == CL_GAMEMSG_MODE_SCROLL_UP);
  } else {
    CL_DrawFadingWindow(d, w, x, y, lineHeight, mode == CL_GAMEMSG_MODE_FADE_DOWN);
  }
}
