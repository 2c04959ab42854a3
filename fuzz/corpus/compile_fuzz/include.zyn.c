/*
 * Corpus seed whose tail after ##### becomes inc.zyn.h, defining the helper that main calls.
 */
#include "inc.zyn.h"
byte x; byte arr[4];
void main() { x = helper(3) + helper(4); arr[x & 3] += x; }
#####
byte helper(byte a) { return a * 2 + 1; }
