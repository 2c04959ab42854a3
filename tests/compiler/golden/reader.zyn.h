// System calls of the reader firmware used by the golden scripts.
void led(byte colour) system 1;
void beep(byte tone, byte length) system 2;
void sleep(byte ticks) system 3;
byte key() system 4;
void send(byte value) system 5;
byte readBlock(byte sector, byte block, byte &buffer) system 6;

const byte OFF = 0, RED = 1, GREEN = 2, AMBER = RED | GREEN;
