/*
 * Streams Cairo's PNG output into an open file chunk by chunk, with a Sink carrying the file's own
 * error past Cairo's status codes.
 */
#include "ui/png.h"

#include <fcntl.h>

#include <cerrno>

#include "sys/files.h"

namespace kiln::ui {
namespace {

struct Sink {
  int fd;
  const std::string& path;
  Error err;
};

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  sink->err = sys::writeAll(sink->fd, std::string_view(reinterpret_cast<const char*>(data), length), sink->path);
  return sink->err ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

}  // namespace

Error writePng(cairo_surface_t* surface, const std::string& path) {
  int fd = sys::openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return Error::fromErrno("write " + path, errno);
  Sink sink{fd, path, {}};
  cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeChunk, &sink);
  Error err = sink.err;
  // Cairo's status is used only when the sink holds no error, which tells the cause more exactly.
  if (!err && status != CAIRO_STATUS_SUCCESS) err = Error::msg("write " + path + ": " + cairo_status_to_string(status));
  // The close runs even after a failure, but its error never replaces an earlier one.
  if (Error closed = sys::closeFile(fd, path); !err) err = closed;
  if (err) sys::removeFile(path);
  return err;
}

}  // namespace kiln::ui
