// The per-game state file: where it lives, its JSON form, and writing it without ever leaving half a file.
#include "manifest/state.h"

#include <utf8proc.h>

#include "manifest/json_reader.h"
#include "manifest/manifest.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/strings.h"

namespace kiln::manifest {
namespace {

// s as a JSON string: the usual escapes, "<", ">", "&", U+2028 and U+2029 as \u escapes, and every byte
// that is not part of a UTF-8 character as the lone low surrogate "\udcXX", which parseJsonBytes reads
// back as that byte (a folder name on Linux may hold any bytes).
void appendString(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(s.size());
  while (left > 0) {
    unsigned char b = *p;
    if (b < 0x80) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (b < 0x20 || b == '<' || b == '>' || b == '&') {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
          } else {
            out += char(b);
          }
      }
      p++;
      left--;
      continue;
    }
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {
      out += "\\udc";
      out += hex[b >> 4];
      out += hex[b & 15];
      p++;
      left--;
      continue;
    }
    if (c == 0x2028 || c == 0x2029) {
      out += c == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(reinterpret_cast<const char*>(p), size_t(n));
    }
    p += n;
    left -= n;
  }
  out += '"';
}

}  // namespace

Error readJson(const JsonValue& v, StepTime& t) {
  return readFields(v, {field("step", t.step), field("text", t.text), field("seconds", t.seconds)});
}

Error decodeState(std::string_view bytes, State& st) {
  if (bytes.size() > maxStateBytes) return tooLarge("The state file", bytes.size());
  auto v = KILN_TRY_VALUE(parseJsonBytes(bytes));
  KILN_TRY(readFields(v, {field("root", st.Root), field("game", st.Game), field("built", st.Built),
                          field("picked", st.Picked), field("times", st.Times)}));
  st.Root = sys::driveAsRoot(st.Root);  // "D:", as earlier versions kept a drive root
  return {};
}

std::string encodeState(const State& st) {
  std::string out = "{\n  \"root\": ";
  appendString(out, st.Root);
  out += ",\n  \"game\": ";
  appendString(out, st.Game);
  out += ",\n  \"built\": ";
  appendString(out, st.Built);
  out += ",\n  \"picked\": ";
  if (!st.Picked) {
    out += "null";
  } else if (st.Picked->empty()) {
    out += "[]";
  } else {
    out += "[";
    for (size_t i = 0; i < st.Picked->size(); i++) {
      out += i ? ",\n    " : "\n    ";
      appendString(out, (*st.Picked)[i]);
    }
    out += "\n  ]";
  }
  // A state without times is written as before they were kept.
  if (!st.Times.empty()) {
    out += ",\n  \"times\": [";
    for (size_t i = 0; i < st.Times.size(); i++) {
      const StepTime& t = st.Times[i];
      out += i ? ",\n    " : "\n    ";
      out += strf("{\"step\": %lld, \"text\": ", (long long)t.step);
      appendString(out, t.text);
      out += strf(", \"seconds\": %lld}", (long long)t.seconds);
    }
    out += "\n  ]";
  }
  out += "\n}";
  return out;
}

std::string statePath(const std::string& name) {
  std::string base = sys::configDir();
  if (base.empty()) base = sys::homeDir();
  if (base.empty()) base = ".";
  // The name of an empty repository, ".", gives the file ".json".
  return sys::joinPath({base, "kiln-launcher", (name == "." ? "" : name) + ".json"});
}

std::string repoName(std::string_view repo) {
  while (!repo.empty() && repo.back() == '/') repo.remove_suffix(1);
  if (repo.empty()) return ".";
  size_t slash = repo.find_last_of('/');
  return std::string(slash == std::string_view::npos ? repo : repo.substr(slash + 1));
}

Error writeState(const std::string& path, const State& st) {
  KILN_TRY(sys::makeDirs(sys::parentPath(path), 0777));
  // A new file beside the state file, renamed over it once complete: a crash leaves the old or the new.
  auto made = KILN_TRY_VALUE(sys::createUniqueFile(path + ".", ".tmp", 0666));
  auto [fd, tmp] = made;
  Error err = sys::writeAll(fd, encodeState(st), tmp);
  // The bytes reach the disk before the rename makes them the state file.
  if (err.ok()) err = sys::syncFile(fd, tmp);
  if (Error closed = sys::closeFile(fd, tmp); err.ok()) err = closed;
  if (err.ok()) err = sys::replaceFile(tmp, path);
  if (err) sys::removeFile(tmp);
  return err;
}

}  // namespace kiln::manifest
