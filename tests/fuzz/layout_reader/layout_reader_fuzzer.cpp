// Window layouts as the toolkit reads them: any bytes give either a control
// tree or a reason, every control the window's callback makes ends up in the
// tree, a second read gives the same tree, and laying the tree out, painting
// it and hit-testing it stay inside what the layout holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "toolkit/dialog_builder.h"

namespace {

using namespace vyrn::toolkit;

class MadeControl : public CControlUI {};

// The login window's way: a control for "WebBrowserEx" (and "Custom"), none
// for any other tag the toolkit does not know.
class SomeCustom : public IDialogBuilderCallback {
 public:
  CControlUI* CreateCustomControl(const std::wstring& tag) override {
    for (const wchar_t* known : {L"Control", L"Container", L"VerticalLayout", L"HorizontalLayout", L"Button", L"Option",
                                 L"Label", L"Text", L"Progress"})
      FUZZ_CHECK(tag != known);
    if (tag != L"WebBrowserEx" && tag != L"Custom") return nullptr;
    ++made;
    return new MadeControl;
  }
  int made = 0;
};

// Records nothing but checks what the controls ask of it.
class CheckingCanvas : public ICanvas {
 public:
  void drawImage(const std::wstring& file, const UiRect& dest, double share) override {
    FUZZ_CHECK(!file.empty());
    FUZZ_CHECK(share >= 0.0 && share <= 1.0);
    ++draws;
  }
  // Some size from the name, so the label markup's images take room.
  UiSize imageSize(const std::wstring& file) override {
    return {static_cast<int>(file.size() % 7) * 20, static_cast<int>(file.size() % 5) * 20};
  }
  void drawText(const std::wstring&, const UiRect&, UiColour) override { ++draws; }
  int draws = 0;
};

void describe(CControlUI* control, std::wstring& out, int& customs) {
  const UiRect& pos = control->GetFixedPos();
  out += control->GetClass() + L"|" + control->GetName() + L"|" + control->GetText() + L"|" + control->GetBkImage() +
         L"|" + std::to_wstring(pos.left) + L"," + std::to_wstring(pos.top) + L"," + std::to_wstring(pos.right) +
         L"," + std::to_wstring(pos.bottom) + (control->IsFloat() ? L"f" : L"") + (control->IsVisible() ? L"v" : L"") +
         L"\n";
  FUZZ_CHECK(control->GetHost() == nullptr);
  if (dynamic_cast<MadeControl*>(control)) ++customs;
  if (auto* progress = dynamic_cast<CProgressUI*>(control)) {
    FUZZ_CHECK(progress->GetMinValue() <= progress->GetMaxValue());
    FUZZ_CHECK(progress->GetValue() >= progress->GetMinValue() && progress->GetValue() <= progress->GetMaxValue());
  }
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    FUZZ_CHECK(container->GetItemAt(container->GetCount()) == nullptr);
    for (std::size_t i = 0; i < container->GetCount(); ++i) {
      out += L"(";
      describe(container->GetItemAt(i), out, customs);
      out += L")";
    }
  }
}

void collectNames(CControlUI* control, std::vector<std::wstring>& names) {
  if (!control->GetName().empty()) names.push_back(control->GetName());
  if (auto* container = dynamic_cast<CContainerUI*>(control))
    for (std::size_t i = 0; i < container->GetCount(); ++i) collectNames(container->GetItemAt(i), names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);

  SomeCustom callback;
  const LayoutResult result = buildLayout(xml, &callback);
  FUZZ_CHECK((result.root == nullptr) == !result.error.empty());
  const WindowAttributes& window = result.window;
  FUZZ_CHECK(window.layeredOpacity >= 0 && window.layeredOpacity <= 255);
  FUZZ_CHECK(!window.hasDefaultFont || window.defaultFont.size > 0);

  // Without a callback every unknown tag is skipped; a root of the toolkit's
  // own stays, a made one may give way to the next element.
  const LayoutResult plain = buildLayout(xml, nullptr);
  if (!result.root) FUZZ_CHECK(!plain.root);
  if (result.root && !dynamic_cast<MadeControl*>(result.root.get())) FUZZ_CHECK(plain.root);
  if (!result.root) {
    FUZZ_CHECK(callback.made == 0);
    return 0;
  }

  std::wstring tree;
  int customs = 0;
  describe(result.root.get(), tree, customs);
  FUZZ_CHECK(customs == callback.made);

  SomeCustom again;
  const LayoutResult second = buildLayout(xml, &again);
  std::wstring secondTree;
  int secondCustoms = 0;
  FUZZ_CHECK(second.root != nullptr);
  describe(second.root.get(), secondTree, secondCustoms);
  FUZZ_CHECK(secondTree == tree);

  CControlUI* root = result.root.get();
  for (const std::wstring& name : [&] {
         std::vector<std::wstring> names;
         collectNames(root, names);
         return names;
       }()) {
    CControlUI* found = root->FindControl(name);
    FUZZ_CHECK(found != nullptr && found->GetName() == name);
  }

  // The window's first layout, a paint of all of it, and hit tests.
  const UiRect whole{0, 0, window.size.cx, window.size.cy};
  root->SetPos(whole);
  CheckingCanvas canvas;
  root->DoPaint(canvas, whole);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{whole.right / 2, whole.bottom / 2},
                             std::pair{whole.right - 1, whole.bottom - 1}}) {
    if (CControlUI* hit = root->FindControlAt(x, y)) {
      FUZZ_CHECK(hit->IsVisible());
      FUZZ_CHECK(hit->GetPos().contains(x, y));
    }
  }
  return 0;
}
