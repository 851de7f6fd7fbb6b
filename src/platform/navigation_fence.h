// What a navigation hook can ever let a main frame load, stated ahead of time, so that a
// backend can hold back every other main-frame load before anything of it is sent. The
// hook still decides each navigation; the fence only makes sure that the addresses it
// would refuse never reach the network while it has not answered yet.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct NavigationFence {
    // The hosts whose http and https addresses may load, compared whole (no subdomains);
    // http and https addresses of any other host, and those without a host, are held back.
    std::vector<std::string> web_hosts;
    // Schemes whose addresses are always held back. Every other scheme is let through.
    std::vector<std::string> refused_schemes;
    // The origins (serialised, "https://host[:port]") whose blob: addresses may load; a
    // blob: address of any other origin is held back.
    std::vector<std::string> blob_origins;
};

// The fence as rules of WebKit's content-blocker format (a JSON array), acting on loads of
// the top-level document only: block every one, let every scheme but http and https
// through again, block `refused_schemes` and blob: again, and let through blob: addresses
// of `blob_origins` and http and https addresses of each of `web_hosts`, with or without
// a port.
std::string content_blocker_rules(const NavigationFence& fence);

// Rules of the same format that keep every address of `scheme` from loading as the
// document of any frame, the top one or another.
std::string no_document_rules(const std::string& scheme);

}  // namespace platform
