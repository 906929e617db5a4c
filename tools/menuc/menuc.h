#pragma once
// The menu compiler's shared pieces: the words of the expression language both ways.

#include <string>

#include "ui/menus/ui_expression.h"

// The operator id of a word ("+", "&&", "int", "fn30"), -1 for none.
int Menuc_OperatorOfWord(const std::string& word);
// The word of an operator id.
std::string Menuc_WordOfOperator(int op);
// Functions are written with their bracket: "int (".
inline bool Menuc_IsFunction(int op) { return op >= OP_STATICDVARINT && op < UI_OPERATOR_COUNT; }

// menuc dis: the menus of a zone file printed as menu text; 0 on success.
int Menuc_Disassemble(const char* path);
