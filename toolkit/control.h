#pragma once
// The control tree of a skinned window. Controls are plain data plus the way
// they paint themselves onto a canvas; the window's paint manager owns the
// tree, lays it out, and turns invalidations into repaints.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/ui_types.h"

namespace vyrn::toolkit {

// Where controls draw. Image files are looked up by the canvas (skin package
// first, then the disk).
class ICanvas {
 public:
  virtual ~ICanvas() = default;
  // Draws the left share (0..1) of the image over the same share of dest.
  virtual void drawImage(const std::wstring& file, const UiRect& dest, double share = 1.0) = 0;
  // The image's own size; {0, 0} when it cannot be loaded.
  virtual UiSize imageSize(const std::wstring& file) = 0;
  // One line, left aligned and centred vertically, cut at rect. Text with
  // line breaks: its lines centred both ways.
  virtual void drawText(const std::wstring& text, const UiRect& rect, UiColour colour) = 0;
};

// Where the window of a control sits on the screen, for controls that keep a
// native window of their own in step with the skinned one.
struct HostPlacement {
  void* window = nullptr;  // the skinned window (HWND on Windows)
  int screenLeft = 0;      // its client origin on the screen
  int screenTop = 0;
  bool visible = false;    // shown and not minimised
};

class CControlUI;

// What a control needs from the window that shows it.
class IControlHost {
 public:
  virtual ~IControlHost() = default;
  virtual void invalidate(const UiRect& rect) = 0;
};

class CControlUI {
 public:
  CControlUI() = default;
  virtual ~CControlUI() = default;
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // "Control", "Container", "Button", "Option", "Label", "Text", "Progress"...
  virtual std::wstring GetClass() const { return L"Control"; }
  // The control when it answers to name, else null (names compare without case).
  virtual void* GetInterface(std::wstring_view name);

  const std::wstring& GetName() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }
  const std::wstring& GetText() const { return text_; }
  virtual void SetText(std::wstring text);
  const std::wstring& GetBkImage() const { return bkImage_; }
  void SetBkImage(std::wstring file);
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible);
  bool IsFloat() const { return float_; }

  // The layout's rectangle: relative to the parent for floating controls.
  const UiRect& GetFixedPos() const { return fixedPos_; }
  // Where the control is in the window's client area, after layout.
  const UiRect& GetPos() const { return pos_; }
  virtual void SetPos(const UiRect& pos);

  // One layout attribute, name and value as the layout holds them (UTF-8).
  // Unknown names are ignored. False when the value cannot be read.
  virtual bool SetAttribute(std::string_view name, std::string_view value);

  void SetHost(IControlHost* host);
  IControlHost* GetHost() const { return host_; }
  void Invalidate();

  virtual void DoPaint(ICanvas& canvas, const UiRect& dirty);
  // The topmost visible control at a client point.
  virtual CControlUI* FindControlAt(int x, int y);
  virtual CControlUI* FindControl(std::wstring_view name);
  // The window moved, was shown, hidden or minimised.
  virtual void OnHostPlacement(const HostPlacement& placement) {}

 protected:
  virtual void PaintContent(ICanvas& canvas) {}
  virtual void OnHostChanged() {}

 private:
  std::wstring name_;
  std::wstring text_;
  std::wstring bkImage_;
  UiRect fixedPos_;
  UiRect pos_;
  int fixedWidth_ = -1;
  int fixedHeight_ = -1;
  bool visible_ = true;
  bool float_ = false;
  IControlHost* host_ = nullptr;
};

class CContainerUI : public CControlUI {
 public:
  std::wstring GetClass() const override { return L"Container"; }
  void Add(std::unique_ptr<CControlUI> child);
  size_t GetCount() const { return children_.size(); }
  CControlUI* GetItemAt(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }

  void SetPos(const UiRect& pos) override;
  void DoPaint(ICanvas& canvas, const UiRect& dirty) override;
  CControlUI* FindControlAt(int x, int y) override;
  CControlUI* FindControl(std::wstring_view name) override;
  void OnHostPlacement(const HostPlacement& placement) override;

 protected:
  void OnHostChanged() override;

 private:
  std::vector<std::unique_ptr<CControlUI>> children_;
};

class CButtonUI : public CControlUI {
 public:
  std::wstring GetClass() const override { return L"Button"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  const std::wstring& GetNormalImage() const { return normalImage_; }

 protected:
  void PaintContent(ICanvas& canvas) override;

 private:
  std::wstring normalImage_;
};

class COptionUI : public CButtonUI {
 public:
  std::wstring GetClass() const override { return L"Option"; }
};

class CLabelUI : public CControlUI {
 public:
  std::wstring GetClass() const override { return L"Label"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  UiColour GetTextColor() const { return textColour_; }
  bool IsShowHtml() const { return showHtml_; }

 protected:
  void PaintContent(ICanvas& canvas) override;

 private:
  UiColour textColour_ = 0xFF000000;
  bool showHtml_ = false;
};

class CTextUI : public CLabelUI {
 public:
  std::wstring GetClass() const override { return L"Text"; }
};

class CProgressUI : public CLabelUI {
 public:
  std::wstring GetClass() const override { return L"Progress"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  int GetValue() const { return value_; }
  void SetMinValue(int value);
  void SetMaxValue(int value);
  void SetValue(int value);  // repaints only when the shown value changes
  const std::wstring& GetForeImage() const { return foreImage_; }

 protected:
  void PaintContent(ICanvas& canvas) override;

 private:
  void setRange(int min, int max, int value);

  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  std::wstring foreImage_;
};

}  // namespace vyrn::toolkit
