// Collects four keys of a PIN, compares them with the secret PIN and shows
// the result.
#include "reader.zyn.h"

secret byte pin[] = {'1', '9', '8', '4'};
const byte LENGTH = 4;
byte entered[LENGTH];
byte n, k, i, wrong;

void clear(byte &v) { v = 0; }

// Waits for a key.
byte nextKey()
{
    do {
        k = key();
    } while (k == 0);
    return k;
}

byte matches()
{
    wrong = 0;
    for (i = 0; i < LENGTH; i += 1)
        wrong |= entered[i] != pin[i];
    return !wrong;
}

void main()
{
    clear(n);
    while (n < LENGTH) {
        switch (nextKey()) {
        case '#':          // start again
            clear(n);
            continue;
        case '*':
            beep(1, 1);
            break;
        default:
            entered[n] = k;
            n += 1;
        }
    }
    if (matches()) {
        led(GREEN);
        send('O');
    } else {
        led(RED);
        send('E');
    }
}
