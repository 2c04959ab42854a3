// Disassembler of the script machine's byte code: one instruction a line,
// stable text for golden files of compiled scripts.
//
// Line:      "0x012: mov [5], #3"  (code position, three hex digits, lower case)
// With the DisasmBytes flag the raw bytes stand between address and text:
//            "0x012: e0 05 03     mov [5], #3"
// Operands:  #7      immediate value (decimal)
//            [5]     RAM byte 5 (decimal address)
//            [[5]]   RAM byte whose address is held in RAM byte 5
//            $S_3    system register 3 (RAM byte 3) as the target of ld
//            0x2a5   code address (three hex digits)
// Instructions:
//            ret                         0x00
//            call 0x123                  0x10+h a
//            jmp 0x123                   0x18+h a
//            jz [c], 0x123 / jz #c, ...  0x20+h a c (jump if c is 0)
//            jnz [c], 0x123              0x24+h a c (jump if c is not 0)
//            not [d], [s]                0x28 d s (RAM[d] = s == 0)
//            OP [d], L, R                ALU: lt le eq ne add sub and or xor
//                                        land lor shl shr mul div mod
//            ld $S_n, [s] / [[s]] / #k   0x50+n s
//            mov D, S                    0x60 / 0x64 / 0x68 / 0x6C / 0xE0 / 0xE8
//            sys 12                      0x90 N (decimal)
//            db 0xff                     a byte that starts no valid instruction
//            db 0x20, 0x01               an instruction cut off by the end of the code
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/sim/ScriptInstruction.h"

enum DisasmFlags : unsigned {
    DisasmPlain = 0,
    DisasmBytes = 1,  // show the raw bytes of each instruction
};

// The text of one instruction, without address.
std::string FormatScriptInstruction(const ScriptInstruction& in);

// One line per instruction, each ending in "\n".
std::string Disassemble(const std::uint8_t* code, std::size_t length,
                        unsigned flags = DisasmPlain);

// Number of code bytes in a stored script area: its length without the 0xFF
// padding at the end. Compiled code always ends in a return (0x00), so the
// padding cannot be mistaken for code.
std::size_t ScriptCodeLength(const std::uint8_t* area, std::size_t length);
