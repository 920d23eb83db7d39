#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

namespace zelvan {

// The bounds of the principal device's HTTP server, one constant record for the whole process:
// what a request may cost before and while any work is done for it. The listener, the request
// handler and the join routes all read this one record.
struct LanHttpLimits {
    using Ms = std::chrono::milliseconds;

    qsizetype maxBodyBytes = 16384;
    // Only the two routes that carry pages of data get the large body.
    qsizetype maxLargeBodyBytes = 2097152;
    qsizetype maxResponseBytes = 8388608;
    int maxItems = 100;
    int maxChanges = 10000;
    int maxJsonDepth = 32;
    int maxConcurrentRequests = 32;
    int maxConcurrentPerDevice = 2;
    int deviceRequestsPerWindow = 180;
    int addressRequestsPerWindow = 4096;
    int maxRateWindows = 1024;
    Ms rateWindow{60000};
    Ms bodyTimeout{5000};
    Ms parseTimeout{2000};
    Ms authorizationTimeout{3000};
    Ms workTimeout{20000};
    Ms joinTimeout{27000};
    Ms requestTimeout{30000};
    // A connection with no request in progress, and the headers of a request, get this long.
    Ms idleTimeout{5000};
    Ms flushTimeout{5000};
    // The request line and each header line; a longer one is refused before it is kept.
    qsizetype maxRequestLine = 8192;
    qsizetype maxHeaderLine = 8192;
    int maxHeaders = 100;

    // 2 MiB for exactly "/sync/push" and "/sync/bootstrap" (a trailing slash is another path),
    // 16 KiB for every other one.
    qsizetype bodyLimit(const QString& path) const {
        return path == QLatin1String("/sync/push") || path == QLatin1String("/sync/bootstrap")
                   ? maxLargeBodyBytes
                   : maxBodyBytes;
    }

    static const LanHttpLimits& standard() {
        static const LanHttpLimits limits;
        return limits;
    }
};

} // namespace zelvan
