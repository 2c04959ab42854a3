// Faults that the simulated reader injects into its replies, by the number of
// the request (1 for the first decoded bootloader request).
#pragma once

#include <vector>

enum class SimFault {
    Silence,         // no reply
    LateFirstByte,   // the reply starts param ms late
    ByteGap,         // a pause of param ms before reply byte number at (from 0)
    WrongChecksum,   // the checksum is off by one
    WrongStartByte,  // the first byte is 0x0E
    ShortReply,      // the answer lacks its last byte (a well-formed frame)
    LongReply,       // the answer has one byte more (a well-formed frame)
    EndlessStream,   // start bytes, then data bytes without end until the next request
    Drip,            // start bytes, then one data byte every param ms without end until the next request
    StaleDuplicate,  // the reply, then the same reply again param ms later
    LinkLoss,        // the line goes dead instead of a reply
};

struct SimFaultRule {
    SimFault fault;
    int first;      // first request it applies to
    int last;       // last one; 0 for every later request
    int param = 0;  // milliseconds, where the fault takes a time
    int at = 3;     // ByteGap: the index of the byte it delays
};

class SimFaultPlan {
public:
    // The fault on request n only.
    void On(int n, SimFault fault, int param = 0) { rules_.push_back({fault, n, n, param}); }
    // The fault on request k and every later one.
    void From(int k, SimFault fault, int param = 0) { rules_.push_back({fault, k, 0, param}); }
    void Add(const SimFaultRule& rule) { rules_.push_back(rule); }
    void Clear() { rules_.clear(); }

    // The first rule for request n, or null.
    const SimFaultRule* For(int n) const {
        for (const auto& rule : rules_) {
            if (n >= rule.first && (rule.last == 0 || n <= rule.last)) return &rule;
        }
        return nullptr;
    }

private:
    std::vector<SimFaultRule> rules_;
};
