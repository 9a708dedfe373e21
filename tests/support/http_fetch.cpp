/*
 * Fetches a URL with libcurl and returns the whole body, posting postBody when one is given. A
 * failed transfer throws, with peerName in the message.
 */
#include "support/http_fetch.h"

#include <stdexcept>

#include "sdk/net/curl_easy.h"

namespace vyrn::test {
namespace {

// Appends each chunk and returns its full size, which tells libcurl everything was taken.
size_t appendText(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string httpFetch(const std::string& url, const std::string* postBody, const std::string& peerName) {
  const sdk::CurlEasy curl = sdk::makeCurlEasy();
  std::string reply;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &appendText);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  // A server that stops answering fails the call after ten seconds instead of hanging the test.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
  if (postBody) {
    // The size is set before COPYPOSTFIELDS so that the copy takes exactly that many bytes.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    curl_easy_setopt(curl.get(), CURLOPT_COPYPOSTFIELDS, postBody->c_str());
  }
  // Only a failed transfer throws; an HTTP error status still returns its body.
  if (curl_easy_perform(curl.get()) != CURLE_OK) throw std::runtime_error(peerName + " unreachable at " + url);
  return reply;
}

}  // namespace vyrn::test
