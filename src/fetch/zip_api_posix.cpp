/*
 * Fills the table of libzip's functions at run time, looking each one up by its exported name in
 * the shared library. sys::loadedOnce gets the library's file name, the callback that binds the
 * fields, and the caller's string for the reason of a failure.
 */
#include "fetch/zip_api.h"
#include "sys/library.h"

namespace kiln::fetch {

const ZipApi* zipLibrary(std::string* why) {
  return sys::loadedOnce<ZipApi>(
      "libzip.so.4",
      [](sys::LibraryBinder& lib, ZipApi& api) {
        // The compiler cannot check these strings against the fields: a wrong name would call one
        // function through another's signature. A function added to ZipApi needs a line here and
        // its place in the Windows table.
        lib.bind(api.discard, "zip_discard");
        lib.bind(api.error_code_zip, "zip_error_code_zip");
        lib.bind(api.error_fini, "zip_error_fini");
        lib.bind(api.error_init, "zip_error_init");
        lib.bind(api.error_init_with_code, "zip_error_init_with_code");
        lib.bind(api.error_set, "zip_error_set");
        lib.bind(api.error_strerror, "zip_error_strerror");
        lib.bind(api.error_to_data, "zip_error_to_data");
        lib.bind(api.fclose, "zip_fclose");
        lib.bind(api.file_get_external_attributes, "zip_file_get_external_attributes");
        lib.bind(api.file_strerror, "zip_file_strerror");
        lib.bind(api.fopen_index, "zip_fopen_index");
        lib.bind(api.fread, "zip_fread");
        lib.bind(api.get_name, "zip_get_name");
        lib.bind(api.get_num_entries, "zip_get_num_entries");
        lib.bind(api.open_from_source, "zip_open_from_source");
        lib.bind(api.source_free, "zip_source_free");
        lib.bind(api.source_function_create, "zip_source_function_create");
        lib.bind(api.source_make_command_bitmap, "zip_source_make_command_bitmap");
        lib.bind(api.source_seek_compute_offset, "zip_source_seek_compute_offset");
        lib.bind(api.stat_index, "zip_stat_index");
        lib.bind(api.stat_init, "zip_stat_init");
        lib.bind(api.strerror, "zip_strerror");
      },
      why);
}

}  // namespace kiln::fetch
