#include "compiler/CompileScript.h"

#include <cstdio>
#include <cstring>

#include "compiler/DeclarationCompiler.h"
#include "objlib/Errors.h"

char PositionText[200];

namespace {

// "file(line): message" into PositionText. A file name too long to leave the
// message whole is shortened from its front, which keeps its file part.
[[noreturn]] void ThrowPositioned(const char* file, int lineNo, const char* message) {
    char number[24];
    std::snprintf(number, sizeof number, "(%d): ", lineNo);
    const int room = static_cast<int>(sizeof PositionText) - 1 - static_cast<int>(std::strlen(number)) -
                     static_cast<int>(std::strlen(message));
    const int length = static_cast<int>(std::strlen(file));
    const char* cut = "";
    if (length > room) {
        cut = room > 3 ? "..." : "";
        file += room > 3 ? length - (room - 3) : length;
    }
    std::snprintf(PositionText, sizeof PositionText, "%s%s%s%s", cut, file, number, message);
    throw static_cast<char*>(PositionText);
}

}  // namespace

void ParseScriptWithPosition(TCharStream& stream, const TList<TSourceLine>& lines, TScript& script) {
    try {
        ParseDeclarations(stream, script);
    } catch (const char* message) {
        const TSourceLine* line = stream.CurrentLine();
        if (!line) ThrowText("unexpected end of file from line %d\n", lines.Count());
        ThrowPositioned(line->FileName(), line->lineNo, message);
    }
    LinkScript(script);
}

void CompileSource(const TSourceText& source, TScript& script) {
    TCharStream stream;
    stream.Attach(source.lines);
    ParseScriptWithPosition(stream, source.lines, script);
}

void CompileScript(const char* fileName, bool showReport) {
    TSourceText source;
    source.ReadFile(fileName);
    TScript script;
    CompileSource(source, script);
    if (showReport) script.PrintOccupiedSpace();
    script.StoreImage();
}

TScriptSize CompileScriptText(const char* name, std::string_view text, const TSourceFileMap& includes,
                              unsigned char* image, int& secretCount, bool showReport) {
    TSourceText source;
    source.ReadText(name, text, includes);
    TScript script;
    CompileSource(source, script);
    if (showReport) script.PrintOccupiedSpace();
    script.StoreImage(image, secretCount);
    return TScriptSize{script.code.Size(), script.ramSize, script.secretBytes.Size()};
}
