// The toolkit's platform-neutral half: layouts into window attributes and
// control trees, label markup, and the skin package read from memory.

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/debug_capture.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/markup.h"
#include "toolkit/skin_package.h"

namespace {

using namespace vyrn::toolkit;

// window() puts these bytes ahead of the declaration in every case built with it, and NotXml
// starts with them too, so that case is rejected for its unclosed tag while the same prefix is
// accepted in the passing cases.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kDeclaration = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)";

// Makes a control for <Custom>, none for any other unknown tag.
class CustomOnly : public IDialogBuilderCallback {
 public:
  // Every tag is recorded in the order it is asked, so cases can check which unknown tags reached
  // the callback. The new control is returned with no pointer kept here.
  CControlUI* CreateCustomControl(const std::wstring& tag) override {
    asked.push_back(tag);
    if (tag != L"Custom") return nullptr;
    auto* control = new CControlUI;
    return control;
  }
  std::vector<std::wstring> asked;
};

// Pre-order, depth first: a control without a name adds nothing, but its children are still
// walked. The std::function lets the lambda call itself. For CommentsBuildNothing the walk gives
// {bg, progress_lbl}.
std::vector<std::wstring> namesOf(CControlUI* root) {
  std::vector<std::wstring> names;
  std::function<void(CControlUI*)> walk = [&](CControlUI* control) {
    if (!control->GetName().empty()) names.push_back(control->GetName());
    if (auto* container = dynamic_cast<CContainerUI*>(control))
      for (size_t i = 0; i < container->GetCount(); ++i) walk(container->GetItemAt(i));
  };
  walk(root);
  return names;
}

struct LayoutCase {
  // Becomes the suffix of the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so
  // each name must be unique and a valid test name.
  const char* name;
  std::string xml;
  std::function<void(const LayoutResult&, const CustomOnly&)> check;
};

class LayoutReader : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutReader, Reads) {
  // A fresh callback for each case, so asked starts empty.
  CustomOnly callback;
  const LayoutResult result = buildLayout(GetParam().xml, &callback);
  GetParam().check(result, callback);
}

// For example, window("size=\"1,1\"", "<Container/>") gives the prefix, the declaration, then
// <Window size="1,1"><Container/></Window>.
std::string window(const std::string& attributes, const std::string& inside) {
  return kBom + kDeclaration + "<Window " + attributes + ">" + inside + "</Window>";
}

