// check_bench FOLDER FILES ROUNDS   the start's quick check of an installed game
//
// Makes FILES small files in FOLDER/game (100 per folder) and their list
// beside it, then times, per round, what a start pays: reading the list and
// checking every listed file's size (GameCheck::quick), against a bare loop
// of stat calls on the same paths. Prints the medians in milliseconds: ours,
// the bare loop, and the list's reading alone (part of ours).

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "sdk/install/file_list.h"
#include "sdk/install/game_check.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: check_bench FOLDER FILES ROUNDS\n");
    return 2;
  }
  namespace fs = std::filesystem;
  using vyrn::platform::CodePage;
  const fs::path root = argv[1];
  const int files = std::atoi(argv[2]);
  const int rounds = std::max(1, std::atoi(argv[3]));

  vyrn::sdk::FileList list;
  list.package = {"https://cdn.example/vyrn.7z", 1, ""};
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    const std::string relative = "data" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin";
    const fs::path path = root / "game" / relative;
    fs::create_directories(path.parent_path());
    const std::string content(100 + i % 900, 'x');
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    std::string windowsName = relative;
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    list.files.push_back({vyrn::platform::toWide(CodePage::Utf8, windowsName), content.size(), 0u});
    paths.push_back(path.string());
  }
  const std::wstring listPath = vyrn::sdk::FileList::pathIn(vyrn::platform::toWide(CodePage::Utf8, root.string()));
  if (!list.write(listPath)) return 1;
  const std::wstring gameFolder = vyrn::platform::toWide(CodePage::Utf8, (root / "game").string());

  std::vector<double> ours, reading, bare;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    const auto read = vyrn::sdk::FileList::read(listPath);
    if (!read || read->files.size() != list.files.size()) return 1;
    reading.push_back(millisecondsSince(start));
    if (!vyrn::sdk::GameCheck(*read, gameFolder).quick().empty()) return 1;
    ours.push_back(millisecondsSince(start));

    start = Clock::now();
    std::size_t sizes = 0;
    for (const auto& path : paths) {
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0) sizes += static_cast<std::size_t>(info.st_size);
    }
    bare.push_back(millisecondsSince(start));
    if (sizes == 0) return 1;
  }
  std::printf("%.2f %.2f %.2f\n", median(ours), median(bare), median(reading));
  return 0;
}
