// The image of the reader's 1024-byte configuration memory and the number of
// secret bytes in use: where the reader link, the compiler and the
// application meet.
#pragma once

constexpr int kConfigSize = 1024;

extern unsigned char ConfigImage[kConfigSize];
extern int SecretCount;
