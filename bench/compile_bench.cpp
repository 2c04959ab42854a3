// Compiles the largest script that fits the reader (close to 596 bytes of
// code) and a long source of declarations and expressions, and prints the
// time per compilation and the source lines per second. Goal: the largest
// script in under 1 ms. With --short, each is compiled once and no goal
// is tested.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ShortRun.h"
#include "compiler/CompileScript.h"
#include "objlib/ConfigImage.h"
#include "platform/Clock.h"

namespace {

const char* const kHeader =
    "void led(byte colour) system 1;\n"
    "void beep(byte tone, byte length) system 2;\n"
    "byte key() system 4;\n"
    "const byte RED = 1, GREEN = 2, SIZE = 8;\n"
    "secret byte pin[] = {1, 9, 8, 4};\n"
    "byte a, b, c, i, arr[SIZE];\n"
    "byte f(byte x, byte y) { return x * 3 + y; }\n"
    "byte g(byte x) { return x ^ 0x5A; }\n"
    "void main()\n{\n";

const char* const kStatements[] = {
    "    a = arr[i & 7] + b * c;\n",
    "    if (a > b) led(RED); else led(GREEN);\n",
    "    for (i = 0; i < SIZE; i += 1) arr[i] = f(i, a);\n",
    "    while (b < 10) { b += g(b); if (b == 7) break; }\n",
    "    switch (key()) { case 1: a = 1; break; case 2: beep(a, b); break; default: c = !c; }\n",
    "    c = f(a, g(b)) - g(c) * 2;\n",
    "    beep(g(a) + 1, f(b, c));\n",
    "    do { c -= 1; } while (c > 3);\n",
};

int CodeSize(const std::string& text) {
    std::vector<unsigned char> image(kConfigSize);
    int secrets = 0;
    try {
        return CompileScriptText("largest.zyn.c", text, {}, image.data(), secrets).code;
    } catch (const char*) {
        return -1;
    }
}

// The header and as many statements as fit into the script area, topped up
// with small ones.
std::string Largest() {
    std::string body;
    for (int k = 0;; ++k) {
        const std::string longer = body + kStatements[k % std::size(kStatements)];
        if (CodeSize(kHeader + longer + "}\n") < 0) break;
        body = longer;
    }
    for (const char* small : {"    a += 1;\n", "    a = b;\n"}) {
        while (CodeSize(kHeader + body + small + "}\n") >= 0) body += small;
    }
    return kHeader + body + "}\n";
}

// A long source: constants, variables and functions whose bodies are
// expression statements; main comes first so that nothing jumps far. Code
// ends at 1024 bytes, so only the first bodies functions have a body, the
// others are prototypes.
std::string Long(int functions, int bodies) {
    std::string text = "void main() { }\nbyte v0, v1, v2, v3, buf[16];\n";
    for (int k = 0; k < functions; ++k) {
        const std::string n = std::to_string(k);
        text += "const byte K" + n + " = " + n + " * 3 + 1;\n";
        text += "byte w" + n + ";\n";
        text += "void fn" + n + "(byte p, byte &q)";
        if (k >= bodies) {
            text += ";\n";
            continue;
        }
        text += "\n{\n";
        text += "    w" + n + " = (p + K" + n + ") * v1 - buf[p & 15];\n";
        text += "    q += w" + n + " << 2 | v2 & 0x0F;\n";
        text += "    buf[v0 & 15] = !q && (v3 >= K" + n + " || p != w" + n + ");\n";
        text += "}\n";
    }
    return text;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Runs op runs times; the mean milliseconds per run.
template <typename Op>
double MeanMs(int runs, Op op) {
    const std::uint64_t start = platform::NowMs();
    for (int k = 0; k < runs; ++k) op();
    return static_cast<double>(platform::NowMs() - start) / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = ShortRun(argc, argv);
    try {
        const std::string largest = Largest();
        std::vector<unsigned char> image(kConfigSize);
        int secrets = 0;
        TScriptSize size;
        const double perScript = MeanMs(quick ? 1 : 2000, [&] {
            size = CompileScriptText("largest.zyn.c", largest, {}, image.data(), secrets);
        });
        std::printf("compile_largest: %.3f ms per script (%d code bytes, %d RAM, %d lines; goal 1 ms)\n", perScript,
                    size.code, size.ram, Lines(largest));

        const std::string text = Long(2000, 12);
        const double perLong = MeanMs(quick ? 1 : 5, [&] {
            TSourceText source;
            source.ReadText("long.zyn.c", text);
            TScript script;
            CompileSource(source, script);
        });
        std::printf("compile_long: %.1f ms for %d lines, %.0f lines/s\n", perLong, Lines(text),
                    Lines(text) / (std::max(perLong, 0.001) / 1000.0));
        return quick || perScript < 1.0 ? 0 : 1;
    } catch (const char* message) {
        std::fprintf(stderr, "failed: %s\n", message);
        return 1;
    }
}
