/*
 * Answers a request with a misbehaviour chosen by its path, and with a plain 404 for an unknown
 * path. The long-running answers lean on Send and Pause returning false once the client is gone or
 * the server is stopping; that is what ends their loops and lets the server join its threads.
 */
#include "HostilePages.h"

namespace veltrane {

using std::chrono::milliseconds;

void ServeHostilePage(RawHttpServer::Connection& c) {
    const std::string path = c.target();
    if (path == "/endless") {
        if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
        const std::string piece = Chunk(std::string(64 * 1024, 'x'));
        while (c.Send(piece)) {
        }
    } else if (path == "/huge") {
        if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2147483648\r\n\r\n")) return;
        const std::string block(256 * 1024, 'y');
        // 8192 blocks of 262144 bytes make exactly the announced 2147483648. The count is a long
        // long because that total does not fit a 32-bit int.
        for (long long sent = 0; sent < (2LL << 30) && c.Send(block); sent += static_cast<long long>(block.size())) {
        }
    } else if (path == "/drip") {
        if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n")) return;
        while (c.Send("z") && c.Pause(milliseconds(900))) {
        }
    } else if (path == "/header-drip") {
        if (!c.Send("HTTP/1.1 200 OK\r\n")) return;
        for (int i = 0; c.Pause(milliseconds(500)) && c.Send("X-Drip-" + std::to_string(i) + ": 1\r\n"); ++i) {
        }
    } else if (path == "/loop") {
        c.Send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    } else if (path == "/reset") {
        // Only 3000 of the 10000 announced bytes are sent. The pause gives the client time to read
        // them, since a reset may discard data still on its way.
        if (c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000\r\n\r\n" +
                   std::string(3000, 'r')))
            c.Pause(milliseconds(100));
        // This only arms the reset; it happens when the server closes the socket after this
        // function returns.
        c.Reset();
    } else if (path == "/never") {
        // Destroying the server cuts the hour short.
        c.Pause(std::chrono::hours(1));
    } else {
        c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
}

const std::vector<std::string>& HostilePaths() {
    static const std::vector<std::string> paths{"/endless", "/huge", "/drip", "/header-drip",
                                                "/loop",    "/reset", "/never"};
    return paths;
}

} // namespace veltrane
