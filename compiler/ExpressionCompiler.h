// The expression compiler: one expression of the script language into byte
// code appended to a TCode, with the Operand that says where its value is.
// Operators on two immediates are folded; nothing else is optimised, and
// expressions never emit jumps.
#pragma once

#include <cstdint>

#include "compiler/Operand.h"
#include "compiler/TCharStream.h"
#include "compiler/TCode.h"
#include "compiler/TFunction.h"
#include "compiler/TScript.h"
#include "objlib/TString.h"

// Statements nest at most this deep within one function, and expressions at
// most this deep within one statement.
constexpr int kMaxNesting = 100;

// Precedence of the assignment operators, the lowest of all.
constexpr int kAssignPrecedence = 1;

// sysRegUse, when given, is raised by every system call met in the expression
// (outside parentheses and indexes) to the number of arguments it has read,
// so that an enclosing system call learns which registers its argument
// overwrites.
Operand CompileExpression(TCharStream& stream, TScript& script, TFunction& function, TCode& code,
                          int* sysRegUse = nullptr);
Operand CompileBinaryExpression(TCharStream& stream, TScript& script, TFunction& function, TCode& code,
                                int minPrecedence, int* sysRegUse);
// A unary or primary expression.
Operand ParsePrimary(TCharStream& stream, TScript& script, TFunction& function, TCode& code, int* sysRegUse);
// The precedence of a binary operator (higher binds tighter), or the error
// "unexpected operator".
int OperatorPrecedence(const char* op);
// The byte value of a constant expression: constants and numbers only.
std::uint8_t EvalConstExpression(TCharStream& stream, TScript& script);
// The name that follows after blanks, without consuming anything; empty when
// no name follows.
TString PeekIdentifier(const TCharStream& stream);

// Counts one level of nesting in depth while it lives; throws "<what> nested
// too deeply" beyond kMaxNesting.
class TNestingGuard {
public:
    TNestingGuard(std::int32_t& depth, const char* what);
    ~TNestingGuard() { --depth_; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    std::int32_t& depth_;
};
