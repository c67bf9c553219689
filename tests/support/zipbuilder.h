// Zip archives made to order for tests: Unix and MS-DOS entries, folders, symbolic links and names
// taken exactly as given ("top/../x").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiln::testing {

class ZipBuilder {
 public:
  // A file made on Unix with these permission bits (a regular file).
  ZipBuilder& file(const std::string& name, const std::string& content, unsigned mode = 0644);
  // A file made on MS-DOS with these attributes (0x01 read-only).
  ZipBuilder& dosFile(const std::string& name, const std::string& content, uint8_t attributes = 0);
  // A folder entry; the name should end in "/".
  ZipBuilder& folder(const std::string& name);
  // A Unix folder given only by its mode, under a name without the trailing "/".
  ZipBuilder& unixFolder(const std::string& name);
  // A symbolic link made on Unix pointing at target.
  ZipBuilder& symlink(const std::string& name, const std::string& target);
  // Stores the files uncompressed, so that their bytes can be found (and spoiled) in the archive.
  ZipBuilder& stored();

  // The archive's bytes.
  std::string bytes() const;
  // Writes the archive to path.
  void write(const std::string& path) const;

 private:
  struct Item {
    std::string name, content;
    uint8_t opsys;
    uint32_t attributes;
    bool folder;
  };
  std::vector<Item> items_;
  bool stored_ = false;
};

}  // namespace kiln::testing
