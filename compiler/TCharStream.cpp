/*
 * Reads the attached source lines one character at a time, treating the position just past each
 * line's text as one blank so that a line end separates tokens. Peek and Get are the base of every
 * reader: names, number text and operators are built by repeated Get calls, and ReadNumber turns a
 * character literal or number text into a 32-bit value. Only AtName and ReadName skip blanks;
 * NextTokenKind, ReadNumberText, ReadNumber and ReadOperator read from the current position as it
 * stands.
 */
#include "compiler/TCharStream.h"

#include "objlib/Errors.h"
#include "objlib/TStringCursor.h"

namespace {

bool IsDigit(char c) { return TCharStream::IsDigit(c); }

bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// Digit value of a number character: 0-9, 10-35 for letters, 255 for "_".
unsigned DigitValue(char c) {
    if (IsDigit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    // 255 is not below any base ReadNumber uses (2, 10 or 16), so an "_" or any other character in
    // number text ends in "illegal number".
    return 255;
}

}  // namespace

void TCharStream::Attach(const TList<TSourceLine>& sourceLines) {
    lines = &sourceLines;
    line = 0;
    column = 0;
}

// With no lines attached the stream counts as ended, so a default-constructed stream peeks 0.
bool TCharStream::AtEnd() const { return !lines || line < 0 || line >= lines->Count(); }

const TSourceLine* TCharStream::CurrentLine() const { return AtEnd() ? nullptr : lines->At(line); }

char TCharStream::Peek() const {
    if (AtEnd()) return 0;
    const TString& text = lines->At(line)->text;
    // column == text.length is the blank that stands for the line end.
    if (column < 0 || column >= text.length) return ' ';
    return text.data[column];
}

char TCharStream::Get() {
    if (AtEnd()) return 0;
    const char c = Peek();
    ++column;
    // The line changes only once the line-end blank has been returned: for "ab", Get gives 'a',
    // 'b', then ' ' at column 2, which makes column 3 > 2 and moves to line + 1, column 0.
    if (column > lines->At(line)->text.length) {
        ++line;
        column = 0;
    }
    return c;
}

void TCharStream::SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) Skip();
}

bool TCharStream::AtName() {
    SkipBlanks();
    return IsNameStart(Peek());
}

TString TCharStream::ReadName() {
    if (!AtName()) ThrowText("no valid name given");
    TString name;
    while (IsNameChar(Peek())) name += Get();
    return name;
}

int TCharStream::NextTokenKind() const {
    const char c = Peek();
    switch (c) {
    case 0: return AtEnd() ? kTokenEnd : kTokenOther;
    case '(': return kTokenOpen;
    case ')': return kTokenClose;
    case '\'': return kTokenNumber;
    case '"': return kTokenString;
    case ',': return kTokenComma;
    case ';': return kTokenSemicolon;
    case '!': case '~': case '+': case '-': case '*': case '/': case '%':
    case '<': case '>': case '=': case '&': case '^': case '|':
        return kTokenOperator;
    default: break;
    }
    if (IsDigit(c)) return kTokenNumber;
    if (IsNameStart(c)) return kTokenName;
    return kTokenOther;
}

std::uint32_t TCharStream::ReadNumber() {
    if (Peek() == '\'') {
        Skip();
        std::uint32_t value = 0;
        if (Peek() == '\\') {
            Skip();
            switch (Get()) {
            case 'a': value = 7; break;
            case 'b': value = 8; break;
            case 'n': value = 10; break;
            case 'r': value = 13; break;
            case 't': value = 9; break;
            default: ThrowText("illegal character format");
            }
        } else {
            // A plain character is sign-extended through signed char, so a byte 0xE9 gives
            // 0xFFFFFFE9, while ASCII characters keep their codes.
            value = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(Get())));
        }
        // A literal holds exactly one character or escape before its closing quote; a longer or
        // unclosed literal throws.
        if (Get() != '\'') ThrowText("illegal character format");
        return value;
    }

    const TString text = ReadNumberText();
    const char* digits = text.c_str();
    int count = text.length;
    unsigned base = 10;
    const char last = count > 0 ? digits[count - 1] : 0;
    // Number text of one character is a single digit and is always decimal.
    if (count < 2) {
        base = 10;
    } else if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
        count -= 2;
    } else if (last == 'h' || last == 'H') {
        base = 16;
        --count;
    } else if (digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
        base = 2;
        digits += 2;
        count -= 2;
    } else if (last == 'b' || last == 'B') {
        base = 2;
        --count;
    }
    int i = 0;
    while (i < count && digits[i] == '0') ++i;
    std::uint64_t value = 0;
    for (; i < count; ++i) {
        const unsigned digit = DigitValue(digits[i]);
        // Letters count as digits 10 to 35, so "12abc" in base 10 stops at 'a' (10), and "19b" in
        // base 2 stops at '9'.
        if (digit >= base) ThrowText("illegal number");
        value = value * base + digit;
        // value stays at most 0xFFFFFFFF before each step, so value * 16 + 15 cannot wrap in 64
        // bits; "4294967296" throws at its last digit.
        if (value > 0xFFFFFFFFu) ThrowText("illegal number");  // does not fit in 32 bits
    }
    return static_cast<std::uint32_t>(value);
}

TString TCharStream::ReadNumberText() {
    if (!IsDigit(Peek())) ThrowText("illegal number");
    TString text;
    while (IsNameChar(Peek())) text += Get();
    return text;
}

TString TCharStream::ReadOperator() {
    const char c = Peek();
    TString op;
    switch (c) {
    // One character, then an optional "=": "=", "==", "+=", "!="; "++" reads as two "+" operators.
    case '!': case '%': case '*': case '+': case '-': case '/': case '=': case '^':
        op += Get();
        if (Peek() == '=') op += Get();
        break;
    // "&", "&&" or "&=" (and the same for "|"); a doubled character is never followed by "=".
    case '&': case '|':
        op += Get();
        if (Peek() == c) {
            op += Get();
        } else if (Peek() == '=') {
            op += Get();
        }
        break;
    // "<", "<<", "<=", "<<=" and the same for ">".
    case '<': case '>':
        op += Get();
        if (Peek() == c) op += Get();
        if (Peek() == '=') op += Get();
        break;
    default:
        ThrowText("unexpected operator");
    }
    return op;
}
