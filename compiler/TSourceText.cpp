#include "compiler/TSourceText.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "objlib/Errors.h"
#include "objlib/PositionText.h"
#include "objlib/ProgramDir.h"
#include "objlib/TStringCursor.h"
#include "platform/FileIdentity.h"

// The lines of a file or of a text in memory, each whole, whatever its
// length: CR LF reads as LF, a 0 byte ends a line's text, and the last line
// is the empty one that finds the end. A byte order mark at the start is
// skipped but counted. The file is open while the reader lives.
class TSourceText::TLineReader {
public:
    explicit TLineReader(const TString& path) : file_(std::in_place, path) {}
    explicit TLineReader(std::string_view text) : text_(text) {
        const std::string_view mark(TFile::kByteOrderMark, TFile::kByteOrderMarkLength);
        if (text_.starts_with(mark)) at_ = mark.size();
    }

    // Opens the file: false when it cannot be opened.
    bool TryOpen() { return file_->TryOpenRead(); }
    void Open() { file_->OpenRead(); }

    // The identity of the open file on disk; its size.
    std::string Identity() const { return known_ ? KnownIdentity() : std::string(file_->path.c_str()); }
    std::int64_t Size() const { return identity_.size; }
    // Asks the system which file is open; false when it cannot tell.
    bool Identify() { return known_ = platform::IdentifyOpenFile(file_->file, identity_); }

    bool AtEnd() const { return done_; }

    // The next line; bytes gets the number of bytes it took, line end
    // included. Reading stops once more than room bytes have been taken.
    TString Next(std::int64_t room, std::int64_t& bytes) {
        return file_ ? NextOfFile(room, bytes) : NextOfText(room, bytes);
    }

private:
    // Starts with a 0 byte, which no name in memory holds.
    std::string KnownIdentity() const {
        std::string known(1, '\0');
        known += std::to_string(identity_.device);
        known += ':';
        known += std::to_string(identity_.inode);
        return known;
    }

    // Bytes taken since the last call.
    std::int64_t Taken(std::int64_t now) {
        const std::int64_t bytes = now - counted_;
        counted_ = now;
        return bytes;
    }

    // Joins the pieces in which the file returns a long line.
    TString NextOfFile(std::int64_t room, std::int64_t& bytes) {
        TString line = file_->ReadLine();
        if (file_->eof) {
            done_ = true;
            bytes = Taken(file_->bytesRead);
            return line;
        }
        bool shortened = Shortened(line);
        while (file_->cut && file_->bytesRead - counted_ <= room) {
            const TString piece = file_->ReadLine();
            if (!shortened) line.Insert(line.length, piece.data, piece.length);
            shortened = shortened || Shortened(piece);
        }
        bytes = Taken(file_->bytesRead);
        return line;
    }

    // Whether a 0 byte ended the text of a piece that the line goes on after.
    bool Shortened(const TString& piece) const { return file_->cut && piece.length < TFile::kPieceLength; }

    TString NextOfText(std::int64_t room, std::int64_t& bytes) {
        TString line;
        if (at_ == text_.size()) {
            bytes = Taken(static_cast<std::int64_t>(at_));
            done_ = true;
            return line;
        }
        const size_t start = at_;
        size_t end = std::min(text_.find('\n', start), text_.size());
        at_ = std::min(end + 1, text_.size());
        bytes = Taken(static_cast<std::int64_t>(at_));
        if (bytes > room) return line;
        if (end < at_ && end > start && text_[end - 1] == '\r') --end;  // CR LF
        const char* text = text_.data() + start;
        line.Insert(0, text, static_cast<int>(strnlen(text, end - start)));
        return line;
    }

    std::optional<TFile> file_;
    platform::FileIdentity identity_;
    bool known_ = false;
    std::string_view text_;
    size_t at_ = 0;
    std::int64_t counted_ = 0;
    bool done_ = false;
};

