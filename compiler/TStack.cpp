/*
 * Keeps break or continue targets in a std::list, so a reference from Top stays valid across later
 * pushes. Pop and Top report an empty stack on standard output instead of throwing.
 */
#include "compiler/TStack.h"

#include <cstdio>
#include <utility>

void TStack::Push(TJumpDest value) { elements_.push_back(std::move(value)); }

TJumpDest TStack::Pop() {
    if (elements_.empty()) {
        std::fputs("Stack underflow\n", stdout);
        return TJumpDest();
    }
    TJumpDest top = std::move(elements_.back());
    elements_.pop_back();
    return top;
}

TJumpDest& TStack::Top() {
    if (elements_.empty()) {
        std::fputs("Stack is empty\n", stdout);
        // Cleared on each empty call, so a caller never gets what an earlier caller wrote into the
        // scratch target.
        scratch_ = TJumpDest();
        return scratch_;
    }
    return elements_.back();
}

void TStack::Assign(const TStack& other) {
    if (this == &other) return;
    elements_ = other.elements_;
}
