/*
 * Checks PNG saving and loading against real files in a temporary folder. Generated surfaces go
 * through SavePng and LoadPng and are compared pixel by pixel, then damaged, foreign and missing
 * files and an unwritable path must each give an error text.
 */
#include "platform/frontend/sdl/png_file.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "test_paths.hpp"

using namespace engine;

namespace {

// A surface of `format` whose every pixel differs, alpha included.
SDL_Surface* Pattern(Uint32 format, int w, int h) {
  // The caller owns the surface and frees it.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // SDL_MapRGBA packs the same four values in the order of the format, so only the memory
      // layout varies between formats. Alpha stays above zero: at 6x5 the lowest is 255 - 100 - 4
      // = 151.
      const Uint32 pixel = SDL_MapRGBA(s->format, static_cast<Uint8>(x * 40), static_cast<Uint8>(y * 50),
                                       static_cast<Uint8>(x * 7 + y * 13), static_cast<Uint8>(255 - x * 20 - y));
      // Rows are stepped by pitch, in bytes, since a row may be padded beyond its pixels.
      reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = pixel;
    }
  return s;
}

}  // namespace

// Written and read back, every pixel keeps its colour and alpha, whatever
// 32-bit layout the surface had.
TEST(PngFile, KeepsEveryPixelOfASurfaceItWroteAndReadBack) {
  testsupport::TempDir dir;
  for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ABGR8888}) {
    SDL_Surface* source = Pattern(format, 6, 5);
    const std::string file = (dir.Path() / "picture.png").string();
    ASSERT_TRUE(sdl::SavePng(source, file)) << SDL_GetPixelFormatName(format);
    auto read = sdl::LoadPng(file);
    ASSERT_TRUE(read) << read.error();
    SDL_Surface* back = *read;
    // Loading gives one fixed layout, whatever the saved surface had.
    EXPECT_EQ(back->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
    // The size must hold before the loop, which indexes the loaded pixels by 6 and 5.
    ASSERT_EQ(back->w, 6);
    ASSERT_EQ(back->h, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        Uint8 r1, g1, b1, a1, r2, g2, b2, a2;
        SDL_GetRGBA(reinterpret_cast<Uint32*>(static_cast<uint8_t*>(source->pixels) + y * source->pitch)[x],
                    source->format, &r1, &g1, &b1, &a1);
        SDL_GetRGBA(reinterpret_cast<Uint32*>(static_cast<uint8_t*>(back->pixels) + y * back->pitch)[x],
                    back->format, &r2, &g2, &b2, &a2);
        // The int arrays make a failure print numbers rather than characters, and the parentheses
        // keep the commas in the braces from splitting the macro's arguments.
        EXPECT_EQ((std::array<int, 4>{r1, g1, b1, a1}), (std::array<int, 4>{r2, g2, b2, a2}))
            << SDL_GetPixelFormatName(format) << " at " << x << "," << y;
      }
    SDL_FreeSurface(back);
    SDL_FreeSurface(source);
  }
}

TEST(PngFile, SaysWhyAFileCannotBeReadOrWritten) {
  testsupport::TempDir dir;
  const std::string cut = (dir.Path() / "cut.png").string();
  {
    SDL_Surface* source = Pattern(SDL_PIXELFORMAT_RGBA32, 8, 8);
    ASSERT_TRUE(sdl::SavePng(source, cut));
    SDL_FreeSurface(source);
    std::ifstream in(cut, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half of the file keeps the PNG signature, so loading has to fail on the missing data and not
    // on the file type. The bytes were read in full before this truncates the file.
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string text = (dir.Path() / "text.png").string();
  std::ofstream(text) << "not a picture";
  for (const std::string& file : {cut, text, (dir.Path() / "missing.png").string()}) {
    auto read = sdl::LoadPng(file);
    ASSERT_FALSE(read) << file;
    EXPECT_FALSE(read.error().empty()) << file;
  }
  SDL_Surface* source = Pattern(SDL_PIXELFORMAT_RGBA32, 2, 2);
  // The parent folder does not exist, and saving is expected to fail rather than create it.
  auto written = sdl::SavePng(source, (dir.Path() / "no-such-folder" / "x.png").string());
  // Freed before the assertion, which would leave the test early on failure.
  SDL_FreeSurface(source);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot write"), std::string::npos) << written.error();
}
