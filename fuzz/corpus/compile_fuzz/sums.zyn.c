// Reads a block, checks its sum and sends it with a running index;
// exercises calls in expressions, arrays and the loop statements.
#include "reader.zyn.h"

byte data[16];
byte total, index, tries, s;

byte twice(byte v) { return v * 2; }
byte half(byte v) { return v / 2; }

byte sum(byte from, byte to)
{
    s = 0;
    while (from < to) {
        s += data[from];
        from += 1;
    }
    return s;
}

void main()
{
    tries = 0;
again:
    tries += 1;
    if (readBlock(1, tries, data[0]) == 0) {
        if (tries < 3)
            goto again;
        led(RED);
        return;
    }
    total = sum(0, 8) + sum(8, 16);
    index = twice(half(total)) - total + 1;
    do {
        send(data[index & 15] ^ total);
        index += 3;
    } while (index < 16);
    beep(twice(3) + half(10), sum(twice(1), 4));
}