const LayoutCase kLayoutCases[] = {
    {"SizesWithAndWithoutBlanks",
     window(R"(size="980, 648" mininfo="980,648" maxinfo=" 980 , 648" caption="0,0,0,100")", "<Container/>"),
     [](const LayoutResult& r, const CustomOnly&) {
       // In these void lambdas ASSERT ends only the check, not the test body, which has nothing
       // left to do anyway.
       ASSERT_TRUE(r.root) << r.error;
       EXPECT_EQ(r.window.size, (UiSize{980, 648}));
       EXPECT_EQ(r.window.minInfo, (UiSize{980, 648}));
       // Blanks around numbers and commas are allowed: " 980 , 648" reads as 980 and 648.
       EXPECT_EQ(r.window.maxInfo, (UiSize{980, 648}));
       EXPECT_EQ(r.window.caption, (UiRect{0, 0, 0, 100}));
     }},
    {"AngleBracketsInAQuotedValueAreText",
     window(R"(size="900,535")", R"(<Container><Label name="qrcode" showhtml="true" text="<i file='C:\dev\qrcode.png'>" width="140" height="140" float="true" pos="561,236,701,376"/></Container>)"),
     [](const LayoutResult& r, const CustomOnly&) {
       ASSERT_TRUE(r.root) << r.error;
       auto* label = dynamic_cast<CLabelUI*>(r.root->FindControl(L"qrcode"));
       ASSERT_TRUE(label);
       // The raw string holds single backslashes and the wide literal escapes them, so both are
       // the same text. The angle brackets inside the quoted value stay part of the label's text.
       EXPECT_EQ(label->GetText(), L"<i file='C:\\dev\\qrcode.png'>");
       EXPECT_TRUE(label->IsShowHtml());
       EXPECT_EQ(label->GetFixedPos(), (UiRect{561, 236, 701, 376}));
     }},
    {"CommentsBuildNothing",
     window(R"(size="980,520")", R"(<Container name="bg"><!-- <Button name="minbtn"/><Button name="closebtn"/> --><Label name="progress_lbl"/></Container>)"),
     [](const LayoutResult& r, const CustomOnly&) {
       ASSERT_TRUE(r.root) << r.error;
       EXPECT_EQ(namesOf(r.root.get()), (std::vector<std::wstring>{L"bg", L"progress_lbl"}));
     }},
    {"UnknownTagsGoToTheCallbackAndAreSkippedWithTheirInsideWhenItGivesNone",
     window("", R"(<Container><Mystery name="m"><Label name="inner"/></Mystery><Custom name="c"/><Label name="after"/></Container>)"),
     [](const LayoutResult& r, const CustomOnly& callback) {
       ASSERT_TRUE(r.root) << r.error;
       // Mystery is asked once and gives nothing, so its inner Label is never built. Custom is
       // built and keeps its name "c", which shows that attributes are applied to a control the
       // callback makes.
       EXPECT_EQ(callback.asked, (std::vector<std::wstring>{L"Mystery", L"Custom"}));
       EXPECT_EQ(namesOf(r.root.get()), (std::vector<std::wstring>{L"c", L"after"}));
     }},
    {"UnknownAttributesAreIgnored",
     window(R"(bktrans="true" size="980,520" layeredimage="file='background.png'" layeredopacity="200")",
            R"(<Container bktrans="true" bkimage="file='background.png'"/>)"),
     [](const LayoutResult& r, const CustomOnly&) {
       ASSERT_TRUE(r.root) << r.error;
       // The image value keeps only the file named inside file='...'. bktrans, which nothing
       // reads, is passed over without failing the layout.
       EXPECT_EQ(r.window.layeredImage, L"background.png");
       EXPECT_EQ(r.window.layeredOpacity, 200);
       EXPECT_EQ(r.root->GetBkImage(), L"background.png");
     }},
    {"ColoursWithEitherPrefix",
     window("", R"(<Container><Label name="a" textcolor="0xFF102030"/><Label name="b" textcolor="#80FFFFFF"/></Container>)"),
     [](const LayoutResult& r, const CustomOnly&) {
       ASSERT_TRUE(r.root) << r.error;
       // Both prefixes read as hexadecimal, with the alpha in the top byte.
       EXPECT_EQ(dynamic_cast<CLabelUI*>(r.root->FindControl(L"a"))->GetTextColor(), 0xFF102030u);
       EXPECT_EQ(dynamic_cast<CLabelUI*>(r.root->FindControl(L"b"))->GetTextColor(), 0x80FFFFFFu);
     }},
    {"DefaultFontAndChineseNames",
     window("", "<Font name=\"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91\" size=\"12\" default=\"true\"/><Container/>"),
     [](const LayoutResult& r, const CustomOnly&) {
       ASSERT_TRUE(r.root) << r.error;
       EXPECT_TRUE(r.window.hasDefaultFont);
       // The attribute's UTF-8 bytes arrive as the wide string of the same characters.
       EXPECT_EQ(r.window.defaultFont.name, L"\u5FAE\u8F6F\u96C5\u9ED1");
       EXPECT_EQ(r.window.defaultFont.size, 12);
     }},
    {"PositionsAndSizesBeyondTheLimitAreIgnored",
     window(R"(size="2147483647,1" caption="0,0,0,1048577" mininfo="-1048577,0")",
            R"(<Container><Label name="far" float="true" pos="2147483647,0,2147483647,1" width="2147483647"/>)"
            R"(<Label name="edge" float="true" pos="-1048576,0,1048576,1" height="1048576"/></Container>)"),
     [](const LayoutResult& r, const CustomOnly&) {
       ASSERT_TRUE(r.root) << r.error;
       // A number whose magnitude is above 1048576 drops its whole attribute: size loses both
       // parts even though its second part is 1, the caption falls back to empty, and mininfo is
       // dropped for -1048577 alone.
       EXPECT_EQ(r.window.size, (UiSize{0, 0}));
       EXPECT_EQ(r.window.caption, (UiRect{}));
       EXPECT_EQ(r.window.minInfo, (UiSize{0, 0}));
       EXPECT_EQ(r.root->FindControl(L"far")->GetFixedPos(), (UiRect{}));
       // On "edge", ±1048576 sit exactly at the limit and are kept. height then sets bottom to top
       // plus height: 0 + 1048576.
       EXPECT_EQ(r.root->FindControl(L"edge")->GetFixedPos(), (UiRect{-1048576, 0, 1048576, 1048576}));
     }},
    {"NotXml", kBom + "<Window size=\"1,1\"><Container></Window>",
     [](const LayoutResult& r, const CustomOnly&) {
       // The unclosed Container makes the text fail to parse, and the failure comes with a
       // message.
       EXPECT_FALSE(r.root);
       EXPECT_NE(r.error, "");
     }},
    {"RootIsNotWindow", kDeclaration + "<Dialog><Container/></Dialog>",
     [](const LayoutResult& r, const CustomOnly&) { EXPECT_FALSE(r.root); }},
    {"WindowWithoutControls", window(R"(size="10,10")", "<Font name=\"x\"/><!-- <Container/> -->"),
     [](const LayoutResult& r, const CustomOnly&) { EXPECT_FALSE(r.root); }},
    {"EmptyText", "", [](const LayoutResult& r, const CustomOnly&) { EXPECT_FALSE(r.root); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LayoutReader, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// What the controls ask to draw.
class RecordingCanvas : public ICanvas {
 public:
  // Records each image asked for, together with the share of it to draw; imageSize and drawText do
  // nothing.
  void drawImage(const std::wstring& file, const UiRect&, double share) override { images.push_back({file, share}); }
  UiSize imageSize(const std::wstring&) override { return {}; }
  void drawText(const std::wstring&, const UiRect&, UiColour) override {}
  std::vector<std::pair<std::wstring, double>> images;
};

TEST(LayoutLimits, AProgressOverTheWholeIntRangeDrawsItsShare) {
  // The range INT_MIN..INT_MAX spans 2^32 - 1, more than an int holds. A value of INT_MAX must
  // give share 1.0, and -1 gives (-1 - INT_MIN) / (2^32 - 1) = 2147483647 / 4294967295 ≈
  // 0.4999999999, inside the 1e-9 tolerance of 0.5.
  for (const auto& [value, share] : {std::pair{"2147483647", 1.0}, std::pair{"-1", 0.5}}) {
    const LayoutResult r = buildLayout(
        window(R"(size="100,10")", std::string(R"(<Progress foreimage="bar.png" min="-2147483648" max="2147483647" value=")") +
                                       value + R"("/>)"),
        nullptr);
    ASSERT_TRUE(r.root) << r.error;
    // The position must be set before painting, or the bar has no rectangle to fill.
    r.root->SetPos({0, 0, 100, 10});
    RecordingCanvas canvas;
    r.root->DoPaint(canvas, {0, 0, 100, 10});
    // Only the foreground image is named, so exactly one draw is expected.
    ASSERT_EQ(canvas.images.size(), 1u) << value;
    EXPECT_EQ(canvas.images[0].first, L"bar.png");
    EXPECT_NEAR(canvas.images[0].second, share, 1e-9) << value;
  }
}

TEST(LayoutLimits, NestingDeeperThanTheLimitIsCutThere) {
  // Far deeper than a thread's stack would take one frame per level.
  constexpr int kLevels = 200000;
  std::string inside;
  // Each level's offset of 1048576 is at the limit and is kept. The 64 levels that are built add
  // up to 64 × 1048576 = 67108864, which fits in an int; all 200000 levels would not.
  for (int i = 0; i < kLevels; ++i) inside += R"(<Container float="true" pos="1048576,1048576,1048576,1048576">)";
  inside += R"(<Custom name="deepest"/>)";
  for (int i = 0; i < kLevels; ++i) inside += "</Container>";
  vyrn::test::DebugCapture capture;
  CustomOnly callback;
  const LayoutResult r = buildLayout(window(R"(size="10,10")", inside), &callback);
  ASSERT_TRUE(r.root) << r.error;
  // The Custom tag lies below the cut, so the callback is never asked for it.
  EXPECT_TRUE(callback.asked.empty()) << "nothing below the limit is built";
  // The root counts as level one, and each single-child container below it adds one until the
  // chain ends.
  int depth = 1;
  for (auto* c = dynamic_cast<CContainerUI*>(r.root.get()); c && c->GetCount() == 1;
       c = dynamic_cast<CContainerUI*>(c->GetItemAt(0)))
    ++depth;
  EXPECT_EQ(depth, kMaxLayoutDepth);
  // The whole cut subtree yields one logged line, not one per skipped level.
  EXPECT_EQ(capture.narrowLines(),
            std::vector<std::string>{"layout: <Container> lies deeper than 64 levels, skipped"});
  // Floating offsets add up over every level without leaving int's range.
  r.root->SetPos({0, 0, 10, 10});
  RecordingCanvas canvas;
  // There is no expectation here: the test asks only that painting the deep, offset chain
  // completes.
  r.root->DoPaint(canvas, {0, 0, 10, 10});
}

// Reads the file as raw bytes. A file that does not open yields an empty string, which the
// EmptyText case shows is rejected.
std::string readSource(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(ShippedLayouts, MainWindowPlacesItsLabelAndBarInsideTheWholeWindow) {
  CustomOnly callback;
  LayoutResult r = buildLayout(readSource(VYRN_LAYOUTS_DIR "/skin.xml"), &callback);
  ASSERT_TRUE(r.root) << r.error;
  EXPECT_EQ(r.window.size, (UiSize{980, 520}));
  EXPECT_EQ(r.window.caption, (UiRect{0, 0, 0, 520}));
  EXPECT_EQ(r.window.layeredImage, L"background.png");
  EXPECT_TRUE(callback.asked.empty());
  // The shipped main window builds no controls under these names.
  EXPECT_EQ(r.root->FindControl(L"minbtn"), nullptr);
  EXPECT_EQ(r.root->FindControl(L"closebtn"), nullptr);
  r.root->SetPos({0, 0, 980, 520});
  auto* bar = dynamic_cast<CProgressUI*>(r.root->FindControl(L"Progress"));
  ASSERT_TRUE(bar);
  // The bar's rectangle after layout. The point (500, 500) lies inside 30..950 by 490..512, so the
  // hit test returns the bar.
  EXPECT_EQ(bar->GetPos(), (UiRect{30, 490, 950, 512}));
  EXPECT_EQ(bar->GetForeImage(), L"progress_fore.png");
  EXPECT_EQ(r.root->FindControl(L"progress_lbl")->GetPos(), (UiRect{395, 470, 795, 490}));
  EXPECT_EQ(r.root->FindControlAt(500, 500), bar);
}

TEST(ShippedLayouts, LoginAndPayLayoutsRead) {
  CustomOnly callback;
  LayoutResult login = buildLayout(readSource(VYRN_LAYOUTS_DIR "/login.xml"), &callback);
  ASSERT_TRUE(login.root) << login.error;
  EXPECT_EQ(login.window.size, (UiSize{980, 648}));
  // login.xml names one tag the builder does not know. The same callback is reused for pay.xml,
  // and its record is not checked again.
  EXPECT_EQ(callback.asked, (std::vector<std::wstring>{L"WebBrowserEx"}));
  EXPECT_EQ(login.root->FindControl(L"browser"), nullptr);  // this callback makes none
  EXPECT_NE(login.root->FindControl(L"site_btn"), nullptr);
  LayoutResult pay = buildLayout(readSource(VYRN_LAYOUTS_DIR "/pay.xml"), &callback);
  ASSERT_TRUE(pay.root) << pay.error;
  auto* qr = dynamic_cast<CLabelUI*>(pay.root->FindControl(L"qrcode"));
  ASSERT_TRUE(qr);
  // The QR label's text is markup that holds a single image.
  const auto items = parseMarkup(qr->GetText());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, MarkupItem::Kind::Image);
}

TEST(Markup, ImagesAndText) {
  struct Case {
    std::wstring text;
    std::vector<std::pair<MarkupItem::Kind, std::wstring>> items;
  };
  const auto I = MarkupItem::Kind::Image;
  const auto T = MarkupItem::Kind::Text;
  // Per case: a file name in single or double quotes, or bare; <b> tags dropped with the text
  // around them merged into "pay now"; a lone '>' is plain text; an unterminated tag stays text;
  // empty text gives no items.
  const Case cases[] = {
      {L"<i file='C:\\a b\\qrcode.png'>", {{I, L"C:\\a b\\qrcode.png"}}},
      {L"<i file=\"x.png\">", {{I, L"x.png"}}},
      {L"<i logo.png>", {{I, L"logo.png"}}},
      {L"pay <b>now</b><i file='q.png'> ok", {{T, L"pay now"}, {I, L"q.png"}, {T, L" ok"}}},
      {L"a > b", {{T, L"a > b"}}},
      {L"broken <i file='x", {{T, L"broken <i file='x"}}},
      {L"", {}},
  };
  for (const Case& c : cases) {
    const auto items = parseMarkup(c.text);
    // The wide text is narrowed one character at a time for the message, which suits these ASCII
    // cases.
    ASSERT_EQ(items.size(), c.items.size()) << std::string(c.text.begin(), c.text.end());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].kind, c.items[i].first);
      EXPECT_EQ(items[i].value, c.items[i].second);
    }
  }
}

// A zip made with minizip's writer, read back as the bytes of a resource.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Written to the test's temp folder and removed once read, so only the bytes are used.
  const std::string path = testing::TempDir() + "toolkit_skin_test.zip";
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_TRUE(zip);
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    // Level 9 deflate compresses the entries, so reading them back goes through decompression.
    EXPECT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0),
              ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::string bytes = readSource(path);
  std::remove(path.c_str());
  return bytes;
}

