/*
 * Moves pictures between PNG files and SDL surfaces. Loading uses libpng's simplified read calls,
 * which report failure by return value. Saving uses its row-by-row writer, whose errors leave
 * through longjmp, so the message travels in a character buffer owned by SavePng.
 */
#include "platform/frontend/sdl/png_file.hpp"

#include <SDL.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace engine::sdl {

namespace {

// libpng's message of a failed write, kept for the caller.
void OnWriteError(png_structp png, png_const_charp message) {
  // The error pointer is the 256-byte buffer that SavePng hands down through WriteRgba; the two
  // sizes must stay equal.
  auto* why = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(why, 256, "%s", message);
  // libpng requires that an error handler does not return, so control goes back to the setjmp in
  // WriteRgba.
  png_longjmp(png, 1);
}

// Rows of an RGBA32 surface as an 8-bit RGBA PNG, with libpng's defaults
// (as SDL_image wrote them: the same bytes). Plain C between setjmp and
// longjmp: no object here has a destructor to skip.
bool WriteRgba(SDL_Surface* rgba, std::FILE* out, char* why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, &OnWriteError, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // After a jump setjmp returns non-zero, the block is skipped with written still false, and the
  // structs are destroyed below as on success.
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->w), static_cast<png_uint_32>(rgba->h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Steps by pitch, not by width times four, because SDL may pad its rows.
    for (int y = 0; y < rgba->h; ++y) png_write_row(png, static_cast<png_const_bytep>(rgba->pixels) + y * rgba->pitch);
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return written;
}

}  // namespace

Result<SDL_Surface*> LoadPng(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return Failure{image.message};
  image.format = PNG_FORMAT_RGBA;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                                        static_cast<int>(image.height), 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    // The begun read still holds libpng's memory and the open file, which must be released when
    // the read is not finished.
    png_image_free(&image);
    return Failure{std::string("cannot hold the picture: ") + SDL_GetError()};
  }
  if (!png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
    SDL_FreeSurface(surface);
    return Failure{image.message};
  }
  return surface;
}

Result<void> SavePng(SDL_Surface* surface, const std::string& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return Failure{"cannot write " + file + ": " + std::strerror(errno)};
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  char why[256] = "libpng could not start";
  const bool written = rgba && WriteRgba(rgba, out, why);
  if (!rgba) std::snprintf(why, sizeof why, "cannot hold the picture: %s", SDL_GetError());
  if (rgba) SDL_FreeSurface(rgba);
  // Closing flushes buffered bytes, so a full disk may show up only here.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::remove(file.c_str());
    return Failure{"cannot write " + file + ": " + (written ? std::strerror(errno) : why)};
  }
  return {};
}

}  // namespace engine::sdl
