#pragma once
// The package on the server as the archive module's input: each read it asks
// for is fetched by a ranged GET, in pieces of up to 1 MiB that stop at the
// end of the span the module is about to read (a solid block), so the
// header and the chosen blocks cost few requests and few bytes beyond
// their own. A few recent pieces stay in memory; never the whole package.
//
// Every request after the first carries the first answer's validator
// (If-Range when strong), so bytes of a package replaced meanwhile are
// refused, not mixed in.

#include <curl/curl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "archive/source_stream.h"
#include "sdk/net/curl_easy.h"

namespace vyrn::sdk {

class RangedSource final : public archive::InputSource {
 public:
  struct Settings {
    std::string url;
    std::function<void(CURL*)> prepare;  // what every request shares: TLS, proxy
    long timeoutSeconds = 30;            // per request
    std::uint32_t pieceBytes = 1u << 20;
    std::size_t keptPieces = 4;
    int triesPerPiece = 3;
  };

  enum class Opened {
    Ready,
    NoRanges,  // the server answered a ranged GET with the whole file
    Failed,    // no answer, or an error status: error() tells
  };

  explicit RangedSource(Settings settings);

  // Asks for the package's first bytes by range: learns its size and
  // validator, and whether the server serves ranges at all.
  Opened open();

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, void* data, std::uint32_t count, std::uint32_t& got) override;
  std::string error() const override { return error_; }
  void expectReads(const std::vector<archive::ByteSpan>& spans) override { expected_ = spans; }

  // What the requests took from the network: bodies, and bodies with headers.
  std::int64_t bodyBytes() const { return bodyBytes_; }
  std::int64_t receivedBytes() const { return receivedBytes_; }
  int requests() const { return requests_; }

 private:
  struct Piece {
    std::uint64_t begin = 0;
    std::string bytes;
  };
  struct Request;

  // Fetches [begin, end) into a new piece; false with error_ set.
  bool fetch(std::uint64_t begin, std::uint64_t end);
  // One GET of [begin, end); the response's status in `status`.
  CURLcode get(std::uint64_t begin, std::uint64_t end, Request& request);
  // Where a piece fetched at offset ends: a piece's length on, not past
  // the file, the expected span's end or the next piece kept.
  std::uint64_t pieceEnd(std::uint64_t offset) const;
  const Piece* pieceAt(std::uint64_t offset) const;

  Settings settings_;
  CurlEasy easy_;
  std::uint64_t size_ = 0;
  std::string validator_;
  std::string ifRange_;
  std::deque<Piece> pieces_;  // most recent last
  std::vector<archive::ByteSpan> expected_;
  std::string error_;
  std::int64_t bodyBytes_ = 0;
  std::int64_t receivedBytes_ = 0;
  int requests_ = 0;
};

}  // namespace vyrn::sdk
