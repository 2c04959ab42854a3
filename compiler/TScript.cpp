#include "compiler/TScript.h"

#include "objlib/ConfigImage.h"
#include "objlib/Errors.h"
#include "objlib/LogChannel.h"

namespace {

// Where the script and the secrets lie in the configuration memory.
constexpr int kScriptArea = 0x19C;
constexpr int kSecretArea = 2;

// In 64 bits every count fits; in 32 the product would wrap past about
// 42.9 million bytes, far beyond what the 1 MB source bound lets through.
unsigned long long Percent(int used, int available) {
    return static_cast<unsigned long long>(used) * 100u / static_cast<unsigned long long>(available);
}

// Copies the low bytes of values into area and fills the rest with 0xFF.
void Fill(unsigned char* area, int size, const TValList<unsigned int>& values) {
    for (int i = 0; i < size; ++i) area[i] = i < values.count ? static_cast<unsigned char>(values[i] & 0xFF) : 0xFF;
}

}  // namespace

TVariable* TScript::AddVariable(TString name, std::int32_t size, std::uint8_t isArray) {
    TVariable* added = variables.AddUnique(TVariable(std::move(name), ramSize, size, isArray));
    ramSize += size;
    return added;
}

void TScript::PrintOccupiedSpace() const {
    LogInfo(&ProtocolLog, "Occupied Space:\n");
    LogInfo(&ProtocolLog, "ROM: %llu%%\n", Percent(code.Size(), kScriptRomSize));
    LogInfo(&ProtocolLog, "RAM: %llu%%\n", Percent(ramSize, kScriptRamSize));
    LogInfo(&ProtocolLog, "Secret: %llu%%\n", Percent(secretBytes.Size(), kScriptSecretSize));
}

void TScript::StoreImage() const { StoreImage(ConfigImage, SecretCount); }

void TScript::StoreImage(unsigned char* image, int& secretCount) const {
    if (code.Size() > kScriptRomSize) ThrowText("%s", kRomSpaceExceeded);
    if (ramSize > kScriptRamSize) ThrowText("%s", kRamSpaceExceeded);
    if (secretBytes.Size() > kScriptSecretSize) ThrowText("%s", kSecretSpaceExceeded);
    Fill(image + kScriptArea, kScriptRomSize, code.bytes);
    Fill(image + kSecretArea, kScriptSecretSize, secretBytes.bytes);
    secretCount = secretBytes.Size();
}
