// Whole scripts against their expected disassembly: every golden/<name>.zyn.c
// beside golden/<name>.dis. The headers golden/*.zyn.h are the include files.
// ZYN_UPDATE_GOLDEN=1 writes the .dis files anew from what the compiler makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compiler/CompileFixture.h"

namespace {

using namespace compiler_test;

// Scripts and headers are looked up only directly in this directory, because directory_iterator
// does not descend into subdirectories.
const std::filesystem::path kGolden = std::filesystem::path(ZYN_TEST_DATA) / "golden";

// Binary mode keeps the bytes as they are, so the comparison sees line endings exactly as they are
// stored in the .dis file.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The size check comes first so the start position given to compare cannot go below zero; for
// "a.zyn.c" against ".zyn.c" the comparison starts at position 1.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Golden, ScriptsCompileToTheirDisassembly) {
    TSourceFileMap headers;
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(kGolden)) {
        const std::string name = entry.path().filename().string();
        // Headers are keyed by their bare file name and the same map is handed to the compilation
        // of every script.
        if (EndsWith(name, ".zyn.h")) headers[name] = ReadAll(entry.path());
        if (EndsWith(name, ".zyn.c")) scripts.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting keeps the scripts, and any failures, in a fixed
    // order.
    std::sort(scripts.begin(), scripts.end());
    // Requiring at least three scripts stops an empty or misplaced directory from passing with
    // nothing checked.
    ASSERT_GE(scripts.size(), 3u);
    const bool update = std::getenv("ZYN_UPDATE_GOLDEN") != nullptr;

    for (const auto& script : scripts) {
        const std::string name = script.filename().string();
        const Compiled c = Compile(ReadAll(script), headers, name.c_str());
        ASSERT_TRUE(c.ok()) << name << ": " << c.error;
        // 596 bytes is ScriptMachine::kCodeMax, as the script machine test shows, and 128 is the
        // size of the machine's RAM, so every script must fit the machine.
        EXPECT_LE(c.code().size(), 596u) << name;
        EXPECT_LE(c.script->ramSize, 128) << name;
        const auto bytes = c.codeBytes();
        const std::string text = Disassemble(bytes.data(), bytes.size(), DisasmBytes);
        std::filesystem::path expected = script;
        // The first call strips ".c" and the second replaces ".zyn", so "blink.zyn.c" becomes
        // "blink.zyn" and then "blink.dis".
        expected.replace_extension("").replace_extension(".dis");
        // In update mode each expectation is rewritten and nothing is compared, so a changed
        // disassembly cannot fail this run.
        if (update) {
            std::ofstream(expected, std::ios::binary) << text;
            continue;
        }
        EXPECT_EQ(text, ReadAll(expected)) << name << " (ZYN_UPDATE_GOLDEN=1 writes the expectation anew)";
    }
}

}  // namespace
