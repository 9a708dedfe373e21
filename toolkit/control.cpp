/*
 * Implements the base control, container, button, label and progress bar of a skinned window. Each
 * control keeps a position, a host and a visibility. Setters that change a painted value
 * invalidate through the host, while SetAttribute writes fields from layout markup without
 * invalidating. Containers pass their host, position, placement and painting to children in
 * insertion order, and search them in reverse for hits and in order for names. Subclasses read
 * their own attributes before falling back to the parent's, and paint through PaintContent after
 * the base background image.
 */
#include "toolkit/control.h"

#include <algorithm>
#include <cwctype>

#include "toolkit/markup.h"

namespace vyrn::toolkit {
namespace {

// Shared by bkimage, normalimage and foreimage, so every image attribute is read the same way
// before conversion to a wide string.
std::wstring imageAttribute(std::string_view value) { return fromUtf8(imageFileOf(value)); }

}  // namespace

void* CControlUI::GetInterface(std::wstring_view name) {
  // Answers to "Control" or to the class's own name, ignoring case; other names return null.
  return equalsNoCase(name, L"Control") || equalsNoCase(name, GetClass()) ? this : nullptr;
}

void CControlUI::SetText(std::wstring text) {
  // An unchanged value returns early with no repaint.
  if (text == text_) return;
  text_ = std::move(text);
  Invalidate();
}

void CControlUI::SetBkImage(std::wstring file) {
  if (file == bkImage_) return;
  bkImage_ = std::move(file);
  Invalidate();
}

void CControlUI::SetVisible(bool visible) {
  if (visible == visible_) return;
  // Invalidate does nothing while hidden, so hiding repaints the old area through the first call
  // and showing repaints through the second.
  Invalidate();
  visible_ = visible;
  Invalidate();
}

void CControlUI::SetPos(const UiRect& pos) {
  if (pos == pos_) return;
  // Both the old and the new rectangle are invalidated, so the area left behind is repainted too.
  Invalidate();
  pos_ = pos;
  Invalidate();
}

bool CControlUI::SetAttribute(std::string_view name, std::string_view value) {
  // Names not listed here return true and are ignored, so a subclass's fallthrough accepts them.
  if (name == "name") {
    name_ = fromUtf8(value);
  } else if (name == "text") {
    text_ = fromUtf8(value);
  } else if (name == "bkimage") {
    bkImage_ = imageAttribute(value);
  } else if (name == "float") {
    float_ = parseBool(value);
  } else if (name == "visible") {
    visible_ = parseBool(value);
  } else if (name == "pos") {
    if (!parseRect(value, fixedPos_)) return false;
    // A width or height read earlier wins over the rectangle's right or bottom: with width 100
    // read first, pos "10,0,50,20" ends at right 110.
    if (fixedWidth_ >= 0) fixedPos_.right = fixedPos_.left + fixedWidth_;
    if (fixedHeight_ >= 0) fixedPos_.bottom = fixedPos_.top + fixedHeight_;
  } else if (name == "width") {
    if (!parseExtent(value, fixedWidth_)) return false;
    // The extent is measured from the current left, so the lines above keep it when a later pos
    // moves the left edge.
    fixedPos_.right = fixedPos_.left + fixedWidth_;
  } else if (name == "height") {
    if (!parseExtent(value, fixedHeight_)) return false;
    fixedPos_.bottom = fixedPos_.top + fixedHeight_;
  }
  return true;
}

void CControlUI::SetHost(IControlHost* host) {
  host_ = host;
  // The container's OnHostChanged pushes the new host to every child.
  OnHostChanged();
}

void CControlUI::Invalidate() {
  // With no host, while hidden or with an empty rectangle there is nothing to repaint.
  if (host_ && visible_ && !pos_.empty()) host_->invalidate(pos_);
}

void CControlUI::DoPaint(ICanvas& canvas, const UiRect& dirty) {
  // Background first, then PaintContent, so content draws over the image.
  if (!visible_ || pos_.intersect(dirty).empty()) return;
  if (!bkImage_.empty()) canvas.drawImage(bkImage_, pos_);
  PaintContent(canvas);
}

CControlUI* CControlUI::FindControlAt(int x, int y) { return visible_ && pos_.contains(x, y) ? this : nullptr; }

CControlUI* CControlUI::FindControl(std::wstring_view name) { return name_ == name ? this : nullptr; }

void CContainerUI::Add(std::unique_ptr<CControlUI> child) {
  child->SetHost(GetHost());
  children_.push_back(std::move(child));
}

void CContainerUI::SetPos(const UiRect& pos) {
  CControlUI::SetPos(pos);
  // Floating children sit at their layout rectangle from this one's origin;
  // the others fill it.
  for (auto& child : children_) {
    // A container at left 100, top 50 places a floating child with layout 10,0,60,20 at
    // 110,50,160,70.
    child->SetPos(child->IsFloat() ? child->GetFixedPos().offset(pos.left, pos.top) : pos);
  }
}

void CContainerUI::DoPaint(ICanvas& canvas, const UiRect& dirty) {
  // Checked again here because the base DoPaint's early return would not stop the child loop
  // below.
  if (!IsVisible() || GetPos().intersect(dirty).empty()) return;
  CControlUI::DoPaint(canvas, dirty);
  for (auto& child : children_) child->DoPaint(canvas, dirty);
}

CControlUI* CContainerUI::FindControlAt(int x, int y) {
  if (!CControlUI::FindControlAt(x, y)) return nullptr;
  // Last child first, matching paint order where later children draw on top; a point on no child
  // returns the container itself.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (CControlUI* found = (*it)->FindControlAt(x, y)) return found;
  return this;
}

CControlUI* CContainerUI::FindControl(std::wstring_view name) {
  // Depth first, this control before its children; with duplicate names the first in that order
  // wins.
  if (CControlUI* self = CControlUI::FindControl(name)) return self;
  for (auto& child : children_)
    if (CControlUI* found = child->FindControl(name)) return found;
  return nullptr;
}

void CContainerUI::OnHostPlacement(const HostPlacement& placement) {
  for (auto& child : children_) child->OnHostPlacement(placement);
}

void CContainerUI::OnHostChanged() {
  for (auto& child : children_) child->SetHost(GetHost());
}

bool CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") {
    normalImage_ = imageAttribute(value);
    return true;
  }
  return CControlUI::SetAttribute(name, value);
}

