// The lines of a source text read as one stream of characters, each line
// followed by one blank for its line end, with the readers of names, numbers,
// character literals and operators. A position is remembered by copying the
// stream and restored by assigning the copy back.
#pragma once

#include "compiler/TSourceText.h"
#include "objlib/TList.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

// Kinds of the character at the stream's position (NextTokenKind).
enum TokenKind : int {
    kTokenEnd = 0,         // end of the stream
    kTokenOpen = 1,        // "("
    kTokenClose = 2,       // ")"
    kTokenNumber = 3,      // a digit or a single quote
    kTokenString = 4,      // a double quote
    kTokenName = 5,        // a letter or "_"
    kTokenOperator = 6,    // ! ~ + - * / % < > = & ^ |
    kTokenComma = 7,
    kTokenSemicolon = 8,
    kTokenOther = 9,       // anything else, the blank of a line end included
};

class TCharStream : public TObj {
public:
    const TList<TSourceLine>* lines = nullptr;  // not owned
    std::int32_t line = 0;
    std::int32_t column = 0;

    TCharStream() : TObj("CharStream") {}
    explicit TCharStream(const TList<TSourceLine>& sourceLines) : TObj("CharStream"), lines(&sourceLines) {}
    TCharStream(const TCharStream& other) = default;
    TCharStream& operator=(const TCharStream& other) = default;

    // Attaches the stream to sourceLines at line 0, column 0.
    void Attach(const TList<TSourceLine>& sourceLines);

    bool AtEnd() const;
    // The line the stream stands on, or null at the end.
    const TSourceLine* CurrentLine() const;

    // 0 at the end, a blank at a line end, else the character. Does not move.
    char Peek() const;
    // Peek, then move on by one; at the end returns 0 and stays.
    char Get();
    void Skip() { Get(); }
    // Skips blanks (tab, LF, CR, blank), line ends included.
    void SkipBlanks();
    // SkipBlanks, then whether a name starts here.
    bool AtName();
    // SkipBlanks, then a name: a letter or "_", then letters, digits and "_".
    TString ReadName();
    // The kind of the character at the position; blanks are not skipped.
    int NextTokenKind() const;
    // A character literal or a number (decimal, 0x.. or ..h hexadecimal,
    // 0b.. or ..b binary) starting exactly here; a value that does not fit
    // in 32 bits is an "illegal number".
    std::uint32_t ReadNumber();
    // The raw text of a number: a digit, then letters, digits and "_".
    TString ReadNumberText();
    // An operator of one to three characters starting exactly here.
    TString ReadOperator();

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
};
