// The compilation unit: the tables of one script, its RAM use, its secret
// bytes and its program code. Lives for one compilation.
#pragma once

#include "compiler/TCode.h"
#include "compiler/TFunction.h"
#include "compiler/TSymbols.h"
#include "objlib/TSymbolTable.h"

// Memory of the reader's script machine.
constexpr int kScriptRomSize = 596;
constexpr int kScriptRamSize = 128;
constexpr int kScriptSecretSize = 62;

// What a compilation says when a memory area cannot hold the script.
inline constexpr const char* kRomSpaceExceeded = "Occupied space in ROM exceeds available space";
inline constexpr const char* kRamSpaceExceeded = "Occupied space in RAM exceeds available space";
inline constexpr const char* kSecretSpaceExceeded = "Occupied secret space exceeds available space";

class TScript : public TObj {
public:
    TSymbolTable<TConstant> constants;
    TSymbolTable<TVariable> variables;  // RAM variables, the generated $S_, $P_, $T_ ones included
    std::int32_t ramSize = 0;           // RAM bytes allocated, the address of the next one
    TSymbolTable<TVariable> secrets;    // address = offset in the secret area
    TCode secretBytes;                  // only its byte list: the secret values in order
    TSymbolTable<TFunction> functions;
    TCode code;                         // the program

    TScript() : TObj("Script") {}
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;
    ~TScript() = default;

    // Adds a RAM variable of size bytes at ramSize and grows ramSize. The
    // RAM limit is tested only when the script is stored.
    TVariable* AddVariable(TString name, std::int32_t size = 1, std::uint8_t isArray = 0);

    // "Occupied Space:" and the ROM, RAM and secret percentages on ProtocolLog.
    void PrintOccupiedSpace() const;
    // Tests the three memory limits, then stores code and secrets into
    // ConfigImage and sets SecretCount. Nothing changes when a limit is exceeded.
    void StoreImage() const;
    // The same into image (kConfigSize bytes) and secretCount.
    void StoreImage(unsigned char* image, int& secretCount) const;
};
