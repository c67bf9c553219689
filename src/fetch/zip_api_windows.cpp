/*
 * Hands out a table of the linked libzip functions, so it never returns nullptr and leaves the
 * caller's string alone.
 */
#include "fetch/zip_api.h"

namespace kiln::fetch {

const ZipApi* zipLibrary(std::string*) {
  // Filled by position, in the order of ZipApi's fields: swapping zip_error_init and
  // zip_error_fini, which share a signature, would still compile.
  static const ZipApi api{
      &zip_discard,
      &zip_error_code_zip,
      &zip_error_fini,
      &zip_error_init,
      &zip_error_init_with_code,
      &zip_error_set,
      &zip_error_strerror,
      &zip_error_to_data,
      &zip_fclose,
      &zip_file_get_external_attributes,
      &zip_file_strerror,
      &zip_fopen_index,
      &zip_fread,
      &zip_get_name,
      &zip_get_num_entries,
      &zip_open_from_source,
      &zip_source_free,
      &zip_source_function_create,
      &zip_source_make_command_bitmap,
      &zip_source_seek_compute_offset,
      &zip_stat_index,
      &zip_stat_init,
      &zip_strerror,
  };
  return &api;
}

}  // namespace kiln::fetch
