#include "compiler/TSourceText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "objlib/Errors.h"
#include "objlib/ProgramDir.h"
#include "objlib/TStringCursor.h"

namespace {

constexpr int kMaxLinePiece = 1001;

// The lines of an in-memory text, cut exactly as TFile::ReadLine cuts a file:
// CR LF reads as LF, a line of more than 1000 characters comes in pieces of
// 1001, a 0 byte ends a line's text, and the last piece is the empty one
// that finds the end.
std::vector<TString> SplitLines(std::string_view text) {
    std::vector<TString> result;
    size_t at = 0;
    for (;;) {
        std::string piece;
        while (piece.size() < kMaxLinePiece && at < text.size()) {
            char c = text[at++];
            if (c == '\r' && at < text.size() && text[at] == '\n') {
                c = '\n';
                ++at;
            }
            piece += c;
            if (c == '\n') break;
        }
        if (piece.empty()) {
            result.emplace_back();
            return result;
        }
        if (piece.back() == '\n') piece.pop_back();
        result.emplace_back(piece.c_str());
    }
}

std::vector<TString> ReadFileLines(const TString& path) {
    std::vector<TString> result;
    TFile reader(path);
    reader.OpenRead();
    while (!reader.eof) result.push_back(reader.ReadLine());
    return result;  // reader closes its file here, also when a read throws
}

std::string DiskIdentity(const TString& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path.c_str()), ec);
    return ec ? std::string(path.c_str()) : canonical.string();
}

int SkipLineBlanks(const TString& line, int pos) {
    while (pos < line.length && IsBlank(line.data[pos])) ++pos;
    return pos;
}

// The line up to, not including, the first "//".
TString StripComment(const TString& line) {
    int end = 0;
    while (end < line.length && !(line.data[end] == '/' && end + 1 < line.length && line.data[end + 1] == '/')) ++end;
    TString text;
    text.Insert(0, line.data, end);
    return text;
}

// Pops the identity of a file when its reading ends, normally or not.
struct ReadingScope {
    std::vector<std::string>& stack;
    ReadingScope(std::vector<std::string>& s, std::string identity) : stack(s) { stack.push_back(std::move(identity)); }
    ~ReadingScope() { stack.pop_back(); }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;
};

}  // namespace

TSourceText::~TSourceText() {
    files.Clear();
    lines.Clear();
}

void TSourceText::ReadFile(const char* path) { ReadSource(TString(path), nullptr, nullptr); }

void TSourceText::ReadText(const char* name, std::string_view text, const TSourceFileMap& includes) {
    struct MemoryScope {
        const TSourceFileMap*& memory;
        ~MemoryScope() { memory = nullptr; }
    } scope{memory_};
    memory_ = &includes;
    ReadSource(TString(name), &text, name ? name : "");
}

void TSourceText::ReadSource(const TString& path, const std::string_view* content, const char* identity) {
    TFile* file = files.AddCopy(TFile(path));
    std::vector<TString> raw;
    std::string id;
    if (content) {
        raw = SplitLines(*content);
        id = identity;
    } else {
        raw = ReadFileLines(path);
        id = DiskIdentity(path);
    }
    ReadingScope scope(reading_, id);

    std::int32_t n = 0;
    for (const TString& line : raw) {
        ++n;
        const int first = SkipLineBlanks(line, 0);
        if (first < line.length && line.data[first] == '#') {
            ReadInclude(*file, n, line, first + 1);
        } else {
            lines.InsertAt(lines.Count(), new TSourceLine(file, n, StripComment(line)));
        }
    }
}

void TSourceText::ReadInclude(const TFile& from, int lineNo, const TString& rawLine, int pos) {
    TStringCursor cursor{&rawLine, pos};
    if (!(cursor.ReadName() == "include")) ThrowText("unknown preprocessor directive");
    cursor.pos = SkipLineBlanks(rawLine, cursor.pos);
    const char open = cursor.Peek();
    if (open != '<' && open != '"') ThrowText("invalid include directive");
    const char close = open == '<' ? '>' : '"';
    ++cursor.pos;
    TString name;
    while (cursor.pos < rawLine.length) {
        const char c = rawLine.data[cursor.pos];
        if (c == '"' || c == '<' || c == '>' || c == '|') break;
        name += c;
        ++cursor.pos;
    }
    if (cursor.Peek() != close) ThrowText("missing '%c'", close);

    const char* fromName = from.path.c_str();
    if (static_cast<int>(reading_.size()) > kMaxIncludeDepth)
        ThrowText("%s(%d): includes nested deeper than %d levels", fromName, lineNo, kMaxIncludeDepth);
    if (files.Count() >= kMaxFiles)
        ThrowText("%s(%d): too many included files", fromName, lineNo);

    if (memory_) {
        if (name.length == 0) ThrowText("no file name given");
        const auto found = memory_->find(std::string_view(name.c_str()));
        if (found == memory_->end()) ThrowText("unable to open file '%s'", name.c_str());
        if (std::find(reading_.begin(), reading_.end(), found->first) != reading_.end())
            ThrowText("%s(%d): circular include of '%s'", fromName, lineNo, name.c_str());
        const std::string_view text(found->second);
        ReadSource(name, &text, found->first.c_str());
        return;
    }

    const TString asWritten(name);
    const TString inProgramDir = ProgramPath(name);
    const TString& first = open == '"' ? asWritten : inProgramDir;
    const TString& second = open == '"' ? inProgramDir : asWritten;
    const TString* chosen = nullptr;
    if (TFile::Exists(first)) {
        chosen = &first;
    } else if (TFile::Exists(second)) {
        chosen = &second;
    } else {
        ThrowText("unable to open file '%s'", name.c_str());
    }
    if (std::find(reading_.begin(), reading_.end(), DiskIdentity(*chosen)) != reading_.end())
        ThrowText("%s(%d): circular include of '%s'", fromName, lineNo, name.c_str());
    ReadSource(*chosen, nullptr, nullptr);
}
