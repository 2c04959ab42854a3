// Character tests and a cursor over one TString, for the source reader's
// directives and the lexer.
#pragma once

#include "objlib/TString.h"

bool IsBlank(char c);       // tab, line feed, carriage return, blank
bool IsNameStart(char c);   // ASCII letter or '_'

struct TStringCursor {
    const TString* text = nullptr;
    std::int32_t pos = 0;

    char Peek() const;
    bool AtName();
    TString ReadName();
};
