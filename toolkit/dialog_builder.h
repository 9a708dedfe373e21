#pragma once
// Reads a window layout (XML, UTF-8 with or without a byte-order mark) into
// the window's attributes and its control tree.

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/ui_types.h"

namespace vyrn::toolkit {

// Makes the controls of tags the toolkit does not know; none means the
// element is skipped with everything inside it.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateCustomControl(const std::wstring& tagName) = 0;
};

struct FontSpec {
  std::wstring name;
  int size = 12;  // pixels
  bool bold = false;
};

struct WindowAttributes {
  UiSize size;          // initial client size; {0, 0} keeps the creator's
  UiRect caption;       // left inset, top, right inset, bottom
  UiSize minInfo;
  UiSize maxInfo;
  std::wstring layeredImage;  // empty: not a layered window
  int layeredOpacity = 255;
  bool hasDefaultFont = false;
  FontSpec defaultFont;
};

struct LayoutResult {
  std::unique_ptr<CControlUI> root;  // null when the layout yields none
  WindowAttributes window;
  std::string error;  // why there is no root, for the debug line
};

// Controls nested deeper than this are skipped, with what they hold.
constexpr int kMaxLayoutDepth = 64;

LayoutResult buildLayout(std::string_view xml, IDialogBuilderCallback* callback);

}  // namespace vyrn::toolkit
