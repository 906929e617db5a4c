#pragma once
// Message boxes. Every text is also written to standard error; with no display no box is
// shown and the default answer comes back at once.

// Styles and answers as the engine numbers them (the Windows values).
constexpr int PLAT_MB_OK = 0x0;
constexpr int PLAT_MB_OKCANCEL = 0x1;
constexpr int PLAT_MB_YESNOCANCEL = 0x3;
constexpr int PLAT_MB_YESNO = 0x4;
constexpr int PLAT_MB_ICONERROR = 0x10;
constexpr int PLAT_MB_ICONQUESTION = 0x20;
constexpr int PLAT_MB_ICONWARNING = 0x30;
constexpr int PLAT_MB_ICONINFORMATION = 0x40;
constexpr int PLAT_MB_SYSTEMMODAL = 0x1000;
constexpr int PLAT_MB_BUTTON_MASK = 0xF;
constexpr int PLAT_MB_ICON_MASK = 0xF0;

constexpr int PLAT_IDOK = 1;
constexpr int PLAT_IDCANCEL = 2;
constexpr int PLAT_IDYES = 6;
constexpr int PLAT_IDNO = 7;

int Plat_MessageBox(const char* text, const char* title, int style, int defaultAnswer);
// Only the standard-error line of a box (one that is answered without being shown).
void Plat_LogMessageBox(const char* text, const char* title);
