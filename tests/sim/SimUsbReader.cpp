/*
 * Models one USB reader: its kind's ids and service, its state, and each way a tool can make it
 * enter configuration mode. Normal traffic, meaning serial writes, HID output and feature reports
 * and keyboard LED changes, is logged with times and checked for the kind's trigger. A match calls
 * EnterConfigurationMode, which sets Starting and a time at which a later GetState turns it into
 * Bootloader. Bootloader requests go through the shared sim core under its mutex, and FetchAnswer
 * returns the reader to normal once a restart is pending.
 */
#include "tests/sim/SimUsbReader.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/PortNames.h"

namespace {

const SimUsbKindInfo kKinds[] = {
    {SimUsbKind::Cdc, "CDC", "usbser", 0x09D8, 0x0320, true, false},
    {SimUsbKind::Keyboard, "keyboard", "kbdhid", 0x09D8, 0x0310, false, true},
    {SimUsbKind::HidSF, "SF", "hidusb", 0x09D8, 0x0206, false, true},
    {SimUsbKind::HidRD, "RD", "hidusb", 0x09D8, 0x0324, false, true},
    {SimUsbKind::HidJM, "JM", "hidusb", 0x19E5, 0x0002, false, true},
    {SimUsbKind::Cp2102e, "CP2102e", "silabser", 0x09D8, 0x0323, true, false},
    {SimUsbKind::Cp2102, "CP2102", "silabser", 0x10C4, 0xEA60, true, false},
    {SimUsbKind::Ftdi, "FTDI", "FTSER2K", 0x0403, 0x6001, true, false},
    {SimUsbKind::Kaba, "Kaba", "FTSER2K", 0x18D9, 0x01A0, true, false},
    {SimUsbKind::HidRs232, "HID/RS232", "hidusb", 0x09D8, 0x0210, false, true},
};

std::string UsbId(unsigned vendor, unsigned product, const std::string& serial) {
    char text[48];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X\\", vendor, product);
    // Example: vendor 0x0403, product 0x6001 and serial "SIM2" give USB\VID_0403&PID_6001\SIM2.
    return text + serial;
}

}  // namespace

const SimUsbKindInfo& SimUsbReader::Info(SimUsbKind kind) {
    for (const auto& info : kKinds) {
        if (info.kind == kind) return info;
    }
    // An unknown kind falls back to the first table entry.
    return kKinds[0];
}

SimUsbReader::SimUsbReader(SimUsbKind k, int number)
    : kind(k),
      vendorId(Info(k).vendorId),
      productId(Info(k).productId),
      serialNumber("SIM" + std::to_string(number)),
      ports(sim, "") {
    // The reader's number seeds the core's valid setup, so readers on one bus differ.
    sim.core.FillValidSetup(static_cast<unsigned>(number));
    sim.v24.SetMode(SimV24Link::Mode::Normal);
    switch (kind) {
        // Only HID kinds get report capabilities; serial kinds keep the defaults.
        case SimUsbKind::Keyboard: normalCaps = {9, 2, 9}; break;
        case SimUsbKind::HidSF: normalCaps = {65, 65, 0}; break;
        case SimUsbKind::HidRD: normalCaps = {65, 0, 9}; break;
        case SimUsbKind::HidJM: normalCaps = {65, 65, 9}; break;
        case SimUsbKind::HidRs232: normalCaps = {65, 65, 0}; break;
        default: break;
    }
}

void SimUsbReader::StartInBootloader() {
    state_ = State::Bootloader;
    sim.v24.SetMode(SimV24Link::Mode::Bootloader);
}

SimUsbReader::State SimUsbReader::GetState() {
    // The change to Bootloader happens lazily, on a query at or after bootAtMs_. A negative
    // bootDelayMs keeps the reader starting for good.
    if (state_ == State::Starting && bootDelayMs >= 0 && platform::NowMs() >= bootAtMs_) {
        state_ = State::Bootloader;
        if (sim.core.onEvent) sim.core.onEvent("bootloader appeared");
    }
    return state_;
}

std::string SimUsbReader::PortPath() const { return platform::SerialDevicePath(comPort); }

bool SimUsbReader::PortNameOf(std::string& value) const {
    if (!Info(kind).serial) return false;
    if (!portNameValue.empty()) {
        value = portNameValue;
        return true;
    }
    if (comPort == 0) return false;
    // portNameValue overrides the derived name; otherwise comPort 4 gives "COM4", and comPort 0
    // gives no name.
    value = "COM" + std::to_string(comPort);
    return true;
}

std::string SimUsbReader::InstanceId(const std::string& service) {
    const State state = GetState();
    if (state == State::Bootloader) {
        if (bootPath == SimBootPath::Hid && service == "hidusb") return UsbId(0x09D8, 0x0009, serialNumber);
        if (bootPath == SimBootPath::Driver && service == "DEVOVA") return UsbId(0x09D8, 0x0008, serialNumber);
        return std::string();
    }
    if (state != State::Normal) return std::string();
    const SimUsbKindInfo& info = Info(kind);
    if (kind == SimUsbKind::Keyboard) {
        // The keyboard's kbdhid id is its USB id with the leading "USB\" replaced by "HID\".
        if (service == "kbdhid") return "HID\\" + UsbId(vendorId, productId, serialNumber).substr(4);
        if (service == "hidusb") return UsbId(vendorId, productId, serialNumber);
        return std::string();
    }
    if (service != info.service) return std::string();
    if (service == "FTSER2K") {
        char text[48];
        std::snprintf(text, sizeof text, "FTDIBUS\\VID_%04X+PID_%04X+", vendorId, productId);
        // Example: a reader of the FTDI kind numbered 1 gives
        // FTDIBUS\VID_0403+PID_6001+SIM1A\0000.
        return text + serialNumber + "A\\0000";
    }
    return UsbId(vendorId, productId, serialNumber);
}

