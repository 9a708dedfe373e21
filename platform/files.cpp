/*
 * Builds folder chains and whole-file writes on the platform's single-file primitives.
 */
#include "platform/files.h"

namespace vyrn::platform {

int createFolders(const std::wstring& path, std::size_t from) {
  for (std::size_t end = from; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != L'\\' && path[end] != L'/') continue;
    // Separator runs and drive prefixes are skipped: "C:\a\b" tries "C:\a", then "C:\a\b", never
    // "C:".
    if (end == 0 || path[end - 1] == L'\\' || path[end - 1] == L'/' || path[end - 1] == L':') continue;
    const std::wstring folder = path.substr(0, end);
    if (pathExists(folder)) continue;
    // Another creator may have been quicker: what counts is that it exists.
    if (const int result = createFolder(folder); result != 0 && !pathExists(folder)) return result;
  }
  return 0;
}

WholeFileWrite writeWholeFile(const std::wstring& path, const void* data, std::size_t size) {
  const std::wstring staging = path + L".part";
  UniqueFile file = openFile(staging, "wb");
  if (!file) return WholeFileWrite::NotCreated;
  const bool written = std::fwrite(data, 1, size, file.get()) == size && flushToDisk(file.get());
  // release hands the stream to fclose so the closer never closes it twice; a failed close counts
  // as a failed write.
  const bool closed = std::fclose(file.release()) == 0;
  if (written && closed && replaceFile(staging, path)) return WholeFileWrite::Written;
  // Every failure path removes the staging file.
  deleteFile(staging);
  return WholeFileWrite::NotWritten;
}

}  // namespace vyrn::platform
