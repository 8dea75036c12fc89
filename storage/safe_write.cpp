#include "storage/safe_write.h"

#include "host/files.h"

Failure writeFileSafe(const std::string& path, std::string_view bytes) {
  return writeFileSafe(path, bytes, &renameReplacing);
}

Failure writeFileSafe(const std::string& path, std::string_view bytes, RenameStep renameStep) {
  const std::string folder = parentFolder(path);
  // Everything written this way is the user's own data: no other account may read it.
  if (auto failed = makeFolders(folder, Reach::OwnerOnly)) return failed;

  const std::string temp = path + ".tmp";
  // Flushed before the rename: else many file systems can commit the rename before the data after
  // a power cut, leaving an empty or partial file under the real name.
  if (auto failed = writeFlushed(temp, bytes, Reach::OwnerOnly)) return failed;
  if (auto failed = renameStep(temp, path)) return failed;
  // Makes the rename itself durable. A failure here is not the caller's: the new content is
  // already complete under its name, and at worst a power cut brings back the whole old one.
  (void)flushFolder(folder);
  return std::nullopt;
}
