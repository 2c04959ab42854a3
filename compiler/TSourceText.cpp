#include "compiler/TSourceText.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "objlib/Errors.h"
#include "objlib/ProgramDir.h"
#include "objlib/TStringCursor.h"

namespace {

// The lines of a file or of a text in memory, each whole, whatever its
// length: CR LF reads as LF, a 0 byte ends a line's text, and the last line
// is the empty one that finds the end. The file is open while the reader
// lives.
class TLineReader {
public:
    explicit TLineReader(const TString& path) : file_(std::in_place, path) { file_->OpenRead(); }
    explicit TLineReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return done_; }

    // The next line; bytes gets the number of bytes it took, line end
    // included. Reading stops once more than room bytes have been taken.
    TString Next(std::int64_t room, std::int64_t& bytes) {
        return file_ ? NextOfFile(room, bytes) : NextOfText(room, bytes);
    }

private:
    // Joins the pieces in which the file returns a long line.
    TString NextOfFile(std::int64_t room, std::int64_t& bytes) {
        bytes = 0;
        TString line = Piece(bytes);
        if (file_->eof) {
            done_ = true;
            return line;
        }
        bool shortened = Shortened(line);
        while (file_->cut && bytes <= room) {
            const TString piece = Piece(bytes);
            if (!shortened) line.Insert(line.length, piece.data, piece.length);
            shortened = shortened || Shortened(piece);
        }
        return line;
    }

    TString Piece(std::int64_t& bytes) {
        const std::int64_t before = file_->bytesRead;
        TString piece = file_->ReadLine();
        bytes += file_->bytesRead - before;
        return piece;
    }

    // Whether a 0 byte ended the text of a piece that the line goes on after.
    bool Shortened(const TString& piece) const { return file_->cut && piece.length < TFile::kPieceLength; }

    TString NextOfText(std::int64_t room, std::int64_t& bytes) {
        TString line;
        if (at_ == text_.size()) {
            bytes = 0;
            done_ = true;
            return line;
        }
        const size_t start = at_;
        size_t end = std::min(text_.find('\n', start), text_.size());
        at_ = std::min(end + 1, text_.size());
        bytes = static_cast<std::int64_t>(at_ - start);
        if (bytes > room) return line;
        if (end < at_ && end > start && text_[end - 1] == '\r') --end;  // CR LF
        const char* text = text_.data() + start;
        line.Insert(0, text, static_cast<int>(strnlen(text, end - start)));
        return line;
    }

    std::optional<TFile> file_;
    std::string_view text_;
    size_t at_ = 0;
    bool done_ = false;
};

std::string DiskIdentity(const TString& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path.c_str()), ec);
    return ec ? std::string(path.c_str()) : canonical.string();
}

int SkipLineBlanks(const TString& line, int pos) {
    while (pos < line.length && IsBlank(line.data[pos])) ++pos;
    return pos;
}

// Drops the first "//" and everything after it.
void StripComment(TString& line) {
    int end = 0;
    while (end < line.length && !(line.data[end] == '/' && end + 1 < line.length && line.data[end + 1] == '/')) ++end;
    line.Erase(end, line.length - end);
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

void TSourceText::CheckRoom(std::int64_t bytes, const char* file, int lineNo) const {
    if (bytes > kMaxTextBytes - textBytes_)
        ThrowTextAt(file, lineNo, "source text exceeds %d MB", static_cast<int>(kMaxTextBytes >> 20));
}

void TSourceText::ReadSource(const TString& path, const std::string_view* content, const char* identity) {
    TFile* file = files.AddCopy(TFile(path));
    TLineReader reader = content ? TLineReader(*content) : TLineReader(path);
    ReadingScope scope(reading_, content ? std::string(identity) : DiskIdentity(path));

    std::int32_t n = 0;
    while (!reader.AtEnd()) {
        std::int64_t bytes = 0;
        TString line = reader.Next(kMaxTextBytes - textBytes_, bytes);
        ++n;
        CheckRoom(bytes, path.c_str(), n);
        textBytes_ += bytes;
        const int first = SkipLineBlanks(line, 0);
        if (first < line.length && line.data[first] == '#') {
            ReadInclude(*file, n, line, first + 1);
        } else {
            StripComment(line);
            lines.InsertAt(lines.Count(), new TSourceLine(file, n, std::move(line)));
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
        ThrowTextAt(fromName, lineNo, "includes nested deeper than %d levels", kMaxIncludeDepth);
    if (files.Count() >= kMaxFiles) ThrowTextAt(fromName, lineNo, "too many included files");
    if (name.length == 0) ThrowText("no file name given");

    if (memory_) {
        const auto found = memory_->find(std::string_view(name.c_str()));
        if (found == memory_->end()) ThrowText("unable to open file '%s'", name.c_str());
        if (std::find(reading_.begin(), reading_.end(), found->first) != reading_.end())
            ThrowTextAt(fromName, lineNo, "circular include of '%s'", name.c_str());
        const std::string_view text(found->second);
        CheckRoom(static_cast<std::int64_t>(text.size()), fromName, lineNo);
        ReadSource(name, &text, found->first.c_str());
        return;
    }

    const TString path = FindInclude(from, lineNo, name, open == '<');
    if (std::find(reading_.begin(), reading_.end(), DiskIdentity(path)) != reading_.end())
        ThrowTextAt(fromName, lineNo, "circular include of '%s'", name.c_str());
    std::error_code ec;
    const auto size = std::filesystem::file_size(path.c_str(), ec);
    if (!ec) CheckRoom(static_cast<std::int64_t>(size), fromName, lineNo);
    ReadSource(path, nullptr, nullptr);
}

TString TSourceText::FindInclude(const TFile& from, int lineNo, const TString& name, bool angle) const {
    const TString asWritten(name);
    const TString inProgramDir = ProgramPath(name);
    const TString beside = PathBeside(from.path.c_str(), name);
    const TString* candidates[] = {angle ? &inProgramDir : &asWritten, angle ? &asWritten : &inProgramDir, &beside};
    try {
        for (const TString* candidate : candidates) {
            if (candidate->length > 0 && TFile::Exists(*candidate)) return *candidate;
        }
    } catch (const char* message) {
        ThrowTextAt(from.path.c_str(), lineNo, "%s", message);  // no file handle left
    }
    ThrowText("unable to open file '%s'", name.c_str());
}
