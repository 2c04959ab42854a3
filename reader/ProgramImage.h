// Programs a firmware image file into the connected reader: its code into the
// flash in 128-byte pages, its EEPROM contents into the configuration memory
// in 64-byte pages. The firmware-valid byte (1016) is 0x00 from before the
// first page to the end of the run, so that a reader left by a failed run
// stays in its bootloader.
#pragma once

#include <cstdint>

#include "objlib/TString.h"
#include "reader/TSegmentFile.h"

// TProgError for the checks and the page replies, TCommError from the
// commands, the text errors of the image file. Every check comes before the
// first write.
void ProgramImage(TString path, bool checkFlashSize);

// TProgError unless the blocks holding values stand in ascending order
// without overlapping, each inside the 32-bit address space. Gives one past
// the highest address held, 0 when the segment holds no value.
std::uint64_t CheckImageBlocks(const TSegment& segment);
