/*
 * Sends each bootloader request and gets each reply as one feature report through the private
 * THIDDevice part. Receive rebuilds the reply from the report's length byte.
 */
#include "reader/TProgHID.h"

#include <cstring>

#include "objlib/Errors.h"

void TProgHID::Send(TByteList request) {
    if (!connected) ThrowCommError("not connected\n");
    if (request.count < 0 || request.count > kMaxPayload) ThrowCommError("communication failed\n");
    std::memset(report, 0, sizeof report);
    // Byte 0 stays 0 as the report id. A request of one byte 00, for example, becomes [0, 1, 00,
    // 0, ...].
    report[1] = static_cast<unsigned char>(request.count);
    if (request.count > 0) std::memcpy(report + 2, request.data, static_cast<size_t>(request.count));
    if (!SetFeature(report, kReportSize)) ThrowCommError("communication failed\n");
}

TByteList TProgHID::Receive() {
    if (!connected) ThrowCommError("not connected\n");
    report[0] = 0;
    if (!GetFeature(report, kReportSize)) ThrowCommError("communication failed\n");
    const int n = report[1];
    if (n < 1 || n > kMaxPayload) ThrowCommError("communication failed\n");
    TByteList reply;
    for (int i = 0; i < n; ++i) reply.Insert(reply.count, report[2 + i]);
    // This is the trailing byte that TProg's length tests count.
    reply.Insert(reply.count, 0);
    return reply;
}
