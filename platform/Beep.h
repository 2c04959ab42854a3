// The alert sound that ends an operation: a plain beep for success, the error
// beep for a failure. A test or the application can install its own beeper.
#pragma once

namespace platform {

enum class BeepKind { Plain, Error };

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep(BeepKind kind) = 0;
};

// Installs beeper (null restores the default, the terminal bell on a
// standard error that is a terminal); returns the previous one.
Beeper* SetBeeper(Beeper* beeper);

void MessageBeep(BeepKind kind);

class ScopedBeeper {
public:
    explicit ScopedBeeper(Beeper& beeper) : previous_(SetBeeper(&beeper)) {}
    ~ScopedBeeper() { SetBeeper(previous_); }
    ScopedBeeper(const ScopedBeeper&) = delete;
    ScopedBeeper& operator=(const ScopedBeeper&) = delete;

private:
    Beeper* previous_;
};

}  // namespace platform
