// A buffer of script-machine byte code: one list element per code byte, the
// calls still to be bound to functions by name, and the jumps whose targets
// lie inside this code (moved by Append). Code addresses are 10 bits wide,
// and no code grows beyond the 1024 elements they reach: one more gives
// "code size exceeds maximum space".
#pragma once

#include "compiler/Operand.h"
#include "compiler/TSymbols.h"
#include "objlib/TList.h"
#include "objlib/TObj.h"
#include "objlib/TValList.h"

class TFunction;

// Instruction opcodes (first bytes before their mode and address bits).
enum Opcode : unsigned {
    kOpReturn = 0x00,
    kOpCall = 0x10,          // + address bits 8-9
    kOpJump = 0x18,          // + address bits 8-9
    kOpJumpIfZero = 0x20,    // + address bits 8-9, + 0x80 immediate condition
    kOpJumpIfNotZero = 0x24,
    kOpNot = 0x28,           // + 0x80 immediate source
    kOpLoadSystem = 0x50,    // + register, + 0x08 indirect, + 0x80 immediate
    kOpMove = 0x60,          // 0x60 direct, 0x64 source indirect, 0x68 destination indirect, 0x6C both
    kOpMoveFromPointer = 0x64,
    kOpMoveToPointer = 0x68,
    kOpMovePointerToPointer = 0x6C,
    kOpMoveImmediate = 0xE0,
    kOpMoveImmediateToPointer = 0xE8,
    kOpSystemCall = 0x90,
};

// ALU operations: the opcode of the four-byte instruction, + 0x80 left
// immediate, + 0x40 right immediate.
enum AluOp : unsigned {
    kAluLess = 0x30,
    kAluLessEqual = 0x31,
    kAluEqual = 0x32,
    kAluNotEqual = 0x33,
    kAluAdd = 0x34,
    kAluSub = 0x35,
    kAluAnd = 0x36,
    kAluOr = 0x37,
    kAluXor = 0x38,
    kAluLogicalAnd = 0x39,
    kAluLogicalOr = 0x3A,
    kAluShiftLeft = 0x3B,
    kAluShiftRight = 0x3C,
    kAluMul = 0x3D,
    kAluDiv = 0x3E,
    kAluMod = 0x3F,
};

constexpr int kMaxCodeAddress = 1023;
constexpr int kMaxCodeElements = 1024;
constexpr int kSystemRegisters = 8;

class TCode : public TObj {
public:
    TValList<unsigned int> bytes;      // one element per code byte; the low 8 bits count
    TList<TSymbolicLink> links;        // in order of emission
    TValList<unsigned int> jumpSites;  // jumps to addresses inside this code

    TCode() : TObj("Code") {}
    TCode(const TCode& other);
    TCode& operator=(const TCode& other);
    ~TCode() = default;

    int Size() const { return bytes.count; }

    // Appends the low bytes of the values.
    void Emit1(unsigned a);
    void Emit2(unsigned a, unsigned b);
    void Emit3(unsigned a, unsigned b, unsigned c);
    void Emit4(unsigned a, unsigned b, unsigned c, unsigned d);

    // System register n (0..7) = operand.
    void EmitLoad(int n, Operand operand);
    // dest = !src (logical not).
    void EmitNot(TFunction& function, Operand dest, Operand src);
    // dest = left op right. Two immediate operands are refused: fold them first.
    void EmitAlu(TFunction& function, unsigned op, Operand dest, Operand left, Operand right);
    // Jump to address; records the site for relocation and returns it.
    int EmitJump(int address);
    // opcode (kOpCall or kOpJump) with a placeholder address, bound later to
    // the function name; returns the site.
    int EmitCall(unsigned opcode, const char* name);
    // kOpJumpIfZero or kOpJumpIfNotZero to address on cond; returns the site.
    int EmitCondJump(TFunction& function, unsigned opcode, int address, Operand cond);
    // Writes address into the jump or call at site (emitted with address 0).
    void PatchJump(int site, int address);
    // Places other behind this code, moving its links and jump sites.
    void Append(const TCode& other);
    // Gives back the room that the lists hold beyond their elements: for
    // code that is kept a while before it is appended.
    void Fit();

private:
    void CopyFrom(const TCode& other);
    // Appends one element, within kMaxCodeElements.
    void Push(unsigned element);
};
