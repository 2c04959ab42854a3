#include "objlib/PositionText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "objlib/Errors.h"
#include "objlib/Utf8Cut.h"

namespace {

constexpr size_t kMarkLength = 3;  // "..."
constexpr size_t kFileShare = 40;  // what a file keeps before the reason gives way

// A file name with the text in front of it and behind it: a position has
// none in front and "(n): " behind.
struct TPosition {
    std::string head;
    std::string file;
    std::string tail;
};

// The parts of the last text formatted, so that a position put in front of
// it can lay out every file name again, from its whole length.
struct TPositioned {
    std::vector<TPosition> positions;
    std::string reason;
    std::string text;
};

thread_local TPositioned last;

// The file's own name, with the "/" in front of it where there is one.
size_t NameLength(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file.size() : file.size() - slash;
}

size_t Sum(const std::vector<size_t>& values) { return std::accumulate(values.begin(), values.end(), size_t{0}); }

// What each file shows under a common cap: the whole when it is no longer
// than the cap, else the cap but never less than its floor.
std::vector<size_t> Shown(const std::vector<size_t>& lengths, const std::vector<size_t>& floors, size_t cap) {
    std::vector<size_t> shown(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) shown[i] = std::min(lengths[i], std::max(cap, floors[i]));
    return shown;
}

// The files under the largest cap at which they take at most budget
// characters; their floors together must fit.
std::vector<size_t> Fitted(const std::vector<size_t>& lengths, const std::vector<size_t>& floors, size_t budget) {
    size_t low = 0;
    size_t high = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
    while (low < high) {
        const size_t cap = low + (high - low + 1) / 2;
        if (Sum(Shown(lengths, floors, cap)) <= budget) {
            low = cap;
        } else {
            high = cap - 1;
        }
    }
    return Shown(lengths, floors, low);
}

// The file in shown characters: whole, or its end behind "...", starting on
// a whole character. A file cut down to the mark alone goes altogether.
std::string Display(const std::string& file, size_t shown) {
    if (shown >= file.size()) return file;
    if (shown <= kMarkLength) return "";
    const size_t start = Utf8SuffixStart(file, file.size() - (shown - kMarkLength));
    if (start == file.size()) return "";
    return "..." + file.substr(start);
}

std::string Layout(const std::vector<TPosition>& positions, const std::string& reason, size_t room) {
    std::vector<size_t> lengths, names, shares;
    size_t lines = 0;
    for (const TPosition& p : positions) {
        lengths.push_back(p.file.size());
        // A cut name shows the mark in front of it.
        names.push_back(std::min(p.file.size(), NameLength(p.file) + kMarkLength));
        shares.push_back(std::min(names.back(), kFileShare));
        lines += p.head.size() + p.tail.size();
    }
    const size_t fixed = lines + reason.size();
    const size_t budget = room > fixed ? room - fixed : 0;

    std::vector<size_t> shown;
    size_t reasonRoom = reason.size();
    if (fixed <= room && Sum(lengths) <= budget) {
        shown = lengths;
    } else if (fixed <= room && Sum(names) <= budget) {
        shown = Fitted(lengths, names, budget);  // folders give way
    } else if (fixed <= room && Sum(shares) <= budget) {
        shown = Fitted(names, shares, budget);  // then the names, down to their share
    } else {
        const size_t filesRoom = room > lines ? room - lines : 0;
        shown = Sum(shares) <= filesRoom ? shares : Fitted(shares, std::vector<size_t>(shares.size(), 0), filesRoom);
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] < lengths[i] && shown[i] <= kMarkLength) shown[i] = 0;
        }
        reasonRoom = room - std::min(room, lines + Sum(shown));
    }

    std::string text;
    for (size_t i = 0; i < positions.size(); ++i)
        text += positions[i].head + Display(positions[i].file, shown[i]) + positions[i].tail;
    if (reason.size() <= reasonRoom) {
        text += reason;
    } else if (reasonRoom > kMarkLength) {
        text += reason.substr(0, Utf8PrefixLength(reason, reasonRoom - kMarkLength)) + "...";
    } else {
        text += reason.substr(0, Utf8PrefixLength(reason, reasonRoom));
    }
    return text;
}

// first in front of message: the parts of message when it is the last
// text formatted, else message as the reason.
TPositioned InFront(TPosition first, const char* message) {
    TPositioned positioned;
    positioned.positions.push_back(std::move(first));
    const std::string inner = message ? message : "";
    if (!last.text.empty() && inner == last.text) {
        positioned.positions.insert(positioned.positions.end(), last.positions.begin(), last.positions.end());
        positioned.reason = last.reason;
    } else {
        positioned.reason = inner;
    }
    return positioned;
}

// Lays positioned out into buffer and remembers it as the last text.
void Store(char* buffer, int size, TPositioned positioned) {
    const size_t room = static_cast<size_t>(size) - 1;
    positioned.text = Layout(positioned.positions, positioned.reason, room);
    positioned.text.resize(Utf8PrefixLength(positioned.text, room));
    std::memcpy(buffer, positioned.text.c_str(), positioned.text.size() + 1);
    last = std::move(positioned);
}

}  // namespace

void FormatPosition(char* buffer, int size, const char* file, int lineNo, const char* message) {
    if (size <= 0) return;
    char line[24];
    std::snprintf(line, sizeof line, "(%d): ", lineNo);
    Store(buffer, size, InFront(TPosition{"", file ? file : "", line}, message));
}

void FormatWithFile(char* buffer, int size, const char* head, const char* file, const char* reason) {
    if (size <= 0) return;
    TPositioned positioned;
    positioned.positions.push_back(TPosition{head ? head : "", file ? file : "", ""});
    positioned.reason = reason ? reason : "";
    Store(buffer, size, std::move(positioned));
}

std::string LayOutBehind(const char* prefix, const char* text, size_t room) {
    if (!text || last.text.empty() || last.text != text) return std::string(prefix ? prefix : "") + (text ? text : "");
    const TPositioned positioned = InFront(TPosition{prefix ? prefix : "", "", ""}, text);
    std::string laidOut = Layout(positioned.positions, positioned.reason, room);
    laidOut.resize(Utf8PrefixLength(laidOut, room));
    return laidOut;
}

void ThrowTextWithFile(const char* head, const char* file, const char* reason) {
    char text[sizeof ErrorText];
    FormatWithFile(text, sizeof text, head, file, reason);
    ThrowText("%s", text);
}

void ThrowTextAt(const char* file, int lineNo, const char* format, ...) {
    char message[sizeof ErrorText];
    va_list args;
    va_start(args, format);
    FormatText(message, sizeof message, format, args);
    va_end(args);
    char text[sizeof ErrorText];
    FormatPosition(text, sizeof text, file, lineNo, message);
    ThrowText("%s", text);
}
