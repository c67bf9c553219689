/*
 * Checks the drawn icon by probing single pixels and by taking the .ico container apart field by
 * field. The colour tests read straight pixels from iconRGBA at places given in the icon's
 * 256-unit square and scaled to the size drawn. The container test packs PNGs with icoFile, reads
 * the directory back with le, then decodes each image through readFrom and compares it with a
 * fresh drawing.
 */
#include "ui/icon.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiln::ui {
namespace {

const Color accent{217, 83, 30, 255};

// Reads a little-endian number by going from the last byte down: 06 01 gives 1, then 1 * 256 + 6 =
// 262. The uint8_t cast keeps a char above 127 from being sign-extended over the higher bits.
uint32_t le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

// The pixel at (x, y) of straight RGBA rows.
Color at(const std::vector<uint8_t>& px, int size, int x, int y) {
  const uint8_t* p = &px[(size_t(y) * size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Icon, AKilnInTheAccentOnTheHeaderColour) {
  for (int size : {16, 48, 256}) {
    SCOPED_TRACE(size);
    auto px = iconRGBA(size, accent);
    ASSERT_EQ(px.size(), size_t(size) * size * 4);
    EXPECT_EQ(at(px, size, 0, 0).a, 0) << "the corner outside the rounded tile is clear";
    // Integer division picks the pixel: at size 16 this is (1, 8), which spans units 16 to 32
    // across and so lies wholly inside the tile that starts at unit 8.
    EXPECT_EQ(at(px, size, size * 16 / 256, size / 2), headerBand) << "the tile";
    EXPECT_EQ(at(px, size, size * 70 / 256, size * 150 / 256), accent) << "the kiln's wall";
  }
  // Another accent changes the kiln, not the tile.
  Color other{40, 120, 200, 255};
  auto a = iconRGBA(48, accent), b = iconRGBA(48, other);
  // The same wall and tile probes as above, worked out for size 48: 48 * 70 / 256 = 13 and 48 *
  // 150 / 256 = 28.
  EXPECT_EQ(at(b, 48, 13, 28), other);
  EXPECT_EQ(at(a, 48, 3, 24), at(b, 48, 3, 24));
}

TEST(Icon, EdgePixelsKeepTheirColourWhenUnpremultiplied) {
  auto px = iconRGBA(48, accent);
  int partial = 0;
  for (int y = 0; y < 48; y++) {
    Color c = at(px, 48, 24, y);  // down the middle: only the tile's top and bottom edges are partial
    if (c.a == 0 || c.a == 255) continue;
    partial++;
    // The tile's top edge falls at 8 * 48 / 256 = 1.5 pixels, so row 1 is about half covered. At
    // an alpha near 128 one step of the premultiplied byte is worth about 2 in the straight
    // colour, hence the tolerance.
    EXPECT_NEAR(c.r, headerBand.r, 3) << y;
    EXPECT_NEAR(c.g, headerBand.g, 3) << y;
    EXPECT_NEAR(c.b, headerBand.b, 3) << y;
  }
  // Without a partial pixel the loop would have checked nothing.
  EXPECT_GT(partial, 0);
}

// Each call takes its bytes off the front of the view behind closure, so the next call goes on
// from there; a request for more than is left fails.
cairo_status_t readFrom(void* closure, unsigned char* data, unsigned int length) {
  auto* rest = static_cast<std::string_view*>(closure);
  if (rest->size() < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, rest->data(), length);
  rest->remove_prefix(length);
  return CAIRO_STATUS_SUCCESS;
}

TEST(Icon, IcoHoldsThePNGsOfTheSamePixels) {
  std::vector<IcoEntry> entries;
  for (int size : {16, 32, 48, 256}) {
    auto png = iconPNG(size, accent);
    ASSERT_TRUE(png.ok()) << png.error().text();
    entries.push_back({size, *png});
  }
  std::string ico = icoFile(entries);
  ASSERT_GE(ico.size(), 6u + 16 * 4);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
  EXPECT_EQ(le(ico, 4, 2), 4u);
  // Where the next image must start: first 70, just past the directory, then the end of each image
  // in turn.
  size_t end = 6 + 16 * 4;
  for (size_t i = 0; i < entries.size(); i++) {
    SCOPED_TRACE(entries[i].size);
    size_t e = 6 + 16 * i;
    EXPECT_EQ(uint8_t(ico[e]), entries[i].size == 256 ? 0 : entries[i].size);
    EXPECT_EQ(uint8_t(ico[e + 1]), entries[i].size == 256 ? 0 : entries[i].size);
    EXPECT_EQ(le(ico, e + 6, 2), 32u);
    uint32_t length = le(ico, e + 8, 4), offset = le(ico, e + 12, 4);
    ASSERT_EQ(offset, end) << "images follow each other";
    // Checked before the view is made, so that it cannot reach past the file.
    ASSERT_LE(size_t(offset) + length, ico.size());
    end = offset + length;
    std::string_view image(ico.data() + offset, length);
    ASSERT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");

    // Decoded, the image is the drawing itself.
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readFrom, &image);
    cairo_surface_t* drawn = iconSurface(entries[i].size, accent);
    ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(decoded), entries[i].size);
    // Only the pixels of a row are compared, since the stride may add padding bytes.
    int rowBytes = entries[i].size * 4;
    for (int y = 0; y < entries[i].size; y++) {
      ASSERT_EQ(std::memcmp(cairo_image_surface_get_data(decoded) + y * cairo_image_surface_get_stride(decoded),
                            cairo_image_surface_get_data(drawn) + y * cairo_image_surface_get_stride(drawn),
                            size_t(rowBytes)),
                0)
          << "row " << y;
    }
    cairo_surface_destroy(decoded);
    cairo_surface_destroy(drawn);
  }
  EXPECT_EQ(end, ico.size());
}

}  // namespace
}  // namespace kiln::ui
