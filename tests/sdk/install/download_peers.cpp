/*
 * Serves the download tests as client helpers for their two loopback peers, plus a thread-safe
 * recorder of a downloader's notices. Nginx and FaultServer are stateless wrappers that build URLs
 * from build-time port and prefix macros and query each peer over plain HTTP. Nginx answers from
 * its access log; FaultServer answers from JSON control paths. Notices puts one shared State
 * behind every callback it installs, so readers on the test thread and a downloader's worker
 * thread meet under the same mutex.
 */
#include "sdk/install/download_peers.h"

#include <cctype>
#include <cstdio>

#include <json/json.h>

#include <sstream>

#include "support/http_fetch.h"

namespace vyrn::test {
namespace {

std::string loopback(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

// Each byte depends only on its absolute offset i, so any slice [begin, end) equals the same slice
// of a longer run; begin == end gives an empty string. Offset 0 always yields byte 0.
std::string patternBytes(std::int64_t begin, std::int64_t end) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(end - begin));
  for (std::int64_t i = begin; i < end; ++i) bytes += static_cast<char>(((i * 7919) ^ (i >> 9)) & 0xFF);
  return bytes;
}

// XOR with 0xFF flips every bit, so no byte equals the pattern's byte at the same offset while the
// length stays the same.
std::string invertedBytes(std::int64_t length) {
  std::string bytes = patternBytes(0, length);
  for (char& c : bytes) c = static_cast<char>(c ^ 0xFF);
  return bytes;
}

// A null body makes the fetch a GET; the address of a body, even an empty one, makes it a POST.
std::string httpGet(const std::string& url) { return httpFetch(url, nullptr, "test peer"); }
std::string httpPost(const std::string& url, const std::string& body) { return httpFetch(url, &body, "test peer"); }

std::string Nginx::http(const std::string& path) { return loopback(VYRN_DOWNLOAD_HTTP_PORT, path); }

std::string Nginx::https(const std::string& host, const std::string& path) {
  return "https://" + host + ":" + std::to_string(VYRN_DOWNLOAD_HTTPS_PORT) + path;
}

// The prefix macro must expand to a string literal: it is joined to the suffix by literal
// concatenation at compile time.
std::string Nginx::certificateFile() { return VYRN_DOWNLOAD_NGINX_PREFIX "/tls/localhost.pem"; }

// Reads the whole log again on each call. Matching " uri " with spaces on both sides keeps
// "/file1000.bin" from matching "/nolength/file1000.bin" or a longer name sharing its start.
std::vector<std::string> Nginx::requestsFor(const std::string& uri) {
  std::istringstream log(httpGet(http("/_log/access.log")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) {
    // Every request, a HEAD too: the download sends none.
    if (line.find(" " + uri + " ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Takes the last " sent=" of each line and parses the digits after its 6 characters. For example
// "status=206 sent=600" adds 600; lines without the field add nothing.
std::int64_t Nginx::bytesSent(const std::vector<std::string>& lines) {
  std::int64_t sent = 0;
  for (const auto& line : lines) {
    const auto at = line.rfind(" sent=");
    if (at != std::string::npos) sent += std::stoll(line.substr(at + 6));
  }
  return sent;
}

std::string Nginx::servedFile(const std::string& relative) { return VYRN_DOWNLOAD_NGINX_PREFIX "/www/" + relative; }

std::string FaultServer::fileUrl(std::int64_t size) {
  return loopback(VYRN_DOWNLOAD_FAULT_PORT, "/file?size=" + std::to_string(size));
}

std::string FaultServer::fileUrl(std::int64_t size, const std::string& name) {
  // The name is the path's last segment, as a CDN's file name.
  return loopback(VYRN_DOWNLOAD_FAULT_PORT, "/file/" + name + "?size=" + std::to_string(size));
}

// Percent-encodes every byte that is not alphanumeric, e.g. "\" becomes "%5C". The 4-byte buffer
// holds "%", two hex digits and the terminator, and unsigned char keeps high bytes in range for
// isalnum and the format.
std::string FaultServer::sourceUrl(const std::string& path) {
  std::string escaped;
  for (const unsigned char c : path) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    escaped += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return loopback(VYRN_DOWNLOAD_FAULT_PORT, "/file?source=" + escaped);
}

void FaultServer::reset() { httpPost(loopback(VYRN_DOWNLOAD_FAULT_PORT, "/_control/reset"), ""); }

void FaultServer::plan(const std::string& jsonActions) {
  httpPost(loopback(VYRN_DOWNLOAD_FAULT_PORT, "/_control/plan"), jsonActions);
}

// Parses the reply as a JSON object and reads its "peak" member.
int FaultServer::peakConnections() {
  Json::Value peak;
  std::istringstream text(httpGet(loopback(VYRN_DOWNLOAD_FAULT_PORT, "/_control/peak")));
  text >> peak;
  return peak["peak"].asInt();
}

// Iterates the reply as a JSON array, one entry per request in the order the server saw them; a
// member absent from an entry reads as an empty string.
std::vector<SeenRequest> FaultServer::requests() {
  Json::Value seen;
  std::istringstream text(httpGet(loopback(VYRN_DOWNLOAD_FAULT_PORT, "/_control/requests")));
  text >> seen;
  std::vector<SeenRequest> result;
  for (const auto& entry : seen) {
    result.push_back({entry["range"].asString(), entry["path"].asString(), entry["if_range"].asString()});
  }
  return result;
}

// Each lambda holds its own copy of the shared_ptr, so a downloader's callbacks keep writing to
// this State even after the Notices object is reassigned. Only the success callback notifies,
// which is what waitFinished waits for.
void Notices::attach(ObrelSdk::HttpDownloader& downloader) {
  auto state = state_;
  downloader.m_DownloadStartCallBack = [state](std::int64_t local, std::int64_t total) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->starts.emplace_back(local, total);
  };
  downloader.m_DownloadProgressCallBack = [state](double percent, double total, double done, double speed) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->progress.push_back({percent, total, done, speed});
  };
  downloader.m_DownloadSuccCallBack = [state](std::string path) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->finished.push_back(std::move(path));
    state->changed.notify_all();
  };
}

// Returns a copy taken under the lock, so the caller can inspect it while the worker keeps
// appending.
std::vector<std::pair<std::int64_t, std::int64_t>> Notices::starts() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->starts;
}

std::vector<ProgressNotice> Notices::progress() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->progress;
}

std::vector<std::string> Notices::finished() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->finished;
}

// The predicate covers spurious wakeups and returns true at once if a finish was already recorded;
// false means the timeout passed with none.
bool Notices::waitFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return !state_->finished.empty(); });
}

}  // namespace vyrn::test
