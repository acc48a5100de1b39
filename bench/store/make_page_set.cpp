// Writes the benchmark's page set: text pages that compress well, "photos"
// and "videos" of noise that do not (like the real JPEGs and MP4s), in the
// proportions of the product's page set. The same seed gives the same files.
//
//   quorvex-bench-make-pages OUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every pick draws from these 37 entries, so the text repeats itself constantly, which is what
// lets it compress well. Changing the list changes every text file, because the picks are indexes
// into it.
constexpr const char* kWords[] = {
    "<div",
    "class=\"card\">",
    "</div>",
    "function",
    "return",
    "const",
    "let",
    "=>",
    "电力",
    "质量",
    "power",
    "quality",
    "voltage",
    "harmonic",
    "{",
    "}",
    "(",
    ")",
    ";",
    "\n",
    "color:",
    "#1a73e8;",
    "margin:",
    "0",
    "auto;",
    "<span>",
    "</span>",
    "SCADA",
    "report",
    "frequency",
    "cable",
    "temperature",
    "if",
    "else",
    "await",
    "fetch(",
    "'/api/proxy'",
};

// Adds words until the text is long enough, then cuts it to exactly `size` bytes. The cut can fall
// inside a word or a multi-byte character. The last addition is at most 20 bytes (a 13-byte word,
// a space, five digits, a space), so the 32 spare bytes avoid a reallocation.
std::string text_of_size(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> number(0, 99999);
  std::string text;
  text.reserve(size + 32);
  while (text.size() < size) {
    text += kWords[pick(random)];
    text += ' ';
    // The draw runs from 0 to 36 and six of those values divide by 7, so about one word in six is
    // followed by a number.
    if (pick(random) % 7 == 0) text += std::to_string(number(random)) + ' ';
  }
  text.resize(size);
  return text;
}

// The header counts towards `size`, so the file opens with its format's signature and ends at the
// exact length.
std::string noise_of_size(std::mt19937& random, std::size_t size, const std::string& header) {
  std::string bytes = header;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const std::uint32_t value = random();
    // Each draw adds four bytes in the machine's own byte order; the resize below drops up to
    // three extra.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  bytes.resize(size);
  return bytes;
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quorvex-bench-make-pages OUT_DIR\n", stderr);
    return 2;
  }
  try {
    const fs::path out = argv[1];
    // One generator feeds every file in turn, so adding, removing or reordering a write changes
    // the content of all files after it.
    std::mt19937 random(20260717);
    std::uniform_int_distribution<std::size_t> text_size(2'000, 150'000);
    std::uniform_int_distribution<std::size_t> photo_size(40'000, 1'500'000);

    const char* text_kinds[] = {"pages/page_%d.html", "assets/css/style_%d.css",
                                "assets/js/script_%d.js"};
    for (int i = 0; i < 150; ++i) {
      char name[64];
      // The remainder rotates the kinds while `i` keeps counting: page_0.html, style_1.css,
      // script_2.js, page_3.html.
      std::snprintf(name, sizeof name, text_kinds[i % 3], i);
      write(out / name, text_of_size(random, text_size(random)));
    }
    // One large script, sent while it is decoded.
    write(out / "assets/js/bundle_5mb.js", text_of_size(random, 5 << 20));
    const std::string jpeg = "\xFF\xD8\xFF\xE0";
    const std::string png = "\x89PNG\r\n\x1A\n";
    for (int i = 0; i < 40; ++i) {
      const bool is_png = i % 3 == 0;
      write(out / ("assets/images/photo_" + std::to_string(i) + (is_png ? ".png" : ".jpg")),
            noise_of_size(random, photo_size(random), is_png ? png : jpeg));
    }
    // The length is given because the header contains zero bytes, at which a plain C string would
    // end.
    const std::string mp4("\0\0\0\030ftypisom\0\0\2\0", 16);
    for (std::size_t megabytes : {6, 10, 14}) {
      write(out / ("assets/videos/video_" + std::to_string(megabytes) + "mb.mp4"),
            noise_of_size(random, megabytes << 20, mp4));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvex-bench-make-pages: %s\n", error.what());
    return 1;
  }
  return 0;
}
