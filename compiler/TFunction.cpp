/*
 * Builds the generated names of a function's temporaries and parameters and of system registers,
 * and merges the effects of calls.
 */
#include "compiler/TFunction.h"

#include <algorithm>

#include "compiler/TCode.h"

namespace {

// Prefix "$T_", number 3 and n 0 give "$T_3_0".
TString Generated(const char* prefix, std::uint32_t number, unsigned n) {
    TString text(prefix);
    text += TString(number).c_str();
    text += "_";
    text += TString(n).c_str();
    return text;
}

}  // namespace

TString TFunction::TempName(unsigned n) const { return Generated("$T_", number, n); }

TString TFunction::ParamName(unsigned n) const { return Generated("$P_", number, n); }

TString SystemVarName(unsigned n) {
    TString text("$S_");
    text += TString(n).c_str();
    return text;
}

void TCallEffects::Merge(const TCallEffects& other) {
    // Merging keeps the larger register count and the union of entered functions.
    registers = std::max(registers, other.registers);
    unknown = unknown || other.unknown;
    enters |= other.enters;
}

// Unknown effects count as all 8 system registers.
int TCallEffects::Registers() const { return unknown ? kSystemRegisters : registers; }

bool TCallEffects::MayEnter(const TFunction& function) const {
    // A prototype counts as entered only when the effects are unknown.
    return unknown || (!function.isPrototype && enters.test(static_cast<size_t>(function.codeAddress)));
}
