#include "compiler/TScript.h"

TVariable* TScript::AddVariable(TString name, std::int32_t size, std::uint8_t isArray) {
    TVariable* added = variables.AddUnique(TVariable(std::move(name), ramSize, size, isArray));
    ramSize += size;
    return added;
}
