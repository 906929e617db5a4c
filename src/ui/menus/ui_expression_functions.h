#pragma once
// The menu expression functions (operator ids 30..353) over values, tables, text and menu state,
// and the fixed-result and inert ids kept for menus written for other configurations.

#include "ui/menus/ui_expression.h"

constexpr int EXPRESSION_LOCSTRING_MAX = 1024;

// Runs the function, which pops its arguments and pushes its one result (inert ids push nothing);
// false when the id has no function here, so the caller takes its default.
bool Expression_RunFunction(int localClient, int op, OperandStack* stack);
