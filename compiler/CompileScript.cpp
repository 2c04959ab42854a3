/*
 * Wraps the declaration compiler in entry points that read a source, either a file or a text with
 * its includes, then compile and link it into a TScript, optionally print its memory report, and
 * store its image. ParseScriptWithPosition catches a bare text error thrown while declarations are
 * read. It rethrows the error with the file name and line of the stream's current line, formatted
 * into the shared PositionText buffer.
 */
#include "compiler/CompileScript.h"

#include "compiler/DeclarationCompiler.h"
#include "objlib/Errors.h"
#include "objlib/PositionText.h"

// The error is thrown as a pointer to this static buffer, so it outlives the catch; each
// positioned error overwrites the text of the previous one.
char PositionText[200];

void ParseScriptWithPosition(TCharStream& stream, const TList<TSourceLine>& lines, TScript& script) {
    try {
        ParseDeclarations(stream, script);
    } catch (const char* message) {
        // A null current line means the stream ran past its last line, so the count of lines is
        // reported as the position instead.
        const TSourceLine* line = stream.CurrentLine();
        if (!line) ThrowText("unexpected end of file from line %d\n", lines.Count());
        FormatPosition(PositionText, sizeof PositionText, line->FileName(), line->lineNo, message);
        throw static_cast<char*>(PositionText);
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
