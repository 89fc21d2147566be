// orva_png_compare A.png B.png: compares two pictures of the same size channel by channel and
// prints one line: the share of pixels within 1 level on every channel, the largest difference
// and the first pixel (x, y from the top left) where it occurs. Exit status 0 when at least
// 99.9% of the pixels are within 1 level, 1 when fewer are, 2 when a picture cannot be read or
// the sizes differ.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool ReadRgb(const char* path, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  pixels->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) return false;
  *width = image.width;
  *height = image.height;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orva_png_compare A.png B.png\n");
    return 2;
  }
  std::vector<unsigned char> a, b;
  unsigned wa = 0, ha = 0, wb = 0, hb = 0;
  if (!ReadRgb(argv[1], &a, &wa, &ha) || !ReadRgb(argv[2], &b, &wb, &hb)) {
    std::fprintf(stderr, "orva_png_compare: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  if (wa != wb || ha != hb) {
    std::fprintf(stderr, "orva_png_compare: %ux%u against %ux%u\n", wa, ha, wb, hb);
    return 2;
  }
  size_t pixels = size_t(wa) * ha, within = 0, worstAt = 0;
  int worst = 0;
  for (size_t p = 0; p < pixels; ++p) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int(a[p * 3 + c]) - int(b[p * 3 + c])));
    if (largest <= 1) ++within;
    if (largest > worst) worst = largest, worstAt = p;
  }
  double share = 100.0 * double(within) / double(pixels ? pixels : 1);
  std::printf("%.4f%% within 1, largest %d at (%zu, %zu)\n", share, worst, worstAt % wa, worstAt / wa);
  return within * 1000 >= pixels * 999 ? 0 : 1;
}
