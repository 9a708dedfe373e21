#pragma once
// The skin package: a zip archive of layouts and images, read straight from
// memory. Entry names are found without regard to letter case. The package
// a window loads becomes the current one of the process, which every window
// (and every thread) then reads its images from.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vyrn::toolkit {

class SkinPackage {
 public:
  // Unpacks every entry; null, with the reason in error, for a broken archive.
  static std::shared_ptr<const SkinPackage> fromBytes(const void* data, size_t size, std::string& error);
  // The same, for bytes that stay for the process's life (a resource of the
  // program): unpacked once, and that package given out again for them.
  static std::shared_ptr<const SkinPackage> fromLastingBytes(const void* data, size_t size, std::string& error);

  // The bytes of the entry whose name matches (UTF-8, any letter case).
  std::optional<std::string> read(std::string_view name) const;
  std::optional<std::string> read(const std::wstring& name) const;
  bool contains(const std::wstring& name) const;
  size_t entryCount() const { return entries_.size(); }

 private:
  std::map<std::string, std::string> entries_;  // lower-cased name -> bytes
};

void setCurrentSkinPackage(std::shared_ptr<const SkinPackage> package);
std::shared_ptr<const SkinPackage> currentSkinPackage();

}  // namespace vyrn::toolkit
