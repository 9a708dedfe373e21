#include "platform/files.h"

namespace vyrn::platform {

WholeFileWrite writeWholeFile(const std::wstring& path, const void* data, std::size_t size) {
  const std::wstring staging = path + L".part";
  UniqueFile file = openFile(staging, "wb");
  if (!file) return WholeFileWrite::NotCreated;
  const bool written = std::fwrite(data, 1, size, file.get()) == size;
  const bool closed = std::fclose(file.release()) == 0;
  if (written && closed && replaceFile(staging, path)) return WholeFileWrite::Written;
  deleteFile(staging);
  return WholeFileWrite::NotWritten;
}

}  // namespace vyrn::platform
