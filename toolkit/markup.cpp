#include "toolkit/markup.h"

#include <cwctype>

namespace vyrn::toolkit {
namespace {

// The image an <i ...> tag's inside names: file='X', file="X", or its first word.
std::wstring imageOfTag(const std::wstring& inside) {
  const size_t key = inside.find(L"file=");
  // Without file= the whole inside is read, so <i pic.png> names pic.png.
  std::wstring rest = key == std::wstring::npos ? inside : inside.substr(key + 5);
  while (!rest.empty() && std::iswspace(rest.front())) rest.erase(0, 1);
  if (!rest.empty() && (rest.front() == L'\'' || rest.front() == L'"')) {
    const size_t end = rest.find(rest.front(), 1);
    // An unmatched quote takes the rest: file='a.png gives a.png.
    return rest.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
  }
  const size_t end = rest.find_first_of(L" \t");
  return rest.substr(0, end);
}

// The end of a tag that starts at open, skipping '>' inside quotes.
size_t tagEnd(const std::wstring& text, size_t open) {
  wchar_t quote = 0;
  for (size_t i = open + 1; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == L'\'' || c == L'"') {
      quote = c;
    } else if (c == L'>') {
      return i;
    }
  }
  return std::wstring::npos;
}

}  // namespace

std::vector<MarkupItem> parseMarkup(const std::wstring& text) {
  std::vector<MarkupItem> items;
  std::wstring run;
  auto flushText = [&] {
    if (!run.empty()) items.push_back({MarkupItem::Kind::Text, std::move(run)});
    run.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(L'<', i);
    if (open == std::wstring::npos) {
      run += text.substr(i);
      break;
    }
    run += text.substr(i, open - i);
    const size_t close = tagEnd(text, open);
    if (close == std::wstring::npos) {  // an unclosed '<' is plain text
      run += text.substr(open);
      break;
    }
    const std::wstring inside = text.substr(open + 1, close - open - 1);
    // Only an i followed by nothing or by a space counts, so <img> is dropped like any other tag.
    if (!inside.empty() && (inside[0] == L'i' || inside[0] == L'I') &&
        (inside.size() == 1 || std::iswspace(inside[1]))) {
      flushText();
      std::wstring file = imageOfTag(inside.substr(1));
      // A tag that names no file yields no item.
      if (!file.empty()) items.push_back({MarkupItem::Kind::Image, std::move(file)});
    }
    i = close + 1;
  }
  flushText();
  return items;
}

}  // namespace vyrn::toolkit
