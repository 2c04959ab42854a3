// The script compiler's entries: a script file (the application's one entry)
// or a source given as text, compiled, optionally reported, tested against
// the memory limits and stored into a configuration image.
#pragma once

#include <string_view>

#include "compiler/TCharStream.h"
#include "compiler/TScript.h"
#include "compiler/TSourceText.h"

// The positioned message of the last compile error: "file(line): message".
extern char PositionText[200];

// Compiles the script file fileName and its includes. On success the script
// area and the secret area of ConfigImage and SecretCount hold the result;
// with showReport the memory report goes to ProtocolLog first. Any failure
// throws a text error and leaves ConfigImage and SecretCount as they were.
void CompileScript(const char* fileName, bool showReport);

// What a compiled script occupies.
struct TScriptSize {
    int code = 0;     // bytes of program code
    int ram = 0;      // RAM bytes
    int secrets = 0;  // secret bytes
};

// Compiles text as the main file called name; its includes come from
// includes only. The result goes into image (kConfigSize bytes) and
// secretCount; on failure neither changes.
TScriptSize CompileScriptText(const char* name, std::string_view text, const TSourceFileMap& includes,
                              unsigned char* image, int& secretCount, bool showReport = false);

// Compiles a source text that has been read into script (declarations with
// positioned errors, then linking); the memory limits are not tested.
void CompileSource(const TSourceText& source, TScript& script);

// Reads the declarations from stream (over lines) into script, then links
// it. A text error raised while the declarations are read is thrown again
// with its position, "file(line): message", or as "unexpected end of file
// from line N\n" once the text has ended; errors of the link step come as
// raised, since they belong to no line.
void ParseScriptWithPosition(TCharStream& stream, const TList<TSourceLine>& lines, TScript& script);
