#pragma once
// What the menu system learns of executed command text.

// Not built yet: counts one executed command text and notes the time of the last.
void UI_NoteCommandExecution();
