#pragma once
// Reading the login result: the whole address of the page at which the
// platform's login ended, "ADDRESS?key=value&key=value...".

#include <string>

namespace vyrn {

// The keys the game start needs. Each keeps its earlier value unless the
// query gives it one.
struct LoginKeys {
  std::string& code;
  std::string& hnTag;
  std::string& state;
};

// Takes "code", "hnTag" and "state" from the query (exact keys, values as they
// stand), writing "key: " and "value: " debug lines for each. A later pair
// overwrites an earlier one. False, with a debug line, when the result has no
// query at all (no "?" or nothing after it): there is no login to act on.
bool readLoginResult(const std::string& result, const LoginKeys& keys);

}  // namespace vyrn
