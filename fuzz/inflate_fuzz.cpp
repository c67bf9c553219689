// The unpacker's inflater (ISA-L) against zlib on the same bytes as a raw deflate stream: where zlib
// finishes the stream, so does the inflater, with the same output, the same bytes left after the end and
// zlib's CRC-32 of it; where zlib does not, neither does the inflater, and what both gave so far agrees.
// The one difference allowed: ISA-L takes a Huffman code that leaves codes unused, which zlib turns
// down (an entry so inflated is still held to its CRC). The first two bytes choose the sizes of the
// input chunks and output pieces the inflater is given, so that its resuming is fuzzed too.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "check.h"
#include "fetch/inflate.h"

namespace {

enum class Verdict { ended, cut, bad };

struct Inflated {
  Verdict verdict = Verdict::cut;
  std::string out;
  size_t left = 0;       // bytes after the stream's end
  bool incomplete = false;  // zlib's: a block's Huffman code leaves codes unused
};

// Inflated output is capped: beyond it, the input is not compared.
constexpr size_t kCap = size_t(4) << 20;

bool zlibInflate(const uint8_t* p, size_t n, Inflated* r) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(p);
  z.avail_in = uInt(n);
  char buf[1 << 16];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    const int rc = inflate(&z, Z_NO_FLUSH);
    r->out.append(buf, sizeof buf - z.avail_out);
    if (r->out.size() > kCap) break;
    if (rc == Z_STREAM_END) {
      r->verdict = Verdict::ended;
      r->left = z.avail_in;
      break;
    }
    if (rc == Z_BUF_ERROR) break;  // no progress: the input ran out
    if (rc != Z_OK) {
      r->verdict = Verdict::bad;
      // zlib's word for a code that is incomplete or over-subscribed; ISA-L turns down only the latter.
      const std::string why = z.msg ? z.msg : "";
      r->incomplete = why == "invalid code lengths set" || why == "invalid literal/lengths set" ||
                      why == "invalid distances set";
      break;
    }
  }
  inflateEnd(&z);
  return r->out.size() <= kCap;
}

bool isalInflate(const uint8_t* p, size_t n, size_t chunk, size_t piece, Inflated* r) {
  kiln::fetch::Inflater inflater(piece);
  const char* in = reinterpret_cast<const char*>(p);
  for (size_t at = 0; at < n; at += chunk) {
    const size_t k = std::min(chunk, n - at);
    const auto step = inflater.feed(in + at, k, [&](const char* q, size_t m) {
      r->out.append(q, m);
      return r->out.size() <= kCap;
    });
    if (step == kiln::fetch::Inflater::Step::refused) return false;
    if (step == kiln::fetch::Inflater::Step::bad) {
      r->verdict = Verdict::bad;
      return true;
    }
    if (step == kiln::fetch::Inflater::Step::end) {
      r->verdict = Verdict::ended;
      r->left = inflater.left() + (n - at - k);
      return true;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const size_t chunks[] = {1, 3, 64, 4096, 1 << 16, size_t(1) << 30};
  static const size_t pieces[] = {1, 7, 1024, 1 << 17};
  const size_t chunk = chunks[data[0] % 6], piece = pieces[data[1] % 4];
  data += 2;
  size = size - 2;
  Inflated z, isal;
  if (!zlibInflate(data, size, &z) || !isalInflate(data, size, chunk, piece, &isal)) return 0;
  // Until either stops, both give the same bytes.
  const size_t n = std::min(z.out.size(), isal.out.size());
  FUZZ_CHECK(z.out.compare(0, n, isal.out, 0, n) == 0);
  if (z.verdict != Verdict::ended) {
    // A stream zlib does not finish, ISA-L finishes only when zlib turned down a Huffman code that
    // leaves codes unused, and then gives no less than zlib did. (Cut short and not valid may differ:
    // ISA-L sees some faults in a block's header before the rest of the header has come.)
    FUZZ_CHECK(isal.verdict != Verdict::ended || (z.incomplete && isal.out.size() >= z.out.size()));
    return 0;
  }
  FUZZ_CHECK(isal.verdict == Verdict::ended);
  FUZZ_CHECK(z.out == isal.out);
  FUZZ_CHECK(z.left == isal.left);
  const uint32_t zlibs = uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(z.out.data()), uInt(z.out.size())));
  FUZZ_CHECK(kiln::fetch::crc32(0, isal.out.data(), isal.out.size()) == zlibs);
  return 0;
}
