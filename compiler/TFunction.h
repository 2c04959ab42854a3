// A declared function or system call with its parameters, goto labels, loop
// targets and temporaries, and the makers of generated variable names.
#pragma once

#include <bitset>

#include "compiler/TCode.h"
#include "compiler/TStack.h"
#include "compiler/TSymbols.h"
#include "compiler/TTempPool.h"
#include "objlib/TSymbolTable.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

// What running a piece of code may overwrite besides its own temporaries:
// the system registers $S_0 .. $S_<registers-1> and the parameter bytes of the
// functions it may enter. unknown: it may enter a function whose body was not
// compiled yet, which may do anything.
struct TCallEffects {
    int registers = 0;
    bool unknown = false;
    // The defined functions it may enter, by code address: every definition
    // has one of its own.
    std::bitset<kMaxCodeElements> enters;

    void Merge(const TCallEffects& other);
    // The number of low system registers that may be overwritten.
    int Registers() const;
    // Whether function may run (and so its parameter bytes change).
    bool MayEnter(const TFunction& function) const;
};

class TFunction : public TObj {
public:
    TString name;
    std::int32_t codeAddress = 0;      // first instruction; 0 until defined
    std::uint8_t isPrototype = 0;      // declaration ending in ";", or a system call
    std::uint8_t isSystemCall = 0;
    std::uint8_t returnsByte = 0;      // "byte" (1) or "void" (0)
    std::uint32_t systemCallNumber = 0;
    // 1, 2, ... in the order in which the script first declares its
    // functions; names the function's generated variables.
    std::uint32_t number = 0;
    TSymbolTable<TParameter> parameters;  // in the order written
    TSymbolTable<TLabel> labels;
    TStack breakTargets;
    TStack continueTargets;
    TTempPool temps;
    // Collected while the body is compiled; final once effectsKnown is 1.
    TCallEffects effects;
    std::uint8_t effectsKnown = 0;
    // Depths of the statements and of the expressions being compiled (bounded).
    std::int32_t statementDepth = 0;
    std::int32_t expressionDepth = 0;

    explicit TFunction(TString functionName) : TObj("Function"), name(std::move(functionName)) {}
    TFunction(const TFunction& other) = default;
    TFunction& operator=(const TFunction& other) = default;
    ~TFunction() = default;

    // "$T_<number>_<n>": the function's n-th temporary byte. The number
    // stands for the name, which may be long, so that a generated name
    // never costs more than a few bytes.
    TString TempName(unsigned n) const;
    // "$P_<number>_<n>": the RAM byte that carries parameter n.
    TString ParamName(unsigned n) const;
};

// "$S_<n>": system register n (RAM byte n).
TString SystemVarName(unsigned n);
