#include "compiler/TFunction.h"

namespace {

TString Generated(const char* prefix, const TString& name, unsigned n) {
    TString text(prefix);
    text += name.c_str();
    text += "_";
    text += TString(n).c_str();
    return text;
}

}  // namespace

TString TFunction::TempName(unsigned n) const { return Generated("$T_", name, n); }

TString TFunction::ParamName(unsigned n) const { return Generated("$P_", name, n); }

TString SystemVarName(unsigned n) {
    TString text("$S_");
    text += TString(n).c_str();
    return text;
}
