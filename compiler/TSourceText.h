// A text file and every file it includes, as one list of numbered lines in
// reading order with "//" comments removed; every line whole, whatever its
// length. Read by the script compiler and by the setup importer; the text
// can come from disk or from memory.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "objlib/TFile.h"
#include "objlib/TList.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

// One line of a source text.
class TSourceLine : public TObj {
public:
    TFile* file = nullptr;      // the file the line comes from (in the text's file list), not owned
    std::int32_t lineNo = 0;    // number of the line in its file, from 1
    TString text;               // without line end and comment

    TSourceLine(TFile* sourceFile, std::int32_t number, TString lineText)
        : TObj("SourceLine"), file(sourceFile), lineNo(number), text(std::move(lineText)) {}

    // The file's name as it was opened; "" when it has none.
    const char* FileName() const { return file ? file->path.c_str() : ""; }
};

// In-memory include files: the name as written in the directive -> the text.
using TSourceFileMap = std::map<std::string, std::string, std::less<>>;

class TSourceText {
public:
    // Includes nest at most this deep below the main file.
    static constexpr int kMaxIncludeDepth = 16;
    // At most this many files (main files and every include) per compilation
    // or import; past it "too many included files" at the include.
    static constexpr int kMaxFiles = 1000;
    // At most this many bytes of text, line ends included, in all files
    // together; past it "source text exceeds 1 MB" at the include or line
    // that crosses the bound. Real scripts and setup files take a few KB.
    static constexpr std::int64_t kMaxTextBytes = 1024 * 1024;

    TList<TSourceLine> lines;   // every line of the main file and its includes, in reading order
    TList<TFile> files;         // one record per file read, in order of reading; none is left open

    // bytesBefore and filesBefore: what was read before this text for the
    // same import; they count towards kMaxTextBytes and kMaxFiles.
    explicit TSourceText(std::int64_t bytesBefore = 0, int filesBefore = 0)
        : textBytes_(bytesBefore), filesBefore_(filesBefore) {}
    TSourceText(const TSourceText&) = delete;
    TSourceText& operator=(const TSourceText&) = delete;
    ~TSourceText();

    // Reads the file at path and appends its lines, with included files
    // spliced in at their directives. An include "name" is looked for in the
    // current directory, then in the program directory; <name> the other way
    // round; then both in the folder of the file that holds the directive.
    // Only the file being read and those including it are open meanwhile.
    // A UTF-8 byte order mark at the start of a file is skipped. Errors of a
    // directive read "file(line): message"; a main file that cannot be
    // opened has no position.
    void ReadFile(const char* path);

    // Reads text as the main file called name; its includes come from
    // includes only, looked up by the name as written. Nothing is read from
    // disk.
    void ReadText(const char* name, std::string_view text, const TSourceFileMap& includes = {});

    // Bytes read so far, those before this text included.
    std::int64_t TextBytes() const { return textBytes_; }
    // Files read so far, those before this text included.
    int FilesRead() const { return filesBefore_ + files.Count(); }

private:
    class TLineReader;

    // Appends the lines of the file that reader reads, known as path;
    // identity tells it from the files that include it.
    void ReadLines(const TString& path, TLineReader& reader, std::string identity);
    void ReadInclude(const TFile& from, int lineNo, const TString& rawLine, int pos);
    // Reads the first candidate of an include on disk that can be opened.
    void ReadIncludeFromDisk(const TFile& from, int lineNo, const TString& name, bool angle);
    // Throws "source text exceeds 1 MB" at file(lineNo) when bytes more
    // would cross the bound.
    void CheckRoom(std::int64_t bytes, const char* file, int lineNo) const;
    // Throws "too many included files", at file(lineNo) when file is given,
    // when no file more may be read.
    void CheckFileCount(const char* file = nullptr, int lineNo = 0) const;

    const TSourceFileMap* memory_ = nullptr;  // set while ReadText runs
    std::vector<std::string> reading_;        // identities of the files being read, outermost first
    std::int64_t textBytes_ = 0;
    int filesBefore_ = 0;
};
