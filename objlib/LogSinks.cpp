/*
 * Writes log text to the console, a log file and a list box, each sink gated by its own on flag
 * and able to start each line with a timestamp and the channel prefix. The console passes text
 * straight through. The file sink gathers a pending line and appends it to the file only at '\n'.
 * The list box sink shows the line being built as the list's last item. All three share
 * LogTimestamp's single static buffer.
 */
#include "objlib/LogSinks.h"

#include <cstdio>
#include <cstring>

#include "objlib/OpenRegularFile.h"
#include "objlib/Utf8Cut.h"
#include "platform/Clock.h"

TLogSinks LogSinks;

const char* LogTimestamp() {
    static char buffer[81];
    const std::tm t = platform::CurrentClock().LocalTime();
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and the %100.
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d %02d:%02d:%02d ", t.tm_mday, t.tm_mon + 1,
                  t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

void TConsoleSink::Write(const char* prefix, const char* text) {
    if (!on) return;
    // The stamp and prefix go out once per line, because atLineStart is set again only after a
    // '\n' has been written.
    if (atLineStart) {
        if (stamp) std::fputs(LogTimestamp(), stdout);
        if (prefixOn) std::printf("%s ", prefix);
        atLineStart = false;
    }
    for (const char* p = text; *p; ++p) {
        std::putchar(*p);
        if (*p == '\n') atLineStart = true;
    }
    // Flushed on every write, so a line built from several messages shows piece by piece.
    std::fflush(stdout);
}

void TFileSink::Write(const char* prefix, const char* text) {
    if (!on || path.empty()) return;
    // In valid UTF-8 a character goes into the line whole or not at all, and
    // one that does not fit drops the rest of its run of text.
    const bool whole = IsValidUtf8(text);
    bool full = false;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '\b':
                if (!line.empty()) line.pop_back();
                full = false;
                break;
            case '\n':
                WriteLine(prefix, line);
                line.clear();
                full = false;
                break;
            case '\r':
                line.clear();
                full = false;
                break;
            default: {
                size_t length = 1;
                while (whole && (static_cast<unsigned char>(p[length]) & 0xC0) == 0x80) ++length;
                // Once a character does not fit, full stays set and the rest is dropped until a
                // '\b', '\n' or '\r'. Example: a two-byte character with 1999 bytes pending gives
                // 2001 > 2000, so it is dropped.
                full = full || line.size() + length > static_cast<size_t>(kMaxLine);
                if (!full) line.append(p, length);
                p += length - 1;
                break;
            }
        }
    }
}

void TFileSink::WriteLine(const char* prefix, const std::string& text) {
    // The file is opened and closed for every line, so each line is appended on its own.
    std::FILE* f = OpenRegularFile(path.c_str(), "a");
    if (!f) return;  // the line is lost; logging goes on
    if (stamp) std::fputs(LogTimestamp(), f);
    if (prefixOn) std::fprintf(f, "%s ", prefix);
    std::fputs(text.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

void TListBoxSink::NewLine() {
    line.clear();
    listBox->Add("");
    // Once the list holds more than kMaxItems items, its oldest item is removed.
    if (listBox->Count() > kMaxItems) listBox->DeleteFirst();
    listBox->SelectLast();
    listBox->Repaint();
}

void TListBoxSink::ClearLine() {
    if (line.empty()) return;
    listBox->ReplaceLast("");
    line.clear();
}

void TListBoxSink::Append(const char* prefix, const char* text) {
    if (line.empty()) {
        if (stamp) line += LogTimestamp();
        if (prefixOn) {
            line += prefix;
            line += ' ';
        }
    }
    // A piece that would take the line past kMaxText is dropped whole, yet the item is still
    // rewritten and redrawn.
    if (line.size() + std::strlen(text) <= static_cast<size_t>(kMaxText)) line += text;
    listBox->ReplaceLast(line.c_str());
    listBox->SelectLast();
    listBox->Repaint();
}

void TListBoxSink::Write(const char* prefix, const char* text) {
    if (!on || !listBox || !text || !*text) return;
    std::string segment;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '\n':
                Append(prefix, segment.c_str());
                NewLine();
                segment.clear();
                break;
            case '\r':
                segment.clear();
                ClearLine();
                break;
            case '\b':
                Append(prefix, segment.c_str());
                segment.clear();
                if (line.size() == 1) {
                    ClearLine();
                } else if (line.size() > 1) {
                    line.pop_back();
                    listBox->ReplaceLast(line.c_str());
                }
                break;
            default:
                segment += *p;
                break;
        }
    }
    if (!segment.empty()) Append(prefix, segment.c_str());
}