void SimUsbReader::EnterConfigurationMode() {
    ++entries;
    enteredAtMs = platform::NowMs();
    state_ = State::Starting;
    bootAtMs_ = enteredAtMs + static_cast<std::uint64_t>(bootDelayMs < 0 ? 0 : bootDelayMs);
    sim.v24.SetMode(SimV24Link::Mode::Bootloader);
    // The link's bootloader-entry count at this moment is remembered, so only later entries can
    // trigger the reader again.
    seenV24Entries_ = sim.v24.bootloaderEntries;
    if (sim.core.onEvent) sim.core.onEvent("configuration mode entered");
}

void SimUsbReader::SerialWritten(const unsigned char* data, int length) {
    texts.push_back({SimBytes(data, data + length), platform::NowMs()});
    // The V24 link has taken the text; "KpWd" then "YEil" switch it over.
    if (state_ == State::Normal && sim.v24.bootloaderEntries > seenV24Entries_) EnterConfigurationMode();
}

bool SimUsbReader::NormalOutput(const unsigned char* report, int length) {
    // The report must have exactly the output length: two bytes, a count at [2], then the text. A
    // count over length minus 3 is refused.
    if (refuseOutput || length != normalCaps.outputReportByteLength || length < 3) return false;
    const int n = report[2];
    if (n > length - 3) return false;
    texts.push_back({SimBytes(report + 3, report + 3 + n), platform::NowMs()});
    if (kind != SimUsbKind::HidSF || state_ != State::Normal) return true;
    // For SF in normal operation, only clean reports reach the V24 link: the first two bytes and
    // all padding after the text must be zero.
    bool clean = report[0] == 0 && report[1] == 0;
    for (int i = 3 + n; i < length; ++i) clean = clean && report[i] == 0;
    if (!clean) return true;  // a malformed report is taken but not understood
    // The millisecond time is scaled by 1,000,000 for the link.
    sim.v24.Receive(report + 3, n, platform::NowMs() * 1000000ull, 0);
    if (sim.v24.bootloaderEntries > seenV24Entries_) EnterConfigurationMode();
    return true;
}

bool SimUsbReader::NormalFeature(const unsigned char* report, int length) {
    if (refuseNormalFeature || length != normalCaps.featureReportByteLength || length < 1) return false;
    features.push_back({SimBytes(report, report + length), platform::NowMs()});
    if (state_ != State::Normal) return true;
    bool right = false;
    if (kind == SimUsbKind::HidRD || kind == SimUsbKind::Keyboard) {
        // The trigger is a zero, then kSimRDCommand, with every remaining byte zero.
        right = length >= 2 && report[0] == 0 && report[1] == kSimRDCommand;
        for (int i = 2; right && i < length; ++i) right = report[i] == 0;
    } else if (kind == SimUsbKind::HidJM) {
        right = length >= 7;
        // The JM trigger needs the first seven bytes to equal kSimJMCommand and every later byte
        // to be zero.
        for (int i = 0; right && i < length; ++i) right = report[i] == (i < 7 ? kSimJMCommand[i] : 0);
    }
    if (right) EnterConfigurationMode();
    return true;
}

void SimUsbReader::LedSet(unsigned lock, bool on) {
    const unsigned state = on ? (ledState | lock) : (ledState & ~lock);
    if (state == ledState) return;
    const std::uint64_t now = platform::NowMs();
    // The first change seeds held_ with the earlier state at an unknown time, so a pattern may
    // start from the initial state.
    if (held_.empty()) held_.push_back({ledState, kUnknownTime});
    ledState = state;
    leds.push_back({state, now});
    // Changes at one moment make one step.
    if (held_.back().atMs == now) {
        held_.back().state = state;
    } else {
        // Example: changes at 100 ms and 100 ms merge into one step, while a change at 250 ms adds
        // a new one.
        held_.push_back({state, now});
    }
    if (state_ == State::Normal) CheckLedPattern();
}

void SimUsbReader::CheckLedPattern() {
    const size_t n = std::size(kSimLedPattern);
    // Only the last n steps are compared; each step must follow its predecessor by at least
    // kSimMinLedStepMs unless that predecessor's time is unknown.
    if (held_.size() < n) return;
    const size_t from = held_.size() - n;
    for (size_t i = 0; i < n; ++i) {
        if (held_[from + i].state != kSimLedPattern[i]) return;
        if (i == 0 || held_[from + i - 1].atMs == kUnknownTime) continue;
        if (held_[from + i].atMs - held_[from + i - 1].atMs < kSimMinLedStepMs) return;
    }
    EnterConfigurationMode();
}

void SimUsbReader::BootRequest(const SimBytes& request) {
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.core.Record(request, 0);
    // A new request replaces any answer that was never fetched.
    answer_ = sim.core.Handle(request);
}

SimBytes SimUsbReader::FetchAnswer() {
    std::lock_guard<std::mutex> lock(sim.mutex);
    SimBytes answer;
    // The swap leaves answer_ empty, so a second fetch without a new request gets nothing.
    answer.swap(answer_);
    // The restart is applied only after the answer is taken, so the last answer is still delivered
    // before the reader returns to normal.
    if (sim.core.restartPending) {
        sim.core.Restarted();
        state_ = State::Normal;
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        seenV24Entries_ = sim.v24.bootloaderEntries;
    }
    return answer;
}