TEST(SkinPackageReader, FindsEntriesWithoutRegardToCase) {
  const std::string zip = makeZip({{"skin.xml", "<Window/>"}, {"Background.PNG", std::string(5000, 'x')}});
  std::string error;
  auto package = SkinPackage::fromBytes(zip.data(), zip.size(), error);
  ASSERT_TRUE(package) << error;
  EXPECT_EQ(package->entryCount(), 2u);
  // Names match without regard to case, given narrow or wide; a name that is absent gives an empty
  // optional.
  EXPECT_EQ(package->read("SKIN.xml").value_or(""), "<Window/>");
  EXPECT_EQ(package->read(std::wstring(L"background.png")).value_or(""), std::string(5000, 'x'));
  EXPECT_FALSE(package->read("login.xml"));
}

TEST(SkinPackageReader, RefusesWhatIsNotAWholeZip) {
  const std::string zip = makeZip({{"skin.xml", std::string(3000, 'a')}});
  std::string error;
  // Each call must fail: no bytes; bytes that begin like a zip but are not one; the first half of
  // a real zip; a zip with one damaged byte.
  EXPECT_FALSE(SkinPackage::fromBytes(nullptr, 0, error));
  const std::string notZip = "PK\x03\x04 not a zip";
  EXPECT_FALSE(SkinPackage::fromBytes(notZip.data(), notZip.size(), error));
  EXPECT_FALSE(SkinPackage::fromBytes(zip.data(), zip.size() / 2, error));
  std::string damaged = zip;
  damaged[40] ^= 0x55;  // inside the compressed data of the only entry
  EXPECT_FALSE(SkinPackage::fromBytes(damaged.data(), damaged.size(), error)) << "a damaged entry is refused";
  // Only the last failure's message is checked, since all the calls share one error string.
  EXPECT_NE(error, "");
}

}  // namespace
