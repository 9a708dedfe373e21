#pragma once
// Talks to the loopback API stand-in (tests/servers/api_server.py) that the
// test harness starts for this build.

#include <string>

namespace vyrn::test {

struct RecordedRequest {
  int count = 0;  // API requests seen since the last reset
  std::string body;
  std::string contentType;
  bool signatureOk = false;
  bool timeValueOk = false;
  bool sentUserAgent = false;
};

class ApiServerControl {
 public:
  static std::string apiUrl();  // the address the launcher posts to in test builds
  void reset();
  void queueReply(int status, const std::string& body, double delaySeconds = 0);
  // A 200 whose "{signed_link}" becomes url signed at the moment it is
  // asked for, as nginx's secure_link checks it: valid for validSeconds,
  // the query's md5 over the expiry, url's path and secret; extraQuery follows.
  void queueSignedReply(const std::string& body, const std::string& url, const std::string& secret, int validSeconds,
                        const std::string& extraQuery = "");
  RecordedRequest last();
};

}  // namespace vyrn::test
