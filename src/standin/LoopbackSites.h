#pragma once

// Linking sites on loopback addresses of their own, for measurements with tools that do not
// resolve "*.localhost" names (the system resolver knows only "localhost"). Site i answers
// on 127.1.x.y (x = (i + 1) / 256, y = (i + 1) % 256) as the linking site
// "site-<i>.localhost" would, so every site is a host of its own to every client.

#include "standin/Content.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::standin {

inline constexpr int kMaxLoopbackSites = 50000;

// "127.1.x.y" for site index (0 <= index < kMaxLoopbackSites).
std::string LoopbackSiteAddress(int index);

// "site-<i>.localhost:PORT" for "127.1.x.y:PORT" of site i; nothing for any other host.
std::optional<std::string> LoopbackSiteHostPort(std::string_view hostPort);

// count linking-page addresses spread round-robin over sites sites, each linking to target,
// one per line. Pages that would stall are left out, so every page answers at once (or after
// the server's latency). loopbackPort > 0: the sites are 127.1.x.y:loopbackPort; 0: they
// are site-<i>.localhost on hostPort's port.
std::string BenchPageList(Seed seed, std::string_view hostPort, int loopbackPort, int sites, long count,
                          std::string_view target);

} // namespace veltrane::standin
