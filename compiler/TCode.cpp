/*
 * Builds byte code one element per byte through Push, which refuses to grow past 1024 elements.
 * The Emit helpers put operand modes into the first byte, with 0x80 and 0x40 marking immediate
 * operands, and route indirect operands through temporaries of the function's TTempPool using
 * pointer moves. Jumps record their site in jumpSites so that Append can rebase their 10-bit
 * targets by the length of the code in front of them. Calls record a named link instead, and their
 * placeholder address is written later with PatchJump.
 */
#include "compiler/TCode.h"

#include "compiler/TFunction.h"
#include "objlib/Errors.h"

namespace {

// 0 .. 1023 is the range of a 10-bit address.
void CheckAddress(int address) {
    if (address < 0 || address > kMaxCodeAddress) ThrowText("address of destination exceeds range");
}

}  // namespace

TCode::TCode(const TCode& other) : TObj("Code") { CopyFrom(other); }

TCode& TCode::operator=(const TCode& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

// The links list is cleared and refilled with a copy of each of other's links.
void TCode::CopyFrom(const TCode& other) {
    bytes = other.bytes;
    jumpSites = other.jumpSites;
    links.Clear();
    for (const TSymbolicLink* link : other.links) links.AddCopy(*link);
}

void TCode::Push(unsigned element) {
    // The check comes before the insert, so the 1025th element throws and the code keeps its 1024.
    if (Size() >= kMaxCodeElements) ThrowText("code size exceeds maximum space");
    bytes.Insert(bytes.count, element);
}

void TCode::Emit1(unsigned a) { Push(a & 0xFF); }

void TCode::Emit2(unsigned a, unsigned b) {
    Emit1(a);
    Emit1(b);
}

void TCode::Emit3(unsigned a, unsigned b, unsigned c) {
    Emit1(a);
    Emit1(b);
    Emit1(c);
}

void TCode::Emit4(unsigned a, unsigned b, unsigned c, unsigned d) {
    Emit2(a, b);
    Emit2(c, d);
}

void TCode::EmitLoad(int n, Operand operand) {
    // The register number has three bits; the next bit is the indirect mark.
    if (n < 0 || n >= kSystemRegisters) ThrowText("system register %d does not exist", n);
    // Register 3 with an immediate operand gives 0x50 | 3 | 0x80 = 0xD3.
    unsigned first = kOpLoadSystem | static_cast<unsigned>(n);
    if (IsImmediate(operand)) first |= 0x80;
    if (IsIndirect(operand)) first |= 0x08;
    Emit2(first, OperandByte(operand));
}

void TCode::EmitNot(TFunction& function, Operand dest, Operand src) {
    if (IsImmediate(dest)) ThrowText("l-value required");
    TTempPool& temps = function.temps;
    bool reserved = false;
    // An indirect source is first moved into a temporary, which stays reserved while the result is
    // computed and is released at the end.
    if (IsIndirect(src)) {
        const Operand t = temps.Peek();
        Emit3(kOpMoveFromPointer, OperandByte(t), OperandByte(src));
        src = temps.Take();
        reserved = true;
    }
    const unsigned first = kOpNot | (IsImmediate(src) ? 0x80u : 0u);
    // An indirect destination takes the result in the temporary named by Peek, and the result is
    // then stored through the pointer.
    if (IsIndirect(dest)) {
        const Operand u = temps.Peek();
        Emit3(first, OperandByte(u), OperandByte(src));
        Emit3(kOpMoveToPointer, OperandByte(dest), OperandByte(u));
    } else {
        Emit3(first, OperandByte(dest), OperandByte(src));
    }
    if (reserved) temps.Release();
}

void TCode::EmitAlu(TFunction& function, unsigned op, Operand dest, Operand left, Operand right) {
    if (IsImmediate(left) && IsImmediate(right)) ThrowText("ALU instruction with two constant operands");
    if (IsImmediate(dest)) ThrowText("l-value required");
    TTempPool& temps = function.temps;
    bool leftReserved = false;
    bool rightReserved = false;
    if (IsIndirect(left)) {
        const Operand t = temps.Peek();
        Emit3(kOpMoveFromPointer, OperandByte(t), OperandByte(left));
        left = temps.Take();
        leftReserved = true;
    }
    if (IsIndirect(right)) {
        const Operand t = temps.Peek();
        Emit3(kOpMoveFromPointer, OperandByte(t), OperandByte(right));
        right = temps.Take();
        rightReserved = true;
    }
    // op keeps its low six bits: kAluAdd with an immediate right operand gives 0x34 | 0x40 = 0x74.
    unsigned first = op & 0x3F;
    if (IsImmediate(left)) first |= 0x80;
    if (IsImmediate(right)) first |= 0x40;
    if (IsIndirect(dest)) {
        const Operand u = temps.Peek();
        Emit4(first, OperandByte(u), OperandByte(left), OperandByte(right));
        Emit3(kOpMoveToPointer, OperandByte(dest), OperandByte(u));
    } else {
        Emit4(first, OperandByte(dest), OperandByte(left), OperandByte(right));
    }
    // Releases go in the reverse order of the Takes above.
    if (rightReserved) temps.Release();
    if (leftReserved) temps.Release();
}

int TCode::EmitJump(int address) {
    CheckAddress(address);
    const int site = Size();
    // Address bits 8-9 go into the first byte: 0x1A5 gives 0x19, 0xA5.
    Emit2(kOpJump | static_cast<unsigned>(address >> 8), static_cast<unsigned>(address));
    jumpSites.Insert(jumpSites.count, static_cast<unsigned>(site));
    return site;
}

int TCode::EmitCall(unsigned opcode, const char* name) {
    const int site = Size();
    // The call is not added to jumpSites, so Append moves only its link position, and its address
    // stays 0 until it is patched.
    Emit2(opcode, 0);
    links.AddCopy(TSymbolicLink(TString(name), site));
    return site;
}

int TCode::EmitCondJump(TFunction& function, unsigned opcode, int address, Operand cond) {
    CheckAddress(address);
    // The condition is moved into the temporary named by Peek without reserving it.
    if (IsIndirect(cond)) {
        const Operand u = function.temps.Peek();
        Emit3(kOpMoveFromPointer, OperandByte(u), OperandByte(cond));
        cond = u;
    }
    const int site = Size();
    // Clearing the two low bits makes room for the address: kOpJumpIfNotZero to 0x2FF with an
    // immediate condition gives 0xA6, 0xFF, cond.
    unsigned first = (opcode & 0xFC) | static_cast<unsigned>(address >> 8);
    if (IsImmediate(cond)) first |= 0x80;
    Emit3(first, static_cast<unsigned>(address), OperandByte(cond));
    jumpSites.Insert(jumpSites.count, static_cast<unsigned>(site));
    return site;
}

void TCode::PatchJump(int site, int address) {
    if (site < 0 || site + 1 >= Size()) ThrowText("address error");
    CheckAddress(address);
    // The high bits are ORed in, so a site gets exactly address only if it was emitted with
    // address 0.
    bytes[site] |= static_cast<unsigned>(address >> 8);
    bytes[site + 1] = static_cast<unsigned>(address & 0xFF);
}

void TCode::Fit() {
    bytes = TValList<unsigned int>(bytes);
    jumpSites = TValList<unsigned int>(jumpSites);
}

void TCode::Append(const TCode& other) {
    // Pushing other.bytes into the same list while reading it would keep raising the count the
    // loop runs to, so the list is appended from a copy instead.
    if (&other == this) {
        const TCode copy(other);
        Append(copy);
        return;
    }
    const int base = Size();
    for (int i = 0; i < other.bytes.count; ++i) Push(other.bytes[i]);
    for (const TSymbolicLink* link : other.links) links.AddCopy(TSymbolicLink(link->name, link->position + base));
    for (int i = 0; i < other.jumpSites.count; ++i) {
        const int site = static_cast<int>(other.jumpSites[i]) + base;
        if (site < 0 || site + 1 >= Size()) ThrowText("address error");
        // Appended behind 100 bytes, a jump to 0x0F0 at site 4 becomes site 104 with target 340
        // (0x154).
        const int address = static_cast<int>(((bytes[site] & 3u) << 8) | (bytes[site + 1] & 0xFFu)) + base;
        CheckAddress(address);
        // The old address bits are cleared before the moved address is written.
        bytes[site] = (bytes[site] & ~3u) | static_cast<unsigned>(address >> 8);
        bytes[site + 1] = static_cast<unsigned>(address & 0xFF);
        // The moved site joins this code's jumpSites, so a later Append moves it again.
        jumpSites.Insert(jumpSites.count, static_cast<unsigned>(site));
    }
}
