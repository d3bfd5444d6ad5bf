/*
 * Draws the score as pictures: a fixed label bitmap, then numberSprite, which setText empties and
 * refills with one bitmap per UTF-8 character, each placed at the holder's width so far.
 */
#include "ImageTextField.h"

#include <vector>

#include "app/Assets.h"

namespace {

// One element per UTF-8 character, so a multi-byte character asks for one picture.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4; ASCII,
    // stray continuation bytes and invalid bytes count as 1.
    std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                  : (lead >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text keeps only its remaining bytes.
    if (i + n > text.size()) n = text.size() - i;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

ImageTextField::ImageTextField() {
  addChild(std::make_shared<fw::Bitmap>(Assets::getBitmapData("assets/score.png"),
                                        fw::PixelSnapping::ALWAYS, true));
  numberSprite = std::make_shared<fw::Sprite>();
  addChild(numberSprite);
}

void ImageTextField::setText(const std::string& text) {
  std::vector<std::string> chars = characters(text);
  while (numberSprite->numChildren() > 0) numberSprite->removeChildAt(0);
  // The holder is empty now, so this is the label's width.
  numberSprite->setX(width());
  for (const std::string& c : chars) {
    auto digit = std::make_shared<fw::Bitmap>(Assets::getBitmapData("assets/numbers/" + c + ".png"),
                                              fw::PixelSnapping::ALWAYS, true);
    // The width before adding is 0 for the first digit, then the sum of the widths already placed.
    digit->setX(numberSprite->width());
    numberSprite->addChild(digit);
  }
}
