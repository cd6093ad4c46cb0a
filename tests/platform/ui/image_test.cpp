/*
 * Checks how a UI image picks, sizes and crops its picture, and how the picture store registers or
 * loads one. Each test runs against a new image on its own canvas, with the store emptied before
 * and after, because the store is reached through static calls and would carry entries from one
 * test to the next. The fill cases are driven by a table of inputs and expected results, while the
 * file cases write small PNG headers into a temporary assets directory and read the size back
 * through the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "harness.hpp"
#include "param_names.hpp"
#include "platform/storage/pictures.hpp"
#include "ui_harness.hpp"

using namespace engine;

namespace {

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pictures::Clear();
    image = ui::CreateObject("Icon", testsupport::MakeCanvas()->transform)->AddComponent<Image>();
  }
  void TearDown() override {
    Pictures::Clear();
  }
  testsupport::UiScope ui;
  testsupport::Harness h;
  Image* image = nullptr;
};

struct Fill {
  // Method, origin and amount are the inputs; the clamped amount and the UV rect are what the
  // image must report for them.
  FillMethod method;
  FillOrigin origin;
  float amount;
  float clamped;
  // Given as x, y, width, height: a quarter filled from the right starts at 1 - 0.25 = 0.75 and is
  // 0.25 wide.
  Rect uv;
  std::string Name() const {
    std::ostringstream out;
    out << (method == FillMethod::Horizontal ? "Horizontal" : "Vertical") << '_'
        << (origin == FillOrigin::LeftOrBottom ? "LeftOrBottom" : "RightOrTop") << '_' << amount;
    return out.str();
  }
};
using testsupport::PrintTo;
class FilledImage : public ImageTest, public ::testing::WithParamInterface<Fill> {};

// Writes just the signature and the IHDR fields, with no checksum or pixel data, so a loader can
// take only the dimensions from it.
void WritePngHeader(const std::filesystem::path& file, uint32_t width, uint32_t height) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  const unsigned char head[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  // PNG stores integers high byte first, so 48 goes out as 0, 0, 0, 48 whatever the host's byte
  // order.
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.put(static_cast<char>((v >> shift) & 0xff));
  // The explicit length is needed because the literal holds zero bytes. These 5 bytes and the two
  // 4-byte sizes make up the 13 declared in the header.
  out.write("\x08\x06\x00\x00\x00", 5);
}

}  // namespace

TEST_P(FilledImage, ClampsTheFillAmountAndShowsThatPartFromItsOrigin) {
  const Fill& c = GetParam();
  image->type = ImageType::Filled;
  image->fillMethod = c.method;
  image->fillOrigin = c.origin;
  image->SetFillAmount(c.amount);
  EXPECT_FLOAT_EQ(image->fillAmount(), c.clamped);
  // Exact comparison works as the expected fractions (0.25, 0.5, 0.75) have exact binary forms.
  EXPECT_EQ(image->visibleUV(), c.uv);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, FilledImage,
    ::testing::Values(Fill{FillMethod::Horizontal, FillOrigin::LeftOrBottom, 0.25f, 0.25f, {0, 0, 0.25f, 1}},
                      Fill{FillMethod::Horizontal, FillOrigin::LeftOrBottom, -0.5f, 0, {0, 0, 0, 1}},
                      Fill{FillMethod::Horizontal, FillOrigin::LeftOrBottom, 1.7f, 1, {0, 0, 1, 1}},
                      Fill{FillMethod::Horizontal, FillOrigin::LeftOrBottom, std::numeric_limits<float>::quiet_NaN(),
                           0, {0, 0, 0, 1}},
                      Fill{FillMethod::Horizontal, FillOrigin::RightOrTop, 0.25f, 0.25f, {0.75f, 0, 0.25f, 1}},
                      Fill{FillMethod::Vertical, FillOrigin::LeftOrBottom, 0.5f, 0.5f, {0, 0, 1, 0.5f}}));

TEST_F(ImageTest, ASimpleImageShowsAllOfItsRectWhateverItsFillAmount) {
  // The type stays at its default here; a filled image would be cropped by this amount.
  image->SetFillAmount(0.3f);
  EXPECT_EQ(image->visibleUV(), (Rect{0, 0, 1, 1}));
}

TEST_F(ImageTest, NativeSizeIsThePicturesOwnSizeEvenUnderStretchedAnchors) {
  Pictures::Register("Icons/Dumbbell", 64, 32);
  ASSERT_TRUE(image->SetSpriteByPath("Icons/Dumbbell"));
  image->SetNativeSize();
  EXPECT_EQ(image->rectTransform()->rect().size(), (Vector2{64, 32}));

  image->rectTransform()->StretchToParent(100, 100, 100, 100);
  image->SetNativeSize();
  EXPECT_EQ(image->rectTransform()->rect().size(), (Vector2{64, 32}));
}

TEST_F(ImageTest, AnUnknownPictureLeavesNoneWithOneLogLineAndNativeSizeDoesNothing) {
  // A size unlike any picture's makes an unwanted resize visible below.
  image->rectTransform()->SetSizeDelta({120, 80});
  EXPECT_FALSE(image->SetSpriteByPath("Icons/Missing"));
  EXPECT_EQ(image->sprite(), nullptr);
  EXPECT_EQ(h.log().Count("Picture not found: Icons/Missing"), 1u);
  image->SetNativeSize();
  EXPECT_EQ(image->rectTransform()->rect().size(), (Vector2{120, 80}));
}

TEST_F(ImageTest, APictureFileUnderAssetsGivesItsSizeFromItsHeader) {
  testsupport::TempDir assets;
  Paths::SetAssetsDirectory(assets.Path());
  WritePngHeader(assets.Path() / "Icons" / "Kettlebell.png", 48, 40);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load.
  std::ofstream(assets.Path() / "Icons" / "Broken.png") << "not a picture";

  auto picture = Pictures::Load("Icons/Kettlebell");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 48);
  EXPECT_EQ(picture->height, 40);
  EXPECT_EQ(picture->file, assets.Path() / "Icons" / "Kettlebell.png");

  EXPECT_EQ(Pictures::Load("Icons/Broken"), nullptr);
  EXPECT_TRUE(h.log().ContainsError("Picture 'Icons/Broken' is not a readable PNG"));
  EXPECT_EQ(Pictures::Load("../outside"), nullptr);
}

TEST_F(ImageTest, PixelsThatDoNotMatchThePictureSizeAreDroppedButTheSizeStays) {
  // A 2 by 2 picture at four bytes per pixel needs 16 bytes, so 15 is one short.
  auto picture = Pictures::Register("Icons/Odd", 2, 2, std::vector<uint8_t>(15, 255));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->rgba.empty());
  EXPECT_EQ(picture->width, 2);
  EXPECT_EQ(Pictures::Register("Icons/Empty", 0, 4), nullptr);
  EXPECT_TRUE(h.log().ContainsError("Picture 'Icons/Empty' refused"));
}
