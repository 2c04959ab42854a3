// Blinks the LED red and green by turns, then beeps.
#include "reader.zyn.h"

const byte TIMES = 3;
byte count;

void flash(byte colour, byte ticks)
{
    led(colour);
    sleep(ticks);
    led(OFF);
    sleep(ticks);
}

void main()
{
    for (count = 0; count < TIMES * 2; count += 1)
        flash(GREEN - (count & 1), 5);
    beep(10, 2 * 50);
}
