// The named records of the script compiler's tables: pending call links,
// goto labels, constants, RAM and secret variables, and function parameters.
// Each begins with the object header followed by its name, the key of the
// table that holds it.
#pragma once

#include "objlib/TObj.h"
#include "objlib/TString.h"
#include "objlib/TValList.h"

// A call or jump still to be bound to a function's code address by name.
class TSymbolicLink : public TObj {
public:
    TString name;
    std::int32_t position = 0;   // first byte of the instruction to patch

    TSymbolicLink(TString linkName, std::int32_t site)
        : TObj("SymbolicLink"), name(std::move(linkName)), position(site) {}
};

// A goto label of one function.
class TLabel : public TObj {
public:
    TString name;
    std::uint8_t defined = 0;    // 1 once the labelled statement is compiled
    std::int32_t address = 0;    // code position of the labelled statement
    TValList<unsigned int> uses; // jumps that name this label

    explicit TLabel(TString labelName, std::uint8_t isDefined = 0, std::int32_t at = 0)
        : TObj("Label"), name(std::move(labelName)), defined(isDefined), address(at) {}

    void AddUse(int site) { uses.Insert(uses.count, static_cast<unsigned>(site)); }
};

// A named compile-time byte value.
class TConstant : public TObj {
public:
    TString name;
    std::int32_t value = 0;      // 0..255

    TConstant(TString constantName, std::int32_t constantValue)
        : TObj("Constant"), name(std::move(constantName)), value(constantValue) {}
};

// A RAM variable, or a secret (then address is its offset in the secret area).
class TVariable : public TObj {
public:
    TString name;
    std::uint8_t isArray = 0;
    std::int32_t address = 0;
    std::int32_t size = 1;

    TVariable(TString variableName, std::int32_t at, std::int32_t bytes = 1, std::uint8_t array = 0)
        : TObj("Variable"), name(std::move(variableName)), isArray(array), address(at), size(bytes) {}
};

// One parameter of a function. A function's parameter list keeps the order of
// declaration: parameter k is carried by the RAM byte $P_<function>_<k>.
class TParameter : public TObj {
public:
    static constexpr bool kDeclarationOrder = true;

    TString name;
    TVariable* variable = nullptr;  // the carrying RAM byte, not owned; null until defined
    std::uint8_t byReference = 0;

    explicit TParameter(TString parameterName, std::uint8_t reference = 0, TVariable* carrier = nullptr)
        : TObj("Parameter"), name(std::move(parameterName)), variable(carrier), byReference(reference) {}
};
