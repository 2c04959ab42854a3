/*
 * Defines the id and live-object counters, both starting at 0, and default streaming bodies that
 * only print a note.
 */
#include "objlib/TObj.h"

#include <cstdio>

std::int32_t TObj::LastId = 0;
std::int32_t TObj::LiveCount = 0;

void TStreamable::Load(TBinFile&) { std::fputs("Loading nothing\n", stdout); }
void TStreamable::Save(TBinFile&) { std::fputs("Saveing nothing\n", stdout); }
