#include "objlib/TFile.h"

#include "objlib/Errors.h"

TFile::TFile(TString filePath) : TObj("File"), path(std::move(filePath)) {}

TFile::TFile(const TFile& other) : TObj("File"), path(other.path), lineNo(other.lineNo), eof(other.eof) {}

TFile::~TFile() { Close(); }

void TFile::Close() {
    if (file) std::fclose(file);
    file = nullptr;
}

void TFile::OpenRead() {
    Close();
    if (path.length == 0) ThrowText("no file name given");
    file = OpenRegularFile(path.c_str(), "rb");
    if (!file) ThrowText("unable to open file '%s'", path.c_str());
    eof = false;
}

TString TFile::ReadLine() {
    if (!file) ThrowText("file is not open");
    if (eof) return TString();

    constexpr int kMax = 1001;
    char buffer[kMax + 1];
    int n = 0;
    while (n < kMax) {
        int c = std::getc(file);
        if (c == EOF) {
            if (std::ferror(file)) ThrowText("read error in file '%s'", path.c_str());
            break;
        }
        if (c == '\r') {
            const int next = std::getc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0) {
        eof = true;
        return TString();
    }
    if (buffer[n - 1] == '\n') --n;
    buffer[n] = 0;
    ++lineNo;
    return TString(buffer);  // a 0 byte ends the text
}

bool TFile::Exists(TString filePath) {
    if (filePath.length == 0) ThrowText("no file name given");
    std::FILE* f = OpenRegularFile(filePath.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}
