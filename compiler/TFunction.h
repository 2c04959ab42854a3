// A declared function or system call with its parameters, goto labels, loop
// targets and temporaries, and the makers of generated variable names.
#pragma once

#include "compiler/TStack.h"
#include "compiler/TSymbols.h"
#include "compiler/TTempPool.h"
#include "objlib/TList.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

class TFunction : public TObj {
public:
    TString name;
    std::int32_t codeAddress = 0;      // first instruction; 0 until defined
    std::uint8_t isPrototype = 0;      // declaration ending in ";", or a system call
    std::uint8_t isSystemCall = 0;
    std::uint8_t returnsByte = 0;      // "byte" (1) or "void" (0)
    std::uint32_t systemCallNumber = 0;
    TList<TParameter> parameters;      // in the order written
    TList<TLabel> labels;              // sorted by name
    TStack breakTargets;
    TStack continueTargets;
    TTempPool temps;

    explicit TFunction(TString functionName) : TObj("Function"), name(std::move(functionName)) {}
    TFunction(const TFunction& other) = default;
    TFunction& operator=(const TFunction& other) = default;
    ~TFunction() = default;

    // "$T_<name>_<n>": the function's n-th temporary byte.
    TString TempName(unsigned n) const;
    // "$P_<name>_<n>": the RAM byte that carries parameter n.
    TString ParamName(unsigned n) const;
};

// "$S_<n>": system register n (RAM byte n).
TString SystemVarName(unsigned n);
