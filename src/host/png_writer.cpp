// PNG encoding and decoding through libpng's simplified interface, which reports failures in
// its image record instead of jumping out of our frames.
#include "host/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace zanfly {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Frees libpng's read state on every way out.
class PngImage {
 public:
  PngImage() {
    std::memset(&image_, 0, sizeof image_);
    image_.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  png_image* get() { return &image_; }
  png_image* operator->() { return &image_; }

 private:
  png_image image_;
};

std::string failure(const std::filesystem::path& path, const std::string& reason) {
  return "PNG file " + path.string() + ": " + reason;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
    throw std::runtime_error("PNG encoding: the picture's size does not match its pixels");
  }
  PngImage png;
  png->width = static_cast<png_uint_32>(image.width);
  png->height = static_cast<png_uint_32>(image.height);
  png->format = PNG_FORMAT_RGB;
  const png_int_32 row_stride = image.width * 3;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(png.get(), nullptr, &size, 0, image.rgb.data(), row_stride,
                                nullptr) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + png->message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(png.get(), bytes.data(), &size, 0, image.rgb.data(), row_stride,
                                nullptr) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + png->message);
  }
  bytes.resize(size);
  return bytes;
}

void writePng(const std::filesystem::path& path, const RgbImage& image) {
  const std::vector<std::uint8_t> bytes = encodePng(image);
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    throw std::runtime_error(failure(path, std::string("cannot open: ") + std::strerror(errno)));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    throw std::runtime_error(failure(path, std::string("cannot write: ") + std::strerror(errno)));
  }
  if (std::fclose(file.release()) != 0) {
    throw std::runtime_error(failure(path, std::string("cannot close: ") + std::strerror(errno)));
  }
}

RgbImage readPng(const std::filesystem::path& path) {
  PngImage png;
  if (png_image_begin_read_from_file(png.get(), path.c_str()) == 0) {
    throw std::runtime_error(failure(path, png->message));
  }
  png->format = PNG_FORMAT_RGB;
  RgbImage image;
  image.width = static_cast<int>(png->width);
  image.height = static_cast<int>(png->height);
  image.rgb.resize(PNG_IMAGE_SIZE(*png.get()));
  if (png_image_finish_read(png.get(), nullptr, image.rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error(failure(path, png->message));
  }
  return image;
}

}  // namespace zanfly
