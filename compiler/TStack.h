// The stack of break or continue targets that the statement compiler keeps
// per function. Element Count()-1 is the top.
#pragma once

#include <list>

#include "compiler/TJumpDest.h"
#include "objlib/TObj.h"

class TStack : public TObj {
public:
    TStack() : TObj("Stack") {}
    TStack(const TStack& other) : TObj("Stack"), elements_(other.elements_) {}
    TStack& operator=(const TStack& other) {
        Assign(other);
        return *this;
    }
    ~TStack() = default;

    int Count() const { return static_cast<int>(elements_.size()); }

    // value becomes the new top.
    void Push(TJumpDest value);
    // Removes the top and returns it. On an empty stack prints
    // "Stack underflow\n" on standard output and returns an empty target.
    TJumpDest Pop();
    // The top in place; the reference stays valid across later pushes. On an
    // empty stack prints "Stack is empty\n" on standard output and returns a
    // scratch target that belongs to no stack.
    TJumpDest& Top();
    // Element-by-element copy of other, each with its own site list.
    void Assign(const TStack& other);

private:
    std::list<TJumpDest> elements_;  // a push keeps references to the others valid; empty, it holds no memory
    TJumpDest scratch_;
};
