/*
 * Copies a resource embedded in the program, of the given type and a fixed id, to a file unless
 * that path already exists, logging a debug line for each failure.
 */
#include "device/resource_export.h"

#include "device/make_dirs.h"
#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/resources.h"

namespace vyrn {
namespace {

constexpr int kResourceId = 103;

bool fail(const char* message) {
  platform::debugOutput(message);
  return false;
}

}  // namespace

// Anything already at targetPath counts as success; its content is not compared.
bool writeResourceToFile(const std::wstring& resourceType, const std::wstring& targetPath) {
  if (platform::pathExists(targetPath)) {
    platform::debugOutput("Resource exist!");
    return true;
  }
  makeDirs(wideToAnsi(targetPath));  // a folder that cannot be made fails the file's creation

  const platform::ResourceData resource = platform::findOwnResource(resourceType, kResourceId);
  switch (resource.status) {
    case platform::ResourceStatus::Found: break;
    case platform::ResourceStatus::NotFound: return fail("Find Resource Error!");
    case platform::ResourceStatus::Empty: return fail("Get Resource Error!");
    case platform::ResourceStatus::LoadFailed: return fail("Load Resource Error!");
    case platform::ResourceStatus::LockFailed: return fail("Lock Resource Error!");
  }

  // The write goes through a staging file, so a failure leaves no partial target and the next call
  // retries rather than finding it present.
  switch (platform::writeWholeFile(targetPath, resource.data, resource.size)) {
    case platform::WholeFileWrite::Written: return true;
    case platform::WholeFileWrite::NotCreated: return fail("Create File Error!");
    case platform::WholeFileWrite::NotWritten: break;
  }
  return fail("Write To File Error!");
}

}  // namespace vyrn