void CButtonUI::PaintContent(ICanvas& canvas) {
  if (!normalImage_.empty()) canvas.drawImage(normalImage_, GetPos());
}

bool CLabelUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "textcolor") return parseColour(value, textColour_);
  if (name == "showhtml") {
    showHtml_ = parseBool(value);
    return true;
  }
  return CControlUI::SetAttribute(name, value);
}

void CLabelUI::PaintContent(ICanvas& canvas) {
  const UiRect& pos = GetPos();
  if (GetText().empty()) return;
  if (!showHtml_) {
    canvas.drawText(GetText(), pos, textColour_);
    return;
  }
  // Images at their own size, then text, from left to right on one line.
  UiRect rest = pos;
  for (const MarkupItem& item : parseMarkup(GetText())) {
    // Once the line is full nothing more is drawn.
    if (rest.empty()) break;
    if (item.kind == MarkupItem::Kind::Image) {
      const UiSize size = canvas.imageSize(item.value);
      // An image the canvas cannot size is skipped without taking space.
      if (size.cx <= 0 || size.cy <= 0) continue;
      const UiRect dest = UiRect{rest.left, rest.top, rest.left + size.cx, rest.top + size.cy}.intersect(rest);
      // Cut, not squeezed: draw the whole image and let the rectangle clip it.
      if (dest.width() == size.cx && dest.height() == size.cy)
        canvas.drawImage(item.value, dest);
      else
        canvas.drawImage(item.value, {rest.left, rest.top, rest.left + size.cx, rest.top + size.cy},
                         static_cast<double>(dest.width()) / size.cx);
      rest.left += size.cx;
    } else {
      canvas.drawText(item.value, rest, textColour_);
      // The text takes the rest of the line and ends it: items after the first text item are not
      // drawn.
      break;
    }
  }
}

bool CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
  int number = 0;
  if (name == "foreimage") {
    foreImage_ = imageAttribute(value);
    return true;
  }
  if (name == "value" || name == "min" || name == "max") {
    // A value that fails to parse returns false and leaves the range as it was.
    if (!parseInt(value, number)) return false;
    // Each attribute clamps against the range as it stands then, so with max at 10, value 50
    // becomes 10 and a later max of 100 does not bring it back.
    if (name == "value") setRange(min_, max_, number);
    if (name == "min") setRange(number, max_, value_);
    if (name == "max") setRange(min_, number, value_);
    return true;
  }
  return CLabelUI::SetAttribute(name, value);
}

void CProgressUI::SetMinValue(int value) { setRange(value, max_, value_); }
void CProgressUI::SetMaxValue(int value) { setRange(min_, value, value_); }
void CProgressUI::SetValue(int value) { setRange(min_, max_, value); }

void CProgressUI::setRange(int min, int max, int value) {
  // A reversed range collapses to min: min 150 with max 100 gives 150 to 150, and the value clamps
  // to 150.
  if (max < min) max = min;
  value = std::clamp(value, min, max);
  // No repaint when clamping leaves all three unchanged.
  if (min == min_ && max == max_ && value == value_) return;
  min_ = min;
  max_ = max;
  value_ = value;
  Invalidate();
}

void CProgressUI::PaintContent(ICanvas& canvas) {
  // Nothing is filled for an empty range or a value at the minimum. With min -10, max 30 and value
  // 10 the fraction is 20 / 40 = 0.5.
  if (!foreImage_.empty() && max_ > min_ && value_ > min_)
    // In double: the span of two ints may not fit in one.
    canvas.drawImage(foreImage_, GetPos(),
                     (static_cast<double>(value_) - min_) / (static_cast<double>(max_) - min_));
  // The label's text draws after the fill, over it.
  CLabelUI::PaintContent(canvas);
}

}  // namespace vyrn::toolkit
