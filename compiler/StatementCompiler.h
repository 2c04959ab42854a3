// The statement compiler: one statement of a function body, recursively for
// the statements inside it, into the program code.
#pragma once

#include "compiler/TCharStream.h"
#include "compiler/TCode.h"
#include "compiler/TFunction.h"
#include "compiler/TScript.h"

// Compiles one statement; true only for a "return" statement, or a block
// whose last statement returned true.
bool CompileStatement(TCharStream& stream, TScript& script, TFunction& function, TCode& code);
