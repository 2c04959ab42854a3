// Imports setup files and compiles scripts of 100,000 and 800,000 lines and
// prints the time of each with the ratio of the long one to the short one.
// Goals: every ratio at most 10 (linear time gives about 8), and 800,000
// empty lines imported in well under a second (250 ms here).
//
// An empty line costs little more than its heap record, so its ratio is
// bound by what the machine's caches make of 8 times as many records, which
// can be above 8. The benchmark measures that floor too (a bare list of as
// many empty source lines, built, walked and deleted) and allows the empty
// lines the same margin over it as 10 gives over 8.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/core/SetupFile.h"
#include "compiler/CompileScript.h"
#include "platform/Clock.h"

namespace {

constexpr int kShort = 100000;
constexpr int kLong = 800000;
constexpr double kMaxRatio = 10.0;
constexpr double kLinearRatio = 8.0;
constexpr double kMaxEmptyImportMs = 250.0;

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

// One main function whose body is straight-line statements, blank lines and
// comments (a jump could not reach that far).
std::string Script(int lines) {
    return Text("byte a, b, c, d[4];\nvoid main()\n{\n",
                {"  a = b + c * 3;\n", "\n", "  // comment\n", "  c = d[a & 3] - (a << 1);\n", "  b += 'x';\n",
                 "  d[1] = a ^ 0x5A; // note\n"},
                "}\n", lines);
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

// Milliseconds per op: the best of seven samples after one op to warm up,
// each sample repeat ops in a row (so that the clock's milliseconds are fine
// enough for the short files).
double BestMs(int repeat, const std::function<void()>& op) {
    op();
    double best = 1e300;
    for (int k = 0; k < 7; ++k) {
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

// Times op for the short and the long count and prints one line.
TResult Measure(const char* name, const std::function<void(int)>& op, double goal) {
    TResult r{BestMs(kLong / kShort, [&] { op(kShort); }), BestMs(1, [&] { op(kLong); })};
    std::printf("%s: %d lines %.1f ms, %d lines %.1f ms, ratio %.1f", name, kShort, r.shortMs, kLong, r.longMs,
                r.Ratio());
    if (goal > 0) std::printf(" (goal %.1f)", goal);
    std::printf("\n");
    return r;
}

// The same for the files that make writes, read by op.
TResult MeasureFiles(const std::filesystem::path& dir, const char* name, std::string (*make)(int),
                     void (*op)(const char*), double goal) {
    const std::string paths[] = {(dir / "short.txt").string(), (dir / "long.txt").string()};
    std::ofstream(paths[0], std::ios::binary) << make(kShort);
    std::ofstream(paths[1], std::ios::binary) << make(kLong);
    return Measure(name, [&](int lines) { op(paths[lines == kShort ? 0 : 1].c_str()); }, goal);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/zyn_textread_bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path dir = pattern;
    bool ok = true;
    try {
        const double floor = Measure("line_list", LineList, 0).Ratio();
        const double emptyGoal = std::max(kMaxRatio, floor * kMaxRatio / kLinearRatio);
        const TResult empty = MeasureFiles(dir, "import_empty_lines", EmptySetup, Import, emptyGoal);
        std::printf("import_empty_lines: %d lines in %.0f ms (goal %.0f ms)\n", kLong, empty.longMs,
                    kMaxEmptyImportMs);
        ok &= empty.Ratio() <= emptyGoal && empty.longMs < kMaxEmptyImportMs;
        ok &= MeasureFiles(dir, "import_entries", EntrySetup, Import, kMaxRatio).Ratio() <= kMaxRatio;
        ok &= MeasureFiles(dir, "compile_statements", Script, Compile, kMaxRatio).Ratio() <= kMaxRatio;
    } catch (const char* message) {
        std::fprintf(stderr, "failed: %s\n", message);
        ok = false;
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
