// Imports and compiles the costliest inputs that fit the source text bound
// (TSourceText::kMaxTextBytes) through the application's entries, each in a
// child process of its own, and prints a table of the time and the peak
// memory (the child's maximum resident set, its few MB of program included)
// of each. Goal: every input within 2 s and 256 MB.
//
// The shapes: line ends; one line as long as the bound; prototypes,
// variables and constants with random names, and variables and constants
// with the shortest names; a header included as often as the file limit
// allows; a setup file that compiles a small script over and over, one
// whose scripts each include an empty header as often as one text may (the
// file limit counts per import, so both stop at it), and one that compiles
// a script of 1 KB as often as the file limit allows; one function with as
// many parameters as fit, and a call that passes an expression to each;
// functions with long names and many parameters or temporaries, in a script
// and in a script that a setup file names; goto labels, and label
// definitions; a chain of functions, each calling the one before.
//
// A child runs under an address space limit and a time limit (first argument,
// seconds, default 60), so that a shape far beyond the goal ends as "out of
// memory" or "time limit" in its row instead of taking the machine. A second
// argument makes the inputs that many bytes long instead of the bound.
// "--short" (before them) tests no goal: it fails only when a child does not
// end with a result, by a crash, the time limit or the address space limit.
// Under AddressSanitizer, which reserves its shadow memory as address space,
// there is no address space limit.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/core/SetupFile.h"
#include "bench/ShortRun.h"
#include "compiler/CompileScript.h"
#include "compiler/TSourceText.h"
#include "platform/Clock.h"

