// The interpreter's text sprites: a localised text rendered once into an image of its
// own, optionally on a text box of three images, shown as a sprite like any other.

#include <algorithm>

#include "game/content/Animation.h"
#include "game/content/Assets.h"
#include "game/content/DynamicWidget.h"
#include "game/content/Localization.h"
#include "game/content/ProfileList.h"
#include "game/content/ResourceBinding.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

namespace {

struct TextBoxImages {
  Image* left = nullptr;
  Image* middle = nullptr;
  Image* right = nullptr;
};

TextBoxImages BoxImages(const std::u16string& style) {
  auto find = [&](const char16_t* part) -> Image* {
    auto it = ImageTable.find(u"textbox_" + style + part);
    return it == ImageTable.end() ? nullptr : it->second;
  };
  return {find(u"_left"), find(u"_middle"), find(u"_right")};
}

// A missing box image counts as 0 x 0.
int WidthOf(const Image* image) { return image ? image->mWidth : 0; }
int HeightOf(const Image* image) { return image ? image->mHeight : 0; }

int Justification(const std::u16string& value) {
  return value == u"center" ? 0 : value == u"right" ? 1 : -1;
}

// "[player]" becomes the selected profile's name wherever it stands; the search goes
// on after each name, so a name holding the placeholder is kept as it is.
void InsertPlayerName(std::u16string& text) {
  const int selected = gProfileList.mSelected;
  if (selected < 0 || selected >= static_cast<int>(gProfileList.mSlots.size()))
    return;
  const std::u16string& name = gProfileList.mSlots[static_cast<size_t>(selected)].mName;
  static const std::u16string kPlaceholder = u"[player]";
  for (size_t at = text.find(kPlaceholder); at != std::u16string::npos;
       at = text.find(kPlaceholder, at + name.size()))
    text.replace(at, kPlaceholder.size(), name);
}

// So wide that a text without a width of its own stays on its lines.
constexpr int kNoWrapWidth = 1 << 20;

} // namespace

DynamicWidget* AnimationRunner::AddText(int textOffsetY) {
  std::u16string text = GetAttribute(u"text");
  if (GetAttribute(u"lookup") != u"false") {
    text = LocalizedText[text];
    InsertPlayerName(text);
  }
  int width = GetIntAttribute(u"width");
  const int textAlign = Justification(GetAttribute(u"text-align"));
  const std::u16string style = GetAttribute(u"textbox");
  const TextBoxImages box = BoxImages(style);
  const int edges = style.empty() ? 8 : WidthOf(box.left) + WidthOf(box.right);
  Font* font = GetAttribute(u"font") == u"large" ? FONT_LARGE : FONT_SMALL;

  // A text with no room to wrap in (no width given) keeps to its own lines rather than
  // standing one letter a line.
  const int wrapWidth = width - edges > 0 ? width - edges : kNoWrapWidth;
  Graphics measure(nullptr);
  measure.SetFont(font);
  int maxLine = 0;
  int height = measure.DrawTextWrapped(Rect(0, 0, wrapWidth, 0), text, -1, -1, &maxLine, -1,
                                       nullptr);
  width = maxLine + edges;
  if (!style.empty())
    height = HeightOf(box.middle);

  MemoryImage* image = CreateSpriteImage(width, height, true, true);
  {
    Graphics g(image);
    g.SetFont(font);
    g.SetColor(Color(std::clamp(static_cast<int>(GetFloatAttribute(u"red") * 255), 0, 255),
                     std::clamp(static_cast<int>(GetFloatAttribute(u"green") * 255), 0, 255),
                     std::clamp(static_cast<int>(GetFloatAttribute(u"blue") * 255), 0, 255), 255));
    const int boxAlign = Justification(GetAttribute(u"box-align"));
    if (style.empty())
      g.DrawTextWrapped(Rect(edges / 2, 0, width - edges, height), text, -1, textAlign, nullptr,
                        -1, nullptr);
    else
      DrawTextBox(&g, style, ((boxAlign + 1) * width) / 2, 0, width, boxAlign, text, textAlign,
                  textOffsetY);
  }
  const int align = Justification(GetAttribute(style.empty() ? u"text-align" : u"box-align"));
  const int x = GetIntAttribute(u"x") - ((align + 1) * width) / 2;
  auto* sprite = new DynamicWidget(x, GetIntAttribute(u"y"), image,
                                   GetFloatAttributeOr(u"opacity", 1.0), 0, 0);
  sprite->mOwnsImage = true;
  mSprites[GetAttribute(u"id")] = sprite;
  if (mContainer)
    mContainer->AddWidget(sprite);
  return sprite;
}

void AnimationRunner::DrawTextBox(Graphics* g, const std::u16string& style, int x, int y,
                                  int width, int align, const std::u16string& text,
                                  int justification, int textOffsetY) {
  const TextBoxImages box = BoxImages(style);
  const int lw = WidthOf(box.left), rw = WidthOf(box.right), mh = HeightOf(box.middle);
  if (width < 0)
    width = 10000;
  Font* font = g->GetFont();
  if (!text.empty()) {
    const int fitted = (font ? font->StringWidth(text) : 0) + rw + lw;
    if (width >= fitted)
      width = fitted; // a text that fits on one line gets a box just wide enough
  }
  if (align == 0)
    x -= width / 2;
  else if (align == 1)
    x -= width;
  int inner = width - (lw + rw);
  int textHeight = 0;
  if (!text.empty()) {
    int maxLine = 0;
    textHeight = g->GetWrappedTextHeight(inner, text, -1, &maxLine);
    inner = maxLine;
  }
  if (box.left)
    g->DrawImage(box.left, x, y);
  x += lw;
  if (box.middle)
    g->DrawImageStretched(box.middle, x, y, inner, mh);
  if (box.right)
    g->DrawImage(box.right, x + inner, y);
  if (!text.empty())
    g->DrawTextWrapped(Rect(x, y + (mh - textHeight) / 2 + textOffsetY - 4, inner, textHeight),
                       text, -1, justification, nullptr, -1, nullptr);
}

} // namespace Lumo
