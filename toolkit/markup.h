#pragma once
// The text markup of labels with showhtml="true". Images are written
// <i file='PATH'> (or "PATH", or a bare name); any other tag is dropped and
// the text around it kept.

#include <string>
#include <vector>

namespace vyrn::toolkit {

struct MarkupItem {
  enum class Kind { Text, Image } kind = Kind::Text;
  std::wstring value;  // the text, or the image's file
};

std::vector<MarkupItem> parseMarkup(const std::wstring& text);

}  // namespace vyrn::toolkit