namespace {

constexpr double kGoalMs = 2000.0;
constexpr double kGoalMb = 256.0;
constexpr rlim_t kAddressLimit = rlim_t{4} << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

// The size of the inputs: the text bound, unless the second argument gives
// another number of bytes.
std::size_t inputBytes = static_cast<std::size_t>(TSourceText::kMaxTextBytes);

// Seven lower-case letters, different for every k below 26^7 and spread
// over the alphabet: k times a number prime to 26^7, in base 26.
std::string RandomName(int k) {
    constexpr std::uint64_t kNames = 8031810176;  // 26^7
    std::uint64_t x = static_cast<std::uint64_t>(k) * 3141592653ull % kNames;
    std::string name(7, 'a');
    for (char& c : name) {
        c = static_cast<char>('a' + x % 26);
        x /= 26;
    }
    return name;
}

// The k-th of the shortest names: a letter or "_", then letters, digits
// and "_".
std::string ShortName(int k) {
    static const std::string kFirst = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const std::string kNext = kFirst + "0123456789";
    const int first = static_cast<int>(kFirst.size());
    const int next = static_cast<int>(kNext.size());
    std::string name(1, kFirst[static_cast<size_t>(k % first)]);
    for (k /= first; k > 0; k = (k - 1) / next) name += kNext[static_cast<size_t>((k - 1) % next)];
    return name;
}

// A line end after every 64th item of a list.
std::string Wrap(int k) { return k % 64 == 63 ? "\n" : ""; }

// head, then item(k) for k = 0, 1, ... as long as tail still fits the bound
// behind them.
std::string Fill(const std::string& head, const std::function<std::string(int)>& item, const std::string& tail,
                 std::size_t bound = inputBytes) {
    std::string text = head;
    for (int k = 0;; ++k) {
        const std::string next = item(k);
        if (text.size() + next.size() + tail.size() > bound) break;
        text += next;
    }
    return text + tail;
}

// head, item as often as fits the bound with tail, then tail.
std::string Repeat(const std::string& head, const std::string& item, const std::string& tail) {
    std::string text = head;
    while (text.size() + item.size() + tail.size() <= inputBytes) text += item;
    return text + tail;
}

// The files of one input, the main file first: name and text; and how many
// bytes of text reading them takes (an include counts each time).
struct TInput {
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t textBytes = 0;
};

TInput Single(const char* name, std::string text) {
    const std::size_t bytes = text.size();
    return TInput{{{name, std::move(text)}}, bytes};
}

TInput Includes() {
    // The main file includes the header as often as the file limit allows;
    // the header takes what is left of the bound.
    const int includes = TSourceText::kMaxFiles - 1;
    std::string main;
    for (int k = 0; k < includes; ++k) main += "#include \"h.zyn.h\"\n";
    main += "void main() { }\n";
    const std::size_t share = (inputBytes - main.size()) / includes;
    std::string header = Fill("", [](int k) { return "void " + RandomName(k) + "();\n"; }, "", share);
    const std::size_t bytes = main.size() + includes * header.size();
    return TInput{{{"s.zyn.c", std::move(main)}, {"h.zyn.h", std::move(header)}}, bytes};
}

std::string Parameters() {
    // Half the bound for the parameters, half for the call.
    const std::string declaration = Fill(
        "byte a;\nvoid f(byte p0", [](int k) { return ",\n byte p" + std::to_string(k + 1); }, ") { }\n", inputBytes / 2);
    const auto parameters = std::count(declaration.begin(), declaration.end(), ',');
    std::string call = "void main() { f(a + 1";
    for (long k = 0; k < parameters; ++k) call += ",\n a + 1";
    return declaration + call + "); }\n";
}

// A function with a name of nameBytes and up to count parameters with the
// shortest names, as many as the bound leaves room for: a prototype, or a
// definition that main calls.
std::string LongNamed(std::size_t nameBytes, int count, bool definition) {
    const std::string tail = definition ? ") { }\nvoid main() { }\n" : ");\nvoid main() { }\n";
    std::string text = "void " + std::string(nameBytes, 'f') + "(byte a";
    for (int k = 1; k < count; ++k) {
        const std::string next = ",byte " + ShortName(k) + Wrap(k);
        if (text.size() + next.size() + tail.size() > inputBytes) break;
        text += next;
    }
    return text + tail;
}

// A function with a name as long as fits that holds one temporary for each
// level of an expression nested as deeply as the compiler allows.
std::string LongNamedTemporaries() {
    std::string expression = "(a - b)";
    for (int k = 0; k < 72; ++k) expression = "((a - b) * " + expression + ")";
    const std::string head = "byte a; byte b; byte x;\nbyte ";
    const std::string body = "() { return " + expression + "; }\nvoid main() { x = ";
    const std::string tail = "(); }\n";
    const std::string name((inputBytes - head.size() - body.size() - tail.size()) / 2, 'f');
    return head + name + body + name + tail;
}

// A setup file that names script once.
TInput SetupOfScript(std::string script) {
    std::string setup = "DODUZAVIZERAZ\nScriptFile=\"t.zyn.c\"\n";
    const std::size_t bytes = setup.size() + script.size();
    return TInput{{{"s.zyn.cfg", std::move(setup)}, {"t.zyn.c", std::move(script)}}, bytes};
}

// A setup file that compiles script as often as the bound allows; script
// includes header (empty) as often as the file limit allows when includes.
TInput ScriptFiles(bool includes) {
    std::string script;
    if (includes) {
        for (int k = 1; k < TSourceText::kMaxFiles; ++k) script += "#include\"e\"\n";
    }
    script += "void main() { }\n";
    const std::string entry = "ScriptFile=\"t.zyn.c\"\n";
    std::string setup = "DODUZAVIZERAZ\n";
    std::size_t bytes = setup.size();
    while (bytes + entry.size() + script.size() <= inputBytes) {
        setup += entry;
        bytes += entry.size() + script.size();
    }
    return TInput{{{"s.zyn.cfg", std::move(setup)}, {"t.zyn.c", std::move(script)}, {"e", ""}}, bytes};
}

// A setup file that compiles a script as often as the file limit allows;
// the script, constants with random names, takes its share of the bound.
TInput ScriptFilesAtFileLimit() {
    const int entries = TSourceText::kMaxFiles - 1;
    std::string setup = "DODUZAVIZERAZ\n";
    for (int k = 0; k < entries; ++k) setup += "ScriptFile=\"t.zyn.c\"\n";
    const std::size_t share = setup.size() < inputBytes ? (inputBytes - setup.size()) / entries : 0;
    std::string script = Fill(
        "", [](int k) { return "const byte " + RandomName(k) + " = 1;\n"; }, "void main() { }\n", share);
    const std::size_t bytes = setup.size() + entries * script.size();
    return TInput{{{"s.zyn.cfg", std::move(setup)}, {"t.zyn.c", std::move(script)}}, bytes};
}

// head, then item(k) for k = 0 .. count-1, then tail: a shape of a given
// number of items, whatever the bound.
std::string Items(const std::string& head, const std::function<std::string(int)>& item, int count,
                  const std::string& tail) {
    std::string text = head;
    for (int k = 0; k < count; ++k) text += item(k);
    return text + tail;
}

// A definition of f with count parameters, and a call of f with as many
// arguments.
std::string DefinitionAndCall(int count) {
    const std::string definition = Items(
        "void f(byte a", [](int k) { return ",byte " + ShortName(k + 1) + Wrap(k); }, count - 1, ") { }\n");
    return definition + Items("void main() { f(1", [](int k) { return ",1" + Wrap(k); }, count - 1, "); }\n");
}

struct TShape {
    const char* name;
    std::function<TInput()> make;
};

const TShape kShapes[] = {
    {"setup_line_ends", [] { return Single("s.zyn.cfg", Repeat("DODUZAVIZERAZ\n", "\n", "")); }},
    {"setup_long_line", [] { return Single("s.zyn.cfg", Repeat("DODUZAVIZERAZ\n//", "c", "\nKeyRate=7\n")); }},
    {"script_line_ends", [] { return Single("s.zyn.c", Repeat("void main() { }\n", "\n", "")); }},
    {"script_long_line", [] { return Single("s.zyn.c", Repeat("void main() { } //", "c", "\n")); }},
    {"script_prototypes",
     [] {
         return Single("s.zyn.c", Fill("", [](int k) { return "void " + RandomName(k) + "();\n"; }, "void main() { }\n"));
     }},
    {"script_variables",
     [] {
         return Single("s.zyn.c", Fill("", [](int k) { return "byte " + RandomName(k) + ";\n"; }, "void main() { }\n"));
     }},
    {"script_constants",
     [] {
         return Single("s.zyn.c",
                       Fill("", [](int k) { return "const byte " + RandomName(k) + " = 1;\n"; }, "void main() { }\n"));
     }},
    {"script_short_variables",
     [] {
         return Single("s.zyn.c", Fill("byte a", [](int k) { return std::string(",").append(ShortName(k + 1)) + Wrap(k); },
                                       ";\nvoid main() { }\n"));
     }},
    {"script_short_constants",
     [] {
         return Single("s.zyn.c",
                       Fill("const byte a=1",
                            [](int k) { return std::string(",").append(ShortName(k + 1)) + "=1" + Wrap(k); },
                            ";\nvoid main() { }\n"));
     }},
    {"script_includes", Includes},
    {"setup_script_files", [] { return ScriptFiles(false); }},
    {"setup_script_includes", [] { return ScriptFiles(true); }},
    {"setup_scripts_file_limit", ScriptFilesAtFileLimit},
    {"script_parameters", [] { return Single("s.zyn.c", Parameters()); }},
    {"script_name_32k_4096_params", [] { return Single("s.zyn.c", LongNamed(32 << 10, 4096, false)); }},
    {"script_name_400k_params", [] { return Single("s.zyn.c", LongNamed(400 << 10, 1 << 30, false)); }},
    {"script_name_1m_120_params",
     [] { return Single("s.zyn.c", LongNamed(inputBytes - 120 * 8 - 64, 120, true)); }},
    {"script_name_1m_temporaries", [] { return Single("s.zyn.c", LongNamedTemporaries()); }},
    {"setup_name_64k_6000_params", [] { return SetupOfScript(LongNamed(64 << 10, 6000, false)); }},
    {"script_params_100k_prototype",
     [] {
         return Single("s.zyn.c", Items("void f(byte a", [](int k) { return ",byte " + ShortName(k + 1) + Wrap(k); },
                                        100000 - 1, ");\nvoid main() { }\n"));
     }},
    {"script_params_80k_definition_call", [] { return Single("s.zyn.c", DefinitionAndCall(80000)); }},
    {"script_prototypes_60k",
     [] {
         return Single("s.zyn.c", Items("", [](int k) { return "void " + ShortName(k) + "(byte a);" + Wrap(k); },
                                        60000, "\nvoid main() { }\n"));
     }},
    {"script_secrets_150k",
     [] {
         return Single("s.zyn.c", Items("secret byte a=1", [](int k) { return "," + ShortName(k + 1) + "=1" + Wrap(k); },
                                        150000 - 1, ";\nvoid main() { }\n"));
     }},
    {"script_arrays_100k",
     [] {
         return Single("s.zyn.c", Items("const byte N=255;\nbyte a[N]",
                                        [](int k) { return "," + ShortName(k + 1) + "[N]" + Wrap(k); }, 100000 - 1,
                                        ";\nvoid main() { }\n"));
     }},
    {"script_globals_90k",
     [] {
         return Single("s.zyn.c", Items("", [](int k) { return "byte " + ShortName(k) + ";" + Wrap(k); }, 90000,
                                        "\nvoid main() { }\n"));
     }},
    {"script_labels",
     [] {
         return Single("s.zyn.c",
                       Fill("void main() {\n", [](int k) { return "goto " + RandomName(k) + ";\n"; }, "}\n"));
     }},
    {"script_label_definitions",
     [] {
         return Single("s.zyn.c",
                       Fill("void main() {\n", [](int k) { return RandomName(k) + ": ;\n"; }, "}\n"));
     }},
    {"script_call_chain",
     [] {
         return Single("s.zyn.c", Fill("void f0() { }\n",
                                       [](int k) {
                                           const std::string n = std::to_string(k);
                                           return "void f" + std::to_string(k + 1) + "() { f" + n + "(); }\n";
                                       },
                                       "void main() { }\n"));
     }},
};

struct TRun {
    bool ended = false;  // with a result: ok or a message
    double ms = 0;
    double peakMb = 0;
    std::string result;
};

// Imports (a setup file) or compiles (a script) the file at path in a child.
TRun Run(const std::string& path, bool setup, unsigned seconds) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        close(fds[0]);
        if (kLimitAddressSpace) {
            const rlimit limit{kAddressLimit, kAddressLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        alarm(seconds);
        const std::uint64_t start = platform::NowMs();
        std::string result = "ok";
        try {
            if (setup) {
                ImportSetupFile(path.c_str());
            } else {
                CompileScript(path.c_str(), false);
            }
        } catch (const char* message) {
            result = message;
        } catch (const std::bad_alloc&) {
            result = "out of memory";
        }
        char line[256];
        const int n = std::snprintf(line, sizeof line, "%llu %s",
                                    static_cast<unsigned long long>(platform::NowMs() - start), result.c_str());
        if (write(fds[1], line, static_cast<size_t>(std::min(n, static_cast<int>(sizeof line) - 1))) < 0) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    std::string reply;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);

    TRun run;
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && reply.find(' ') != std::string::npos;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (WIFSIGNALED(status)) {
        run.ms = seconds * 1000.0;
        run.result = WTERMSIG(status) == SIGALRM ? "time limit" : "killed by signal " + std::to_string(WTERMSIG(status));
        return run;
    }
    const size_t space = reply.find(' ');
    run.ms = std::atof(reply.substr(0, space).c_str());
    run.result = space == std::string::npos ? "no reply" : reply.substr(space + 1);
    while (!run.result.empty() && run.result.back() == '\n') run.result.pop_back();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = ShortRun(argc, argv);
    const unsigned seconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 60;
    if (argc > 2) inputBytes = static_cast<std::size_t>(std::atoll(argv[2]));
    std::string pattern = (std::filesystem::temp_directory_path() / "zyn_worstinput_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern;
    std::printf("text bound %lld bytes, inputs of %zu bytes; goal %.0f ms and %.0f MB each\n",
                static_cast<long long>(TSourceText::kMaxTextBytes), inputBytes, kGoalMs, kGoalMb);
    int width = 0;
    for (const TShape& shape : kShapes) width = std::max(width, static_cast<int>(std::strlen(shape.name)));
    std::printf("%-*s %10s %9s %9s  %s\n", width, "shape", "bytes", "ms", "peak MB", "result");
    bool ok = true;
    for (const TShape& shape : kShapes) {
        std::string main;
        std::size_t bytes = 0;
        std::vector<std::filesystem::path> written;
        {
            // Made and written before the child starts, and gone by then.
            const TInput input = shape.make();
            for (const auto& [name, text] : input.files) {
                written.push_back(dir / name);
                std::ofstream(written.back(), std::ios::binary) << text;
            }
            main = written.front().string();
            bytes = input.textBytes;
        }
        const TRun run = Run(main, main.ends_with(".zyn.cfg"), seconds);
        const bool within = run.ms <= kGoalMs && run.peakMb <= kGoalMb;
        const bool ended = run.ended && run.result != "out of memory";
        ok &= quick ? ended : within && ended;
        std::string result = run.result;
        for (size_t at; (at = result.find(dir.string() + "/")) != std::string::npos;)
            result.erase(at, dir.string().size() + 1);
        std::printf("%-*s %10zu %9.0f %9.1f  %s%s\n", width, shape.name, bytes, run.ms, run.peakMb,
                    !ended ? "FAILED: " : within ? "" : "OVER GOAL: ", result.substr(0, 70).c_str());
        std::fflush(stdout);
        for (const auto& path : written) std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
