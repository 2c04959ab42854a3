/*
 * Implements the character tests and a cursor that skips blanks and reads ASCII names from a
 * TString, moving pos past what it consumes.
 */
#include "objlib/TStringCursor.h"

#include "objlib/Errors.h"

bool IsBlank(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

namespace {
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
}  // namespace

char TStringCursor::Peek() const {
    // Gives 0 for any position outside the text. No character test accepts 0, so the scanning
    // loops stop there.
    if (!text || pos < 0 || pos >= text->length) return 0;
    return text->data[pos];
}

bool TStringCursor::AtName() {
    while (text && pos >= 0 && pos < text->length && IsBlank(text->data[pos])) ++pos;
    return IsNameStart(Peek());
}

TString TStringCursor::ReadName() {
    if (!AtName()) ThrowText("no valid name given");
    TString name;
    while (IsNameChar(Peek())) {
        name += Peek();
        ++pos;
    }
    return name;
}
