// Build-time tool: decodes a 32x32 PNG and writes a C++ source file defining
// quorvex::shell::window_icon_rgba() over its straight RGBA pixels.
//   png-to-rgba <icon.png> <output.cpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kSize = 32;

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

int fail(const std::string& message) {
  std::fprintf(stderr, "png-to-rgba: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: png-to-rgba <icon.png> <output.cpp>");
  GError* error = nullptr;
  PixbufPtr decoded(gdk_pixbuf_new_from_file(argv[1], &error));
  if (!decoded) {
    std::string reason = error ? error->message : "unreadable";
    if (error) g_error_free(error);
    return fail(std::string(argv[1]) + ": " + reason);
  }
  if (gdk_pixbuf_get_width(decoded.get()) != kSize ||
      gdk_pixbuf_get_height(decoded.get()) != kSize ||
      gdk_pixbuf_get_bits_per_sample(decoded.get()) != 8) {
    return fail(std::string(argv[1]) + ": the window icon must be a 32x32 image, 8 bits a sample");
  }
  // An opaque PNG gains an alpha channel, so the output is always RGBA.
  PixbufPtr rgba(gdk_pixbuf_add_alpha(decoded.get(), FALSE, 0, 0, 0));
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());

  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Generated from " << argv[1] << " by png-to-rgba; do not edit.\n"
      << "#include \"window_icon.hpp\"\n\n"
      << "namespace quorvex::shell {\nnamespace {\n"
      << "const std::uint8_t kPixels[kWindowIconBytes] = {";
  for (int y = 0; y < kSize; ++y) {
    out << "\n   ";
    for (int x = 0; x < kSize * 4; ++x)
      out << ' ' << static_cast<int>(pixels[y * stride + x]) << ',';
  }
  out << "\n};\n}  // namespace\n\n"
      << "std::span<const std::uint8_t, kWindowIconBytes> window_icon_rgba() { return kPixels; "
         "}\n\n"
      << "}  // namespace quorvex::shell\n";
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
