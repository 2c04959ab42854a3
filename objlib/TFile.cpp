/*
 * Reads a text file in line pieces through a stdio handle and counts lines and bytes as it goes.
 * ReadLine throws unless TryOpenRead or OpenRead has opened the file, and each open first closes
 * any earlier handle. The openers and Exists all go through one helper, which turns running out of
 * file handles into an error instead of a plain failure.
 */
#include "objlib/TFile.h"

#include <cerrno>
#include <cstring>

#include "objlib/Errors.h"
#include "objlib/PositionText.h"

TFile::TFile(TString filePath) : TObj("File"), path(std::move(filePath)) {}

TFile::TFile(const TFile& other)
    : TObj("File"), path(other.path), lineNo(other.lineNo), eof(other.eof), bytesRead(other.bytesRead) {}

namespace {

// fopen of a regular file; throws when no file handle is left.
std::FILE* Open(const TString& path) {
    // errno is cleared first so that only a failure in this open can look like running out of
    // handles; any other failure just gives null.
    errno = 0;
    std::FILE* f = OpenRegularFile(path.c_str(), "rb");
    if (!f && (errno == EMFILE || errno == ENFILE))
        ThrowTextWithFile("unable to open file '", path.c_str(), "': too many open files");
    return f;
}

}  // namespace

TFile::~TFile() { Close(); }

void TFile::Close() {
    if (file) std::fclose(file);
    file = nullptr;
}

void TFile::OpenRead() {
    if (!TryOpenRead()) ThrowText("unable to open file '%s'", path.c_str());
}

bool TFile::TryOpenRead() {
    Close();
    if (path.length == 0) ThrowText("no file name given");
    file = Open(path);
    if (!file) return false;
    eof = false;
    char head[kByteOrderMarkLength];
    // Fewer than three bytes, or three that are not the mark, cause a rewind so that they are read
    // as text.
    if (std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, kByteOrderMark, sizeof head) == 0) {
        bytesRead += kByteOrderMarkLength;
    } else {
        std::rewind(file);
    }
    return true;
}

TString TFile::ReadLine() {
    if (!file) ThrowText("file is not open");
    cut = false;
    if (eof) return TString();

    char buffer[kPieceLength + 1];
    int n = 0;
    while (n < kPieceLength) {
        int c = std::getc(file);
        if (c == EOF) {
            if (std::ferror(file)) ThrowText("read error in file '%s'", path.c_str());
            break;
        }
        ++bytesRead;
        // A CR that is not followed by LF stays in the line and does not end it; the byte after it
        // is pushed back.
        if (c == '\r') {
            const int next = std::getc(file);
            if (next == '\n') {
                c = '\n';
                ++bytesRead;
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // Only end of file gives n of 0. An empty line still holds its LF here, so it returns an empty
    // text with eof still false.
    if (n == 0) {
        eof = true;
        return TString();
    }
    if (buffer[n - 1] == '\n') {
        --n;
    } else {
        // Example: a 2500-character line comes back as pieces of 1001, 1001 and 498 characters,
        // with cut true, true, false.
        cut = n == kPieceLength;
    }
    buffer[n] = 0;
    ++lineNo;
    return TString(buffer);  // a 0 byte ends the text
}

bool TFile::Exists(TString filePath) {
    if (filePath.length == 0) ThrowText("no file name given");
    std::FILE* f = Open(filePath);
    if (!f) return false;
    std::fclose(f);
    return true;
}
