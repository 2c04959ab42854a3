/*
 * Corpus seed touching every statement kind, secrets, constant expressions, reference parameters,
 * nested calls and goto.
 */
#include "reader.zyn.h"
secret byte k[] = {1, 2, 3}, s = 0x10;
const byte N = 4, M = N * 2 - 1;
byte x, i, n, arr[N];
void inc(byte &v) { v += 1; }
byte f(byte a, byte b) { return a - b; }
void main()
{
    for (i = 0; i < M; i += 1) { if (i == 2) continue; x += i; }
    while (x) { x -= 1; if (x == 3) break; }
    do inc(n); while (n < 5);
    /* Case 8 has no break, so it falls through into default. */
    switch (x + n) { case 1: x = 1; break; case 8: led(RED); default: x = !x; }
    switch (3) { case 3: x = 3; }
top:
    /* Nests ordinary calls inside a three-argument system call. */
    arr[i & 3] = get3(f(1, f(2, 3)), (key()), arr[n & 3] << 1);
    if (~x > 250 && -n || x >= 2) goto top; else beep(x % 3, x / 2);
    x = k[1] ^ s | 'A' & '\n';
}
