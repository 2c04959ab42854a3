// The values of the tab pages that the configuration image is moved to and
// from, with the enable states that the reader's firmware decides. The
// widgets show this record and read back into it; everything that decides
// on it works without widgets. An index of -1 is a list without selection.
#pragma once

struct TPageValues {
    // Mode page: radio index 0..2.
    int mode = 0;

    // RS232 page.
    int appendLF = 0;
    int useDefault = 1;
    int baudIndex = -1;    // position p is baud code p + 4
    int parityIndex = -1;  // None, Even, Odd
    bool v24DefaultEnabled = true;  // the "Default Settings" box; the lists follow !useDefault

    // Transparent page.
    int greenIndex = 0;  // Off, On, Blink
    int redIndex = 1;
    int volumeIndex = 0;  // 0%, 25%, 50%, 75%, 100%
    int beepIndex = 0;    // None, Low, High, Success, Failed
    bool ledsEnabled = true;
    bool soundEnabled = true;

    // Keyboard page.
    int rateIndex = 0;  // 0, 10, 20, 50, 100, 200, 500, 1000 ms
    int sendAltCodes = 0;
    bool sendAltEnabled = true;
};
