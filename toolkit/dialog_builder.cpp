/*
 * Turns layout XML into a LayoutResult. buildLayout parses it with pugixml and requires a <Window>
 * root, whose attributes go into WindowAttributes. It then walks the root's element children: each
 * <Font> may become the default font, and the first other element is built into the control tree.
 * buildControl recurses through nested elements. It makes the toolkit's own controls by tag, asks
 * the callback for any other tag, and feeds each attribute to the control's SetAttribute.
 * Unreadable values, unknown tags, over-deep nesting and extra roots are reported on the debug
 * output and skipped without failing the layout.
 */
#include "toolkit/dialog_builder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "platform/debug_output.h"

namespace vyrn::toolkit {
namespace {

void badValue(const pugi::xml_node& node, const pugi::xml_attribute& attribute) {
  platform::debugOutput(std::string("layout: <") + node.name() + "> " + attribute.name() + "=\"" +
                        attribute.value() + "\" cannot be read, ignored");
}

// Unknown attribute names leave ok true and are ignored without a message; each known one is
// parsed straight into its field.
void readWindow(const pugi::xml_node& node, WindowAttributes& window) {
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    const std::string_view name = attribute.name();
    const std::string_view value = attribute.value();
    bool ok = true;
    if (name == "size") {
      ok = parseSize(value, window.size);
    } else if (name == "caption") {
      ok = parseRect(value, window.caption);
    } else if (name == "mininfo") {
      ok = parseSize(value, window.minInfo);
    } else if (name == "maxinfo") {
      ok = parseSize(value, window.maxInfo);
    } else if (name == "layeredimage") {
      window.layeredImage = fromUtf8(imageFileOf(value));
    } else if (name == "layeredopacity") {
      // An out-of-range opacity such as 300 or -1 is refused and reset to 255, so the window is
      // never left with a partly parsed value.
      ok = parseInt(value, window.layeredOpacity) && window.layeredOpacity >= 0 && window.layeredOpacity <= 255;
      if (!ok) window.layeredOpacity = 255;
    }
    if (!ok) badValue(node, attribute);
  }
}

void readFont(const pugi::xml_node& node, WindowAttributes& window) {
  FontSpec font;
  font.name = fromUtf8(node.attribute("name").value());
  // A missing, unreadable or non-positive size, e.g. size="0", falls back to 12.
  if (!parseInt(node.attribute("size").value(), font.size) || font.size <= 0) font.size = 12;
  font.bold = parseBool(node.attribute("bold").value());
  // The first font, or the one marked default, is the window's.
  if (!window.hasDefaultFont || parseBool(node.attribute("default").value())) {
    window.defaultFont = font;
    window.hasDefaultFont = true;
  }
}

// Tag names compare with case, so "button" is not a Button. Null hands the tag to the callback.
std::unique_ptr<CControlUI> makeKnownControl(std::string_view tag) {
  if (tag == "Control") return std::make_unique<CControlUI>();
  if (tag == "Container" || tag == "VerticalLayout" || tag == "HorizontalLayout")
    return std::make_unique<CContainerUI>();
  if (tag == "Button") return std::make_unique<CButtonUI>();
  if (tag == "Option") return std::make_unique<COptionUI>();
  if (tag == "Label") return std::make_unique<CLabelUI>();
  if (tag == "Text") return std::make_unique<CTextUI>();
  if (tag == "Progress") return std::make_unique<CProgressUI>();
  return nullptr;
}

// Depth starts at 1 for the root control, so with kMaxLayoutDepth at 64 an element on level 65
// returns null and its whole subtree is dropped.
std::unique_ptr<CControlUI> buildControl(const pugi::xml_node& node, IDialogBuilderCallback* callback, int depth) {
  // Building, painting and freeing the tree recurse once per level.
  if (depth > kMaxLayoutDepth) {
    platform::debugOutput(std::string("layout: <") + node.name() + "> lies deeper than " +
                          std::to_string(kMaxLayoutDepth) + " levels, skipped");
    return nullptr;
  }
  std::unique_ptr<CControlUI> control = makeKnownControl(node.name());
  // The unique_ptr takes ownership of what the callback returns, so the callback must hand over a
  // newly allocated control this tree may delete.
  if (!control && callback) control.reset(callback->CreateCustomControl(fromUtf8(node.name())));
  if (!control) {
    platform::debugOutput(std::string("layout: no control for <") + node.name() + ">, skipped");
    return nullptr;
  }
  // Attributes are applied in document order, before any child is built or added.
  for (const pugi::xml_attribute& attribute : node.attributes())
    if (!control->SetAttribute(attribute.name(), attribute.value())) badValue(node, attribute);

  // dynamic_cast also lets custom controls derived from CContainerUI take children.
  auto* container = dynamic_cast<CContainerUI*>(control.get());
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (!container) {
      platform::debugOutput(std::string("layout: <") + node.name() + "> holds no controls, <" + child.name() +
                            "> skipped");
      continue;
    }
    // A child that yields null is left out, while its siblings are still built.
    if (auto built = buildControl(child, callback, depth + 1)) container->Add(std::move(built));
  }
  return control;
}

}  // namespace

// Every return without a root carries an error. The window attributes may already be filled when a
// later step fails.
LayoutResult buildLayout(std::string_view xml, IDialogBuilderCallback* callback) {
  LayoutResult result;
  pugi::xml_document document;
  // Comments are not kept, so they build nothing.
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    result.error = std::string("layout is not well-formed XML: ") + parsed.description() + " at offset " +
                   std::to_string(parsed.offset);
    return result;
  }
  const pugi::xml_node window = document.document_element();
  // Compared with case, so <window> is refused as a root.
  if (std::strcmp(window.name(), "Window") != 0) {
    result.error = std::string("layout root is <") + window.name() + ">, not <Window>";
    return result;
  }
  readWindow(window, result.window);
  // <Font> elements count wherever they stand among the children, even after the root control.
  for (const pugi::xml_node& child : window.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::strcmp(child.name(), "Font") == 0) {
      readFont(child, result.window);
    } else if (!result.root) {
      result.root = buildControl(child, callback, 1);
    } else {
      platform::debugOutput(std::string("layout: a second root control <") + child.name() + "> skipped");
    }
  }
  // Also covers a first element that built nothing, such as an unknown tag, since later elements
  // are then tried as the root.
  if (!result.root) result.error = "layout has no root control";
  return result;
}

}  // namespace vyrn::toolkit
