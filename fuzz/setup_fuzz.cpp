// The setup file importer over arbitrary text: every input either fails with
// one text error of at most 199 characters and leaves ConfigImage and
// SecretCount byte for byte as they were, or is read whole; then the setup
// shown on the pages, exported and imported again, gives the same setup bytes
// and the same file.
//
// The input is the main file "fuzz.zyn.cfg". A line "#####" splits off the
// rest as the include file "inc.zyn.cfg"; the scripts "ok.zyn.c" (with
// secrets) and "bad.zyn.c" (with a compile error) can be named by ScriptFile.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/SetupFile.h"
#include "app/core/SetupPages.h"
#include "objlib/ConfigImage.h"
#include "reader/ConfigMemory.h"

namespace {

const char* const kOkScript =
    "secret byte pin[] = {'1', '9', '8', '4'};\n"
    "byte i;\n"
    "void main() { i = pin[2] + 1; }\n";
const char* const kBadScript = "void main() { i = ; }\n";

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

using TImage = std::array<unsigned char, kConfigSize>;

// An image with a valid setup, firmware V4.30 and some of everything.
TImage BaseImage() {
    TImage image;
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 3);
    image[kCfgV24Byte] = 0x27;
    image[kCfgSoundByte] = 0x22;
    image[kCfgModeByte] = 0x96;
    image[kCfgKeyRate] = 50;
    image[kCfgKeyRate + 1] = 0;
    image[kCfgKeyCount] = 3;
    image[kCfgFirmwareVersion] = 0x30;
    image[kCfgFirmwareVersion + 1] = 0x04;
    return image;
}
constexpr int kBaseSecrets = 5;

// The setup as a reader would get it after the pages showed it: the setup
// bytes as CollectSetup forms them, the used key entries, the script and the
// used secrets.
std::vector<unsigned char> SetupBytes(const TPageValues& pages) {
    std::vector<unsigned char> bytes;
    bytes.push_back(ModeByteOf(pages, ConfigImage[kCfgModeByte]));
    bytes.push_back(SoundByteOf(pages, ConfigImage[kCfgSoundByte]));
    bytes.push_back(GetV24Settings(pages));
    const unsigned rate = KeyRateOfIndex(pages.rateIndex);
    bytes.push_back(static_cast<unsigned char>(rate & 0xFF));
    bytes.push_back(static_cast<unsigned char>(rate >> 8));
    bytes.push_back(ConfigImage[kCfgKeyCount]);
    bytes.insert(bytes.end(), ConfigImage + kCfgKeyCodes, ConfigImage + kCfgKeyCodes + 3 * KeyEntryCount());
    bytes.insert(bytes.end(), ConfigImage + kCfgScript, ConfigImage + kCfgScript + kCfgScriptSize);
    bytes.push_back(static_cast<unsigned char>(SecretCount));
    bytes.insert(bytes.end(), ConfigImage + kCfgSecretBytes, ConfigImage + kCfgSecretBytes + SecretCount);
    return bytes;
}

void SetImage(const TImage& image, int secrets) {
    std::memcpy(ConfigImage, image.data(), image.size());
    SecretCount = secrets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TSourceFileMap files = {{"ok.zyn.c", kOkScript}, {"bad.zyn.c", kBadScript}};
    const size_t split = text.find("\n#####\n");
    if (split != std::string_view::npos) {
        files["inc.zyn.cfg"] = std::string(text.substr(split + 7));
        text = text.substr(0, split);
    }

    static const TImage base = BaseImage();
    SetImage(base, kBaseSecrets);
    try {
        ImportSetupText("fuzz.zyn.cfg", text, files);
    } catch (const char* message) {
        if (!message || !*message || std::strlen(message) > 199) Fail("bad error text");
        if (std::memcmp(ConfigImage, base.data(), base.size()) != 0 || SecretCount != kBaseSecrets)
            Fail("image changed by a failed import", message);
        return 0;
    }

    if (ConfigImage[kCfgKeyCount] > kMaxKeyEntries) Fail("key count");
    if (SecretCount < 0 || SecretCount > kCfgMaxSecrets) Fail("secret count");
    for (int a = kCfgDeviceInfo; a < kConfigSize; ++a) {
        if (ConfigImage[a] != base[static_cast<size_t>(a)]) Fail("device information changed");
    }

    TPageValues shown;
    ApplySetup(shown);
    const std::vector<unsigned char> first = SetupBytes(shown);
    const std::string exported = SetupFileText(shown);

    SetImage(base, kBaseSecrets);
    try {
        ImportSetupText("export.zyn.cfg", exported);
    } catch (const char* message) {
        Fail("exported file not read back", std::string(message) + "\n" + exported);
    }
    TPageValues again;
    ApplySetup(again);
    if (SetupBytes(again) != first) Fail("setup bytes differ after the round trip", exported);
    if (SetupFileText(again) != exported) Fail("export differs after the round trip", exported);
    return 0;
}
