// The top level of the script compiler: a script as a sequence of
// declarations (secrets, constants, variables, functions), and the linking of
// every call and of the initial jump to the named function's code.
#pragma once

#include "compiler/TCharStream.h"
#include "compiler/TScript.h"

// System calls take at most one argument per system register.
constexpr int kMaxSystemCallParameters = 8;

// ParseDeclarations, then LinkScript. On a text error the script is only fit
// for destruction.
void ParseScript(TCharStream& stream, TScript& script);

// Reads declarations from the stream's position to the end of the text:
// makes the system registers and the jump to "main" first, then fills the
// script's tables and compiles every function body into its code.
void ParseDeclarations(TCharStream& stream, TScript& script);

// Writes each function's code address into every call of it and into the
// initial jump. A called function (or "main") that was only declared by a
// prototype is an error: the code never calls address 0.
void LinkScript(TScript& script);
