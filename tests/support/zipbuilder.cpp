/*
 * Collects entries in memory and has libzip turn them into an archive only when the bytes are
 * asked for. The adders queue items and return the builder for chaining; write() replays them in
 * order, and bytes() reads back what write() put in a temporary folder. Neither changes the queue,
 * so both can be repeated.
 */
#include "support/zipbuilder.h"

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>

#include "support/files.h"

namespace kiln::testing {

ZipBuilder& ZipBuilder::file(const std::string& name, const std::string& content, unsigned mode) {
  // Unix modes sit in the upper 16 bits of the attributes: 0644 gives 0100644 << 16, or
  // 0x81A40000.
  items_.push_back({name, content, ZIP_OPSYS_UNIX, (S_IFREG | mode) << 16, false});
  return *this;
}

ZipBuilder& ZipBuilder::dosFile(const std::string& name, const std::string& content, uint8_t attributes) {
  items_.push_back({name, content, ZIP_OPSYS_DOS, attributes, false});
  return *this;
}

ZipBuilder& ZipBuilder::folder(const std::string& name) {
  items_.push_back({name, "", ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16, true});
  return *this;
}

ZipBuilder& ZipBuilder::unixFolder(const std::string& name) {
  // Flagged false because zip_dir_add would append the missing "/".
  items_.push_back({name, "", ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16, false});
  return *this;
}

ZipBuilder& ZipBuilder::symlink(const std::string& name, const std::string& target) {
  items_.push_back({name, target, ZIP_OPSYS_UNIX, 0120777u << 16, false});
  return *this;
}

// Covers entries queued before this call too, since write() reads the flag.
ZipBuilder& ZipBuilder::stored() {
  stored_ = true;
  return *this;
}

void ZipBuilder::write(const std::string& path) const {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open " + path + " failed");
  auto fail = [&](const std::string& what) {
    // Copied before zip_discard, which frees the message along with za.
    std::string text = what + ": " + zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error(text);
  };
  for (const Item& it : items_) {
    zip_int64_t index;
    if (it.folder) {
      index = zip_dir_add(za, it.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // With 0 as the last argument libzip borrows the bytes, so items_ must stay unchanged until
      // zip_close reads them.
      zip_source_t* src = zip_source_buffer(za, it.content.data(), it.content.size(), 0);
      if (!src) fail("zip_source_buffer");
      index = zip_file_add(za, it.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      // Only a successful add hands src over to the archive.
      if (index < 0) zip_source_free(src);
    }
    if (index < 0) fail("adding " + it.name);
    if (zip_file_set_external_attributes(za, index, 0, it.opsys, it.attributes) < 0) fail("attributes");
    if (stored_ && !it.folder && zip_set_file_compression(za, index, ZIP_CM_STORE, 0) < 0)
      fail("compression");
  }
  if (zip_close(za) < 0) fail("zip_close " + path);
}

std::string ZipBuilder::bytes() const {
  TempDir dir;
  std::string path = dir / "archive.zip";
  write(path);
  return readFile(path);
}

}  // namespace kiln::testing
