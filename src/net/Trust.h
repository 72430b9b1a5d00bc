#pragma once

// The certificates every TLS connection of the program trusts: the system's, plus a private
// CA bundle when one is named (a company's mail relay or webhook receiver often has a
// certificate from its own CA). Peer and host verification are always on; a named bundle
// only ever adds to what is trusted.

#include <curl/curl.h>

#include <string>

namespace veltrane {

// The process-wide bundle, from --ca-file. Returns an error (empty: fine) when the file
// cannot be read or holds no certificate; the bundle is then not taken.
std::string UseCaFile(const std::string& path);

// The bundle the program adds: --ca-file's, else VELTRANE_CA_FILE's, else none.
std::string ProgramCaFile();

// Sets a libcurl handle's verification and trust: the system's CAs plus caFile's (empty:
// ProgramCaFile()). Returns an error (empty: fine) when the bundle cannot be used; no
// transfer should start then.
std::string ApplyTrust(CURL* handle, const std::string& caFile = {});

} // namespace veltrane
