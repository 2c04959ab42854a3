// The script compiler over arbitrary source text: every input either compiles
// into an image that fits the reader's memory, with every jump and call
// landing on an instruction inside the code, or throws one text error and
// leaves the image as it was.
//
// The input is the main file "fuzz.zyn.c". A line "#####" splits off the rest
// as the include file "inc.zyn.h"; "reader.zyn.h" declares a few system calls.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/CompileScript.h"
#include "objlib/ConfigImage.h"

namespace {

constexpr int kScriptArea = 0x19C;
constexpr int kScriptSize = 596;
constexpr int kSecretArea = 2;
constexpr int kSecretSize = 62;

// As tests/compiler/golden/reader.zyn.h, whose scripts seed the corpus, and one more.
const char* const kReaderHeader =
    "void led(byte colour) system 1;\n"
    "void beep(byte tone, byte length) system 2;\n"
    "void sleep(byte ticks) system 3;\n"
    "byte key() system 4;\n"
    "void send(byte value) system 5;\n"
    "byte readBlock(byte sector, byte block, byte &buffer) system 6;\n"
    "const byte OFF = 0, RED = 1, GREEN = 2, AMBER = RED | GREEN;\n"
    "byte get3(byte a, byte b, byte c) system 7;\n";

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

// Length of an instruction that the compiler emits, by its first byte; 0 for
// a byte that starts none.
unsigned InstructionLength(std::uint8_t op) {
    if (op == 0x00) return 1;
    if ((op & 0xFC) == 0x10 || (op & 0xFC) == 0x18) return 2;  // call, jmp
    if ((op & 0x78) == 0x20) return 3;                         // jz, jnz
    if (op == 0x28 || op == 0xA8) return 3;                    // not
    if ((op & 0x30) == 0x30 && (op & 0xC0) != 0xC0) return 4;  // ALU, never two immediates
    if ((op & 0xF0) == 0x50 || (op & 0xF8) == 0xD0) return 2;  // load a system register
    if (op == 0x60 || op == 0x64 || op == 0x68 || op == 0x6C || op == 0xE0 || op == 0xE8) return 3;
    if (op == 0x90) return 2;                                  // system call
    return 0;
}

// Every instruction decodes and every jump and call targets an instruction
// inside the code.
void CheckCode(const std::uint8_t* code, int size) {
    std::vector<bool> starts(static_cast<size_t>(size), false);
    std::vector<int> targets;
    for (int at = 0; at < size;) {
        const std::uint8_t op = code[at];
        const unsigned length = InstructionLength(op);
        if (length == 0 || at + static_cast<int>(length) > size) Fail("bad instruction at", std::to_string(at));
        starts[static_cast<size_t>(at)] = true;
        const bool jumps = (op & 0xF0) == 0x10 || (op & 0x78) == 0x20;
        if (jumps) targets.push_back(((op & 3) << 8) | code[at + 1]);
        at += static_cast<int>(length);
    }
    for (const int target : targets) {
        if (target >= size || !starts[static_cast<size_t>(target)]) Fail("jump outside", std::to_string(target));
    }
    if (size < 3 || (code[0] & 0xFC) != 0x18) Fail("no jump to main");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TSourceFileMap includes = {{"reader.zyn.h", kReaderHeader}};
    const size_t split = text.find("\n#####\n");
    if (split != std::string_view::npos) {
        includes["inc.zyn.h"] = std::string(text.substr(split + 7));
        text = text.substr(0, split);
    }

    std::array<std::uint8_t, kConfigSize> image;
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::array<std::uint8_t, kConfigSize> before = image;
    int secretCount = 12345;

    TScriptSize compiled;
    try {
        compiled = CompileScriptText("fuzz.zyn.c", text, includes, image.data(), secretCount, true);
    } catch (const char* message) {
        if (!message || !*message || std::strlen(message) >= 200) Fail("bad error text");
        if (image != before || secretCount != 12345) Fail("image changed by a failure", message);
        return 0;
    }

    if (compiled.code > kScriptSize || compiled.ram > 128 || compiled.secrets > kSecretSize) Fail("too large");
    if (secretCount != compiled.secrets) Fail("secret count");
    const std::uint8_t* code = image.data() + kScriptArea;
    for (int i = compiled.code; i < kScriptSize; ++i) {
        if (code[i] != 0xFF) Fail("script padding");
    }
    for (int i = compiled.secrets; i < kSecretSize; ++i) {
        if (image[static_cast<size_t>(kSecretArea + i)] != 0xFF) Fail("secret padding");
    }
    for (int a = 0; a < kConfigSize; ++a) {
        const bool script = a >= kScriptArea && a < kScriptArea + kScriptSize;
        const bool secret = a >= kSecretArea && a < kSecretArea + kSecretSize;
        if (!script && !secret && image[static_cast<size_t>(a)] != before[static_cast<size_t>(a)]) {
            Fail("byte outside the areas", std::to_string(a));
        }
    }
    CheckCode(code, compiled.code);
    return 0;
}