namespace {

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

void TSourceText::ReadFile(const char* path) {
    CheckFileCount();
    const TString name(path);
    TLineReader reader(name);
    reader.Open();
    reader.Identify();
    ReadLines(name, reader, reader.Identity());
}

void TSourceText::ReadText(const char* name, std::string_view text, const TSourceFileMap& includes) {
    CheckFileCount();
    struct MemoryScope {
        const TSourceFileMap*& memory;
        ~MemoryScope() { memory = nullptr; }
    } scope{memory_};
    memory_ = &includes;
    TLineReader reader(text);
    ReadLines(TString(name), reader, name ? name : "");
}

void TSourceText::CheckRoom(std::int64_t bytes, const char* file, int lineNo) const {
    if (bytes > kMaxTextBytes - textBytes_)
        ThrowTextAt(file, lineNo, "source text exceeds %d MB", static_cast<int>(kMaxTextBytes >> 20));
}

void TSourceText::CheckFileCount(const char* file, int lineNo) const {
    if (FilesRead() < kMaxFiles) return;
    if (file) ThrowTextAt(file, lineNo, "too many included files");
    ThrowText("too many included files");
}

void TSourceText::ReadLines(const TString& path, TLineReader& reader, std::string identity) {
    TFile* file = files.AddCopy(TFile(path));
    ReadingScope scope(reading_, std::move(identity));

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
    const char* fromName = from.path.c_str();
    TStringCursor cursor{&rawLine, pos};
    if (!cursor.AtName()) ThrowTextAt(fromName, lineNo, "no valid name given");
    if (!(cursor.ReadName() == "include")) ThrowTextAt(fromName, lineNo, "unknown preprocessor directive");
    cursor.pos = SkipLineBlanks(rawLine, cursor.pos);
    const char open = cursor.Peek();
    if (open != '<' && open != '"') ThrowTextAt(fromName, lineNo, "invalid include directive");
    const char close = open == '<' ? '>' : '"';
    ++cursor.pos;
    TString name;
    while (cursor.pos < rawLine.length) {
        const char c = rawLine.data[cursor.pos];
        if (c == '"' || c == '<' || c == '>' || c == '|') break;
        name += c;
        ++cursor.pos;
    }
    if (cursor.Peek() != close) ThrowTextAt(fromName, lineNo, "missing '%c'", close);

    if (static_cast<int>(reading_.size()) > kMaxIncludeDepth)
        ThrowTextAt(fromName, lineNo, "includes nested deeper than %d levels", kMaxIncludeDepth);
    CheckFileCount(fromName, lineNo);
    if (name.length == 0) ThrowTextAt(fromName, lineNo, "no file name given");

    if (!memory_) {
        ReadIncludeFromDisk(from, lineNo, name, open == '<');
        return;
    }
    const auto found = memory_->find(std::string_view(name.c_str()));
    if (found == memory_->end()) ThrowTextAt(fromName, lineNo, "unable to open file '%s'", name.c_str());
    if (std::find(reading_.begin(), reading_.end(), found->first) != reading_.end())
        ThrowTextAt(fromName, lineNo, "circular include of '%s'", name.c_str());
    const std::string_view text(found->second);
    CheckRoom(static_cast<std::int64_t>(text.size()), fromName, lineNo);
    TLineReader reader(text);
    ReadLines(name, reader, found->first);
}

void TSourceText::ReadIncludeFromDisk(const TFile& from, int lineNo, const TString& name, bool angle) {
    const char* fromName = from.path.c_str();
    const TString asWritten(name);
    const TString inProgramDir = ProgramPath(name);
    const TString beside = PathBeside(fromName, name);
    const TString* candidates[] = {angle ? &inProgramDir : &asWritten, angle ? &asWritten : &inProgramDir, &beside};
    for (const TString* candidate : candidates) {
        if (candidate->length == 0) continue;
        // The candidate that opens is the one read, through the same handle.
        TLineReader reader(*candidate);
        try {
            if (!reader.TryOpen()) continue;
        } catch (const char* message) {
            ThrowTextAt(fromName, lineNo, "%s", message);  // no file handle left
        }
        const bool known = reader.Identify();
        const std::string identity = reader.Identity();
        if (std::find(reading_.begin(), reading_.end(), identity) != reading_.end())
            ThrowTextAt(fromName, lineNo, "circular include of '%s'", name.c_str());
        if (known) CheckRoom(reader.Size(), fromName, lineNo);
        ReadLines(*candidate, reader, identity);
        return;
    }
    ThrowTextAt(fromName, lineNo, "unable to open file '%s'", name.c_str());
}
