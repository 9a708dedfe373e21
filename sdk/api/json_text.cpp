/*
 * Parses with jsoncpp's CharReader, accepting comments but discarding them. Parse error text is
 * collected and dropped, leaving only the boolean result.
 */
#include "sdk/api/json_text.h"

#include <memory>
#include <string>

namespace ObrelSdk {

bool parseJson(std::string_view text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

}  // namespace ObrelSdk
