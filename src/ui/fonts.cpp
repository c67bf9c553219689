// The three font sources and the cache of sized faces.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sys/strings.h"
#include "ui/face.h"

namespace kiln::ui {

namespace {

// FreeType's own texts for its error codes (the library is built without FT_Error_String).
// clang-format off
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
  int code;
  const char* text;
} freetypeErrors[] =
#include FT_ERRORS_H
    // clang-format on

    const char * freetypeText(FT_Error err) {
  for (const auto& e : freetypeErrors) {
    if (e.text && e.code == err) return e.text;
  }
  return "unknown error";
}

Error freetypeError(const std::string& what, FT_Error err) {
  return Error::wrap(what, Error::msg(strf("%s (FreeType error %d)", freetypeText(err), int(err))));
}

// One FreeType library for the whole process: Cairo may keep a font face (and with it its FreeType
// face) in its own caches after the Fonts that made it are gone, so the library must outlive them all.
// Only the frame thread makes faces.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      std::fprintf(stderr, "kiln: FreeType does not start\n");
      std::abort();
    }
    return l;
  }();
  return lib;
}

// What Cairo's FreeType face holds on to, released when Cairo lets go of the face.
struct CairoFaceHold {
  FT_Face ft;
  std::shared_ptr<const std::string> bytes;
};
const cairo_user_data_key_t holdKey{};

void releaseHold(void* p) {
  auto* h = static_cast<CairoFaceHold*>(p);
  FT_Done_Face(h->ft);
  delete h;
}

FT_Error openFace(const std::string& bytes, FT_Face* out) {
  return FT_New_Memory_Face(library(), reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()),
                            0, out);
}

const char* const kindNames[3] = {"regular", "bold", "monospaced"};

}  // namespace

Face::~Face() {
  if (scaled) cairo_scaled_font_destroy(scaled);
  if (hb) hb_font_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

Fonts::Impl::~Impl() {
  faces.clear();
  if (buffer) hb_buffer_destroy(buffer);
}

Fonts::~Fonts() = default;

Result<std::shared_ptr<Fonts>> Fonts::load(std::string_view regularTTF, std::string_view boldTTF,
                                           std::string_view monoTTF) {
  std::shared_ptr<Fonts> fonts(new Fonts());
  fonts->impl_ = std::make_unique<Impl>();
  std::string_view srcs[3] = {regularTTF, boldTTF, monoTTF};
  for (int i = 0; i < 3; i++) {
    auto bytes = std::make_shared<const std::string>(srcs[i]);
    FT_Face probe = nullptr;
    if (FT_Error err = openFace(*bytes, &probe)) {
      return freetypeError(strf("the %s font does not parse", kindNames[i]), err);
    }
    bool scalable = FT_IS_SCALABLE(probe);
    FT_Done_Face(probe);
    if (!scalable) return Error::msg(strf("the %s font does not parse: not a scalable font", kindNames[i]));
    fonts->impl_->bytes[i] = std::move(bytes);
  }
  fonts->impl_->buffer = hb_buffer_create();
  return fonts;
}

Face& Fonts::face(double k, double size, int kind) {
  if (kind < 0 || kind > 2) {
    std::fprintf(stderr, "kiln: face kind %d is not one of 0, 1, 2\n", kind);
    std::abort();
  }
  auto key = Fonts::key(k, size, kind);
  auto& slot = impl_->faces[key];
  if (slot) return *slot;

  auto face = std::make_unique<Face>();
  face->pixelSize = k * size;
  const auto& bytes = impl_->bytes[kind];
  // The bytes parsed in load, so opening them again only fails when memory runs out.
  if (FT_Error err = openFace(*bytes, &face->ft)) {
    std::fprintf(stderr, "kiln: the %s font does not open again: %s\n", kindNames[kind], freetypeText(err));
    std::abort();
  }
  FT_Set_Char_Size(face->ft, 0, FT_F26Dot6(std::lround(face->pixelSize * 64)), 72, 72);
  face->ascent = face->ft->size->metrics.ascender / 64.0;
  face->hb = hb_ft_font_create_referenced(face->ft);

  FT_Face drawn = nullptr;
  if (FT_Error err = openFace(*bytes, &drawn)) {
    std::fprintf(stderr, "kiln: the %s font does not open again: %s\n", kindNames[kind], freetypeText(err));
    std::abort();
  }
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(drawn, 0);
  auto* hold = new CairoFaceHold{drawn, bytes};
  if (cairo_font_face_set_user_data(cface, &holdKey, hold, releaseHold) != CAIRO_STATUS_SUCCESS) {
    // Cairo could not store the hold (out of memory); keep the face alive for the process instead.
    delete hold;
  }
  cairo_matrix_t fontMatrix, ctm;
  cairo_matrix_init_scale(&fontMatrix, face->pixelSize, face->pixelSize);
  cairo_matrix_init_identity(&ctm);
  // Outlines are drawn unhinted: Cairo loads every glyph twice (its metrics, then its pixels), and running
  // the font's hinting programs both times cost the first frame about 5 ms. Unhinted text also keeps its
  // shapes at scales between whole numbers.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  face->scaled = cairo_scaled_font_create(cface, &fontMatrix, &ctm, options);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(cface);  // the scaled font holds its own reference

  slot = std::move(face);
  return *slot;
}

size_t Fonts::cachedFaces() const {
  return impl_->faces.size();
}

double Fonts::pixelSize(std::pair<int, int> key) const {
  auto it = impl_->faces.find(key);
  return it == impl_->faces.end() ? 0 : it->second->pixelSize;
}

}  // namespace kiln::ui
