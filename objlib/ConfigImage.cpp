/*
 * Defines the configuration image, zero-filled at start, and its secret count, which starts at
 * zero.
 */
#include "objlib/ConfigImage.h"

unsigned char ConfigImage[kConfigSize];
int SecretCount = 0;
