#include "sdk/net/tls_verification.h"

namespace vyrn::sdk {

void applyTlsVerification(CURL* easy, const std::string& caBundlePath) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Schannel: an unreachable revocation server must not stop every download.
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (!caBundlePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caBundlePath.c_str());
}

}  // namespace vyrn::sdk
