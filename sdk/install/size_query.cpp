#include "sdk/install/size_query.h"

#include <string_view>
#include <vector>

#include "platform/debug_output.h"
#include "sdk/install/response_headers.h"
#include "sdk/install/segmented_transfer.h"
#include "sdk/net/curl_easy.h"
#include "sdk/net/proxy_resolver.h"

namespace vyrn::sdk {
namespace {

using Clock = std::chrono::steady_clock;
using platform::debugOutput;

constexpr int kQueryPollMs = 10;
// They were opened kLongPathWait after the query: they answer about that much later.
constexpr auto kWarmGrace = 2 * kLongPathWait;

std::size_t ignoreBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

SizeQuery::SizeQuery(Settings settings) : settings_(std::move(settings)) {}

RemoteFile SizeQuery::run(RetryCause& cause) {
  RemoteFile remote{settings_.url, -1, {}, {}};
  const auto began = Clock::now();
  const CurlMulti multi = makeCurlMulti();
  const CurlEasy query = makeCurlEasy();
  if (!multi || !query) {
    debugOutput("curl初始化失败。");
    cause = transferCause(CURLE_FAILED_INIT, 0);
    return remote;
  }
  ResponseHeaders headers;
  const auto onHeader = +[](char* data, std::size_t size, std::size_t count, void* to) {
    static_cast<ResponseHeaders*>(to)->line(std::string_view(data, size * count));
    return size * count;
  };
  CURL* easy = query.get();
  curl_easy_setopt(easy, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &headers);
  const ProxyUse proxy = settings_.prepare ? settings_.prepare(easy) : ProxyUse();
  // The body it leaves unread would be taken for the next answer on its connection.
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
    cause = transferCause(CURLE_FAILED_INIT, 0);
    return remote;
  }

  // The warm-up requests: each leaves its connection open in the pool the
  // download's requests take theirs from.
  std::vector<CurlEasy> warm;
  int warming = 0;
  CURLcode result = CURLE_OK;
  bool answered = false;
  Clock::time_point answeredAt{};
  for (;;) {
    int running = 0;
    curl_multi_perform(multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      curl_multi_remove_handle(multi.get(), message->easy_handle);
      if (message->easy_handle == easy) {
        result = message->data.result;
        answered = true;
        answeredAt = Clock::now();
      } else {
        --warming;
        warmed_ += message->data.result == CURLE_OK ? 1 : 0;
      }
    }
    if (!answered && running == 0) {
      result = CURLE_FAILED_INIT;  // the query ended without an answer: nothing more will come
      answeredAt = Clock::now();
      break;
    }
    const auto now = Clock::now();
    // The connections opened a moment after the query are given as long
    // again as that moment, and no longer: the download must not wait on
    // them (unfinished, they are dropped).
    if (answered && (warming == 0 || now - answeredAt >= kWarmGrace)) break;
    if (!answered && warm.empty() && settings_.warmConnections > 0 && now - began >= kLongPathWait) {
      for (int i = 0; i < settings_.warmConnections; ++i) {
        CurlEasy connection = makeCurlEasy();
        if (!connection) break;
        curl_easy_setopt(connection.get(), CURLOPT_URL, settings_.url.c_str());
        curl_easy_setopt(connection.get(), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(connection.get(), CURLOPT_TIMEOUT, settings_.timeoutSeconds);
        curl_easy_setopt(connection.get(), CURLOPT_WRITEFUNCTION, &ignoreBody);
        if (settings_.prepare) settings_.prepare(connection.get());
        if (curl_multi_add_handle(multi.get(), connection.get()) != CURLM_OK) break;
        warm.push_back(std::move(connection));
        ++warming;
      }
    }
    curl_multi_poll(multi.get(), nullptr, 0, kQueryPollMs, nullptr);
  }
  for (const CurlEasy& connection : warm) curl_multi_remove_handle(multi.get(), connection.get());
  took_ = answeredAt - began;

  debugOutput(curl_easy_strerror(result));
  long status = 0, connectStatus = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  cause = transferCause(result, status, connectStatus, proxy.proxy());
  if (RetryCause::isThrottling(status)) cause.retryAfter = std::chrono::seconds(headers.retryAfterSeconds().value_or(0));
  // A script's next proxy (or DIRECT) is tried from the next request on.
  proxy.ended(easy, result);
  if (result != CURLE_OK) return remote;

  // Only the file itself measures it: an error or redirect page has a length too.
  if (status != 200) {
    debugOutput("文件大小查询的HTTP状态：" + std::to_string(status));
    return remote;
  }
  cause = RetryCause::of(RetryCause::Kind::NoSize);
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return remote;
  remote.size = static_cast<std::int64_t>(length);
  remote.validator = headers.validator();
  remote.ifRange = headers.ifRangeValidator();
  if (!remote.validator.empty() && remote.ifRange.empty())
    debugOutput("服务器的文件版本标识不是强校验值，续传时不发送If-Range，改为核对应答的版本标识");
  return remote;
}

}  // namespace vyrn::sdk
