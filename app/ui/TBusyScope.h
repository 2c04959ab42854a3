// The span of a command that blocks the window (a reader operation, a
// compilation, an import): the main window is repainted at once, so that it
// shows its true state and no box that closed just before, and the wait
// cursor shows until the scope ends, on every way out.
#pragma once

class TBusyScope {
public:
    TBusyScope();
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
};
