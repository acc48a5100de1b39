// Build-time tool: decodes a 32x32 PNG and writes a C++ source file defining
// quorvex::shell::window_icon_rgba() over its straight RGBA pixels.
//   png-to-rgba <icon.png> <output.cpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <span>
#include <string>

namespace {

constexpr int kSize = 32;
constexpr std::size_t kRowBytes = std::size_t{kSize} * 4;  // RGBA

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

int fail(const std::string& message) {
  std::cerr << "png-to-rgba: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() != 3) {
    return fail("usage: png-to-rgba <icon.png> <output.cpp>");
  }
  const std::string input = args[1];
  const std::string output = args[2];

  GError* error = nullptr;
  const PixbufPtr decoded(gdk_pixbuf_new_from_file(input.c_str(), &error));
  if (!decoded) {
    const std::string reason = error != nullptr ? error->message : "unreadable";
    g_clear_error(&error);
    return fail(input + ": " + reason);
  }
  if (gdk_pixbuf_get_width(decoded.get()) != kSize ||
      gdk_pixbuf_get_height(decoded.get()) != kSize ||
      gdk_pixbuf_get_bits_per_sample(decoded.get()) != 8) {
    return fail(input + ": the window icon must be a 32x32 image, 8 bits a sample");
  }
  // An opaque PNG gains an alpha channel, so the output is always RGBA.
  const PixbufPtr rgba(gdk_pixbuf_add_alpha(decoded.get(), FALSE, 0, 0, 0));
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));

  std::ofstream out(output, std::ios::trunc);
  out << "// Generated from " << input << " by png-to-rgba; do not edit.\n"
      << "#include \"window_icon.hpp\"\n\n"
      << "namespace quorvex::shell {\nnamespace {\n"
      << "const std::uint8_t kPixels[kWindowIconBytes] = {";
  const std::span<const guchar> bytes(pixels, stride * (kSize - 1) + kRowBytes);
  for (std::size_t y = 0; y < kSize; ++y) {
    out << "\n   ";
    for (const guchar value : bytes.subspan(y * stride, kRowBytes)) {
      out << ' ' << static_cast<int>(value) << ',';
    }
  }
  out << "\n};\n}  // namespace\n\n"
      << "std::span<const std::uint8_t, kWindowIconBytes> window_icon_rgba() { return kPixels; "
         "}\n\n"
      << "}  // namespace quorvex::shell\n";
  out.close();
  if (!out) {
    return fail("cannot write " + output);
  }
  return 0;
}
