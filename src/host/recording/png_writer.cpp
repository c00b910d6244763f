// PNG encoding and decoding through libpng's simplified interface, which reports failures in
// its image record instead of jumping out of our frames.
#include "host/recording/png_writer.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zanfly {

namespace {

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
  // Sized for the worst case, so that the picture is compressed once.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(*png.get());
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(png.get(), bytes.data(), &size, 0, image.rgb.data(), row_stride,
                                nullptr) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + png->message);
  }
  bytes.resize(size);
  return bytes;
}

void encodeIndexedPng(const IndexedImage& image, std::vector<std::uint8_t>& out, PngEffort effort) {
  const std::size_t pixels = static_cast<std::size_t>(std::max(image.width, 0)) *
                             static_cast<std::size_t>(std::max(image.height, 0));
  if (image.width <= 0 || image.height <= 0 || image.indices.size() != pixels ||
      image.palette.empty() || image.palette.size() > 16) {
    throw std::runtime_error("PNG encoding: the indexed picture is malformed");
  }
  std::array<std::uint8_t, 16 * 3> colormap{};
  for (std::size_t i = 0; i < image.palette.size(); ++i) {
    colormap[i * 3] = static_cast<std::uint8_t>(image.palette[i] >> 16);
    colormap[i * 3 + 1] = static_cast<std::uint8_t>(image.palette[i] >> 8);
    colormap[i * 3 + 2] = static_cast<std::uint8_t>(image.palette[i]);
  }
  PngImage png;
  png->width = static_cast<png_uint_32>(image.width);
  png->height = static_cast<png_uint_32>(image.height);
  png->format = PNG_FORMAT_RGB_COLORMAP;
  png->colormap_entries = static_cast<png_uint_32>(image.palette.size());
  if (effort == PngEffort::kQuick) {
    png->flags |=
        PNG_IMAGE_FLAG_FAST;  // a faster level; a palette picture has no row filter anyway
  }
  // libpng packs a palette of up to 2, 4 or 16 entries into 1, 2 or 4 bits a pixel. The buffer
  // is sized for the worst case, so that the image is compressed once.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(*png.get());
  out.resize(size);
  if (png_image_write_to_memory(png.get(), out.data(), &size, 0, image.indices.data(), image.width,
                                colormap.data()) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + png->message);
  }
  out.resize(size);
}

void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Written beside it under a name of its own, then renamed: whoever looks (or a run ended by
  // a signal half-way) sees the whole file or none.
  std::filesystem::path partial = path;
  partial += ".part";
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  const auto fail = [&](int error) {
    ::unlink(partial.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    fail(errno);
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    fail(errno);
  }
}

void writePng(const std::filesystem::path& path, const RgbImage& image) {
  writeFileBytes(path, encodePng(image));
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
