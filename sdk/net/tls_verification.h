#pragma once
// How every request to the publisher's servers checks TLS: peer and host
// name verified, against the system's store or a given PEM file.

#include <curl/curl.h>

#include <string>

namespace vyrn::sdk {

// caBundlePath: trusted certificates in place of the system's; empty uses the system's.
void applyTlsVerification(CURL* easy, const std::string& caBundlePath);

}  // namespace vyrn::sdk
