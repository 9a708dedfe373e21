/*
 * Expands the "%N" inserts and one-character escapes of a system message into display text, then
 * trims trailing line breaks and blanks.
 */
#include "app/system_message_text.h"

#include <cstddef>

namespace vyrn {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The escape after a '%' that stands for one character; 0 for none.
char escaped(char c) {
  switch (c) {
    case '%': return '%';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'b': return ' ';
    case '.': return '.';
    case '!': return '!';
    default: return 0;
  }
}

}  // namespace

std::string fillMessageInserts(std::string_view message, const std::vector<std::string>& inserts) {
  std::string text;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    // A lone '%' at the very end of the message is kept as is.
    if (c != '%' || i + 1 == message.size()) {
      text += c;
      continue;
    }
    const char next = message[i + 1];
    if (next == '0') break;
    if (const char single = escaped(next)) {
      text += single;
      ++i;
      continue;
    }
    // Any other character after '%' leaves the '%' in place, and that character is copied on the
    // next pass.
    if (!isDigit(next)) {
      text += c;
      continue;
    }
    std::size_t end = i + 2;
    // At most two digits are read, so "%123" is insert 12 followed by the text "3".
    if (end < message.size() && isDigit(message[end])) ++end;
    const std::size_t number = std::stoul(std::string(message.substr(i + 1, end - i - 1)));
    // "%1!s!": the format between the marks goes with the insert.
    if (end < message.size() && message[end] == '!') {
      const std::size_t close = message.find('!', end + 1);
      if (close != std::string_view::npos) end = close + 1;
    }
    if (number <= inserts.size()) text += inserts[number - 1];
    // Leaves i on the last consumed character; for "%2!s!x", end becomes 5, so the loop resumes at
    // 'x'.
    i = end - 1;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace vyrn
