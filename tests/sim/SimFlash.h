// Flash programming in the simulated bootloader. Command 08 starts a run with
// 16 bytes of programming information; only then are 128-byte page writes
// (command 02) taken, each at a page address inside the flash. A restart
// ends the run. A page write can be made to fail, as a worn or locked flash
// page would.
#pragma once

#include <cstdint>
#include <vector>

struct SimFlashRun {
    bool started = false;             // 08 received since the last restart
    int pageWrites = 0;               // page writes of this run, failed ones included
    std::vector<int> pages;           // addresses of the pages written in this run, in order
    int runs = 0;                     // 08 commands answered in all

    // The failPage-th page write of a run (1 for the first) is answered with
    // a refusal and writes nothing; 0 for none.
    int failPage = 0;

    void Reset() {
        started = false;
        pageWrites = 0;
        pages.clear();
    }
};
