// Imports setup files and compiles scripts of a long and an eighth as many
// lines, the long ones as many as fit the text bound (800,000 empty lines,
// 50,000 setup entries, 40,000 script declarations), and prints the time of
// each with the ratio of the long one to the short one. Goals: every ratio at
// most 10 (linear time gives about 8), and 800,000 empty lines imported in
// well under a second (250 ms here).
//
// An empty line costs little more than its heap record, so its ratio is
// bound by what the machine's caches make of 8 times as many records, which
// can be above 8. The benchmark measures that floor too (a bare list of as
// many empty source lines, built, walked and deleted) and allows the empty
// lines the same margin over it as 10 gives over 8. So do the declarations,
// whose records fill tables 8 times as large.
//
// "--short" takes one sample of each and tests no goal.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/core/SetupFile.h"
#include "bench/ShortRun.h"
#include "compiler/CompileScript.h"
#include "platform/Clock.h"

namespace {

constexpr int kLong = 800000;
constexpr int kLongEntries = 50000;
constexpr int kLongDeclarations = 40000;
constexpr int kShortPart = 8;  // the short text has an eighth of the lines
constexpr double kMaxRatio = 10.0;
constexpr double kLinearRatio = 8.0;
constexpr double kMaxEmptyImportMs = 250.0;

int samples = 7;

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// first, then the lines of cycle over and over, then last: lines in all.
std::string Text(const std::string& first, std::initializer_list<const char*> cycle, const std::string& last,
                 int lines) {
    std::string text = first;
    const int body = lines - LineCount(first) - LineCount(last);
    for (int i = 0; i < body; ++i) text += *(cycle.begin() + i % static_cast<int>(cycle.size()));
    return text + last;
}

std::string EmptySetup(int lines) { return Text("DODUZAVIZERAZ\n", {"\n"}, "", lines); }

std::string EntrySetup(int lines) {
    return Text("DODUZAVIZERAZ\n",
                {"OperationMode=1\n", "V24Baudrate = 9600 // rate\n", "V24Parity=EVEN\n", "StartupLEDGreen=BLINK\n",
                 "KeyRate=0x14\n", "\n", "Secrets= 1 2 3 '4'\n", "KeyCodes=65 0 4; 66 2 5;\n"},
                "", lines);
}

// Declarations, blank lines and comments, then main: code is bound to 1024
// bytes, so a long script declares more than it computes.
std::string Script(int lines) {
    std::string text;
    for (int i = 0; i < lines - 1; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0: text += "const byte K" + n + " = " + n + " % 7 + 1; // note\n"; break;
        case 1: text += "\n"; break;
        case 2: text += "void f" + n + "(byte p, byte &q);\n"; break;
        default: text += "  // comment\n"; break;
        }
    }
    return text + "void main() { }\n";
}

void Import(const char* path) { ImportSetupFile(path); }

void Compile(const char* path) {
    TSourceText source;
    source.ReadFile(path);
    TScript script;
    CompileSource(source, script);
}

// A list of lines empty source lines, walked once and deleted.
void LineList(int lines) {
    TFile file(TString("empty"));
    TList<TSourceLine> list;
    for (int n = 1; n <= lines; ++n) list.InsertAt(list.Count(), new TSourceLine(&file, n, TString()));
    int length = 0;
    for (const TSourceLine* line : list) length += line->text.length;
    if (length != 0) std::abort();
}

// Milliseconds per op: the best of the samples after one op to warm up,
// each sample repeat ops in a row (so that the clock's milliseconds are fine
// enough for the short files).
double BestMs(int repeat, const std::function<void()>& op) {
    if (samples > 1) op();
    double best = 1e300;
    for (int k = 0; k < samples; ++k) {
        const std::uint64_t start = platform::NowMs();
        for (int r = 0; r < repeat; ++r) op();
        best = std::min(best, static_cast<double>(platform::NowMs() - start) / repeat);
    }
    return best;
}

struct TResult {
    double shortMs;
    double longMs;
    double Ratio() const { return longMs / shortMs; }
};

// Times op for an eighth of lines and for lines, and prints one line.
TResult Measure(const char* name, int lines, const std::function<void(int)>& op, double goal) {
    const int few = lines / kShortPart;
    TResult r{BestMs(kShortPart, [&] { op(few); }), BestMs(1, [&] { op(lines); })};
    std::printf("%s: %d lines %.1f ms, %d lines %.1f ms, ratio %.1f", name, few, r.shortMs, lines, r.longMs,
                r.Ratio());
    if (goal > 0) std::printf(" (goal %.1f)", goal);
    std::printf("\n");
    return r;
}

// The same for the files that make writes, read by op.
TResult MeasureFiles(const std::filesystem::path& dir, const char* name, int lines, std::string (*make)(int),
                     void (*op)(const char*), double goal) {
    const std::string paths[] = {(dir / "short.txt").string(), (dir / "long.txt").string()};
    std::ofstream(paths[0], std::ios::binary) << make(lines / kShortPart);
    std::ofstream(paths[1], std::ios::binary) << make(lines);
    return Measure(name, lines, [&](int n) { op(paths[n == lines ? 1 : 0].c_str()); }, goal);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = ShortRun(argc, argv);
    if (quick) samples = 1;
    std::string pattern = (std::filesystem::temp_directory_path() / "zyn_textread_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern;
    bool ok = true;
    bool failed = false;
    try {
        const double floor = Measure("line_list", kLong, LineList, 0).Ratio();
        const double recordGoal = std::max(kMaxRatio, floor * kMaxRatio / kLinearRatio);
        const TResult empty = MeasureFiles(dir, "import_empty_lines", kLong, EmptySetup, Import, recordGoal);
        std::printf("import_empty_lines: %d lines in %.0f ms (goal %.0f ms)\n", kLong, empty.longMs,
                    kMaxEmptyImportMs);
        ok &= empty.Ratio() <= recordGoal && empty.longMs < kMaxEmptyImportMs;
        ok &= MeasureFiles(dir, "import_entries", kLongEntries, EntrySetup, Import, kMaxRatio).Ratio() <= kMaxRatio;
        ok &= MeasureFiles(dir, "compile_declarations", kLongDeclarations, Script, Compile, recordGoal).Ratio() <=
              recordGoal;
    } catch (const char* message) {
        std::fprintf(stderr, "failed: %s\n", message);
        ok = false;
        failed = true;
    }
    std::filesystem::remove_all(dir);
    return ok || (quick && !failed) ? 0 : 1;
}
