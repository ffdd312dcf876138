/*
 * Carries out the script interpreter's sprite and sound commands. RunSpriteCommand first tries the
 * commands that create sprites, play sounds or reorder widgets, then hands the rest, with the
 * sprite named by "id", to RunOnSprite. A true result means the tag was recognised, even when a
 * missing sprite, container or app left nothing to do; false tells the caller that the tag is not
 * handled here. New image, rectangle and sparkle sprites are registered in the runner's mSprites
 * under their id and also added to a container.
 */
#include "game/content/SpriteCommands.h"

#include <algorithm>
#include <cmath>

#include "core/RandomGenerator.h"
#include "core/app/LumoAppBase.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Assets.h"
#include "game/content/DynamicWidget.h"
#include "game/content/PassiveWidget.h"
#include "game/content/Sparkle.h"
#include "game/screens/GameApp.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

namespace {

int Channel(double value) { return std::clamp(static_cast<int>(value * 255), 0, 255); }

// A draw below n; none for an empty range.
int RandBelow(int n) { return n > 0 ? Rand(n) : 0; }

// The sound id a loop name stands for; -1 for a name the asset file does not have, so
// that a mistyped name loops nothing rather than some other sound.
int SoundLoopId(const std::u16string& name) {
  auto it = SoundLoopTable.find(name);
  return it == SoundLoopTable.end() ? -1 : it->second;
}

} // namespace

AnimationServices& GetGameAnimationServices() {
  // One instance serves every caller; it is built on the first call.
  static SpriteCommands commands;
  return commands;
}

// The qualifier matters: a plain IsGamePaused() would find this member first and recurse without
// end.
bool SpriteCommands::IsGamePaused() { return Lumo::IsGamePaused(); }

bool SpriteCommands::IsSpriteMoving(Widget* sprite) {
  // Null and widgets of other classes count as standing still, so a wait on them does not hold.
  auto* dynamic = dynamic_cast<DynamicWidget*>(sprite);
  return dynamic && dynamic->IsMoving();
}

AnimationServices::Child SpriteCommands::CreateAnimationWidget(
    const std::u16string& script, int x, int y,
    const std::vector<std::pair<std::u16string, std::u16string>>& parameters,
    AnimationListener* listener) {
  auto* widget = new AnimationWidget(script, x, y);
  for (const auto& [name, value] : parameters)
    widget->SetParameter(name, value);
  widget->mListener = listener;
  // The widget is not added to a container here; the caller receives it together with its own id.
  return {widget, widget->mOwnId};
}

void SpriteCommands::Align(AnimationRunner& runner, const Widget* sprite, int& x, int& y) {
  const std::u16string& align = runner.GetAttribute(u"align");
  // n counts half widths, so one formula serves all cases: for a sprite 80 wide, "right" takes 80
  // off x, "center" 40, and any other value, also a missing one, nothing.
  const int n = align == u"right" ? 2 : align == u"center" ? 1 : 0;
  x -= (sprite->mWidth * n) / 2;
  const std::u16string& valign = runner.GetAttribute(u"valign");
  const int m = valign == u"bottom" ? 2 : valign == u"center" ? 1 : 0;
  y -= (sprite->mHeight * m) / 2;
}

bool SpriteCommands::RunSpriteCommand(AnimationRunner& runner, const std::u16string& tag) {
  if (tag == u"add") {
    // An image wins over a text when both are given.
    if (!runner.GetAttribute(u"image").empty())
      return AddImage(runner);
    if (!runner.GetAttribute(u"text").empty()) {
      runner.AddText(0);
      return true;
    }
    return false; // neither: not a command
  }
  if (tag == u"add-rect") {
    AddRect(runner);
    return true;
  }
  if (tag == u"attach") {
    Attach(runner);
    return true;
  }
  if (tag == u"sparkle") {
    AddSparkle(runner);
    return true;
  }
  if (tag == u"sound") {
    if (gGameApp)
      gGameApp->PlaySoundByName(runner.GetAttribute(u"name"));
    return true;
  }
  if (tag == u"start-soundloop" || tag == u"stop-soundloop") {
    const int id = SoundLoopId(runner.GetAttribute(u"name"));
    // The id is -1 for an unknown loop name, which is skipped here while the command still counts
    // as handled.
    if (gGameApp && id >= 0) {
      if (tag == u"start-soundloop")
        gGameApp->StartSoundLoop(id);
      else
        gGameApp->StopSoundLoop(id);
    }
    return true;
  }
  WidgetContainer* container = runner.mContainer;
  if (tag == u"bring-to-front" || tag == u"bring-to-back") {
    Widget* sprite = runner.FindSprite(runner.GetAttribute(u"id"));
    if (sprite && container) {
      if (tag == u"bring-to-front")
        container->BringToFront(sprite);
      else
        container->BringToBack(sprite);
    }
    return true;
  }
  if (tag == u"put-in-front" || tag == u"put-behind") {
    Widget* first = runner.FindSprite(runner.GetAttribute(u"id1"));
    Widget* second = runner.FindSprite(runner.GetAttribute(u"id2"));
    if (first && second && container) {
      if (tag == u"put-in-front")
        container->PutInFront(first, second);
      else
        container->PutBehind(first, second);
    }
    return true;
  }
  // The result may be null, for a missing sprite or one of another class. It is passed on all the
  // same, because RunOnSprite must still tell a known tag from an unknown one.
  auto* sprite = dynamic_cast<DynamicWidget*>(runner.FindSprite(runner.GetAttribute(u"id")));
  return RunOnSprite(runner, tag, sprite);
}

bool SpriteCommands::RunOnSprite(AnimationRunner& r, const std::u16string& tag,
                                 DynamicWidget* s) {
  static const std::u16string kTags[] = {
      u"move", u"remove", u"arc",  u"rotate", u"rotate-from", u"flip",  u"fade",
      u"fade-out", u"circle", u"flash", u"cycle", u"set-frame", u"bob", u"sway",
      u"scale", u"expand", u"clip"};
  // The tag is checked before the sprite, so an unknown tag gives false even when no sprite was
  // found. kTags and the chain below must agree: a tag only in the chain is never reached, and one
  // only in kTags is accepted without effect.
  if (std::find(std::begin(kTags), std::end(kTags), tag) == std::end(kTags))
    return false;
  if (!s)
    return true; // a command on a sprite that is not there does nothing
  if (tag == u"move" || tag == u"remove") {
    int x = r.GetIntAttribute(u"x"), y = r.GetIntAttribute(u"y");
    // The script's x and y name the aligned edge or centre; this turns them into the top-left
    // corner before the move starts.
    Align(r, s, x, y);
    // The two tags share this call and differ only in the flag that is true for "remove".
    s->MoveTo(x, y, r.GetIntAttribute(u"dx"), r.GetIntAttribute(u"dy"), tag == u"remove",
              r.GetFloatAttributeOr(u"speed", -1), true);
  } else if (tag == u"arc") {
    int x = r.GetIntAttribute(u"x"), y = r.GetIntAttribute(u"y");
    Align(r, s, x, y);
    s->ArcTo(x, y, r.GetFloatAttribute(u"accel"), r.GetFloatAttributeOr(u"speed", -1));
  } else if (tag == u"rotate") {
    s->RotateBy(r.GetIntAttribute(u"angle"), r.GetFloatAttributeOr(u"speed", -1));
  } else if (tag == u"rotate-from") {
    s->SetRotationOrigin(r.GetIntAttributeOr(u"x", -1), r.GetIntAttributeOr(u"y", -1));
  } else if (tag == u"flip") {
    s->Flip(r.GetAttribute(u"dir") == u"vertical");
  } else if (tag == u"fade" || tag == u"fade-out") {
    s->FadeTo(r.GetFloatAttribute(u"opacity"), r.GetFloatAttributeOr(u"speed", -1),
              tag == u"fade-out");
  } else if (tag == u"circle") {
    s->Circle(r.GetIntAttribute(u"x"), r.GetIntAttribute(u"y"), r.GetFloatAttribute(u"radius"),
              r.GetFloatAttribute(u"angle"), r.GetFloatAttribute(u"speed"));
  } else if (tag == u"flash") {
    s->Flash(r.GetIntAttribute(u"interval"), r.GetIntAttribute(u"cycles"),
             r.GetIntAttributeOr(u"lead-time", -20));
  } else if (tag == u"cycle") {
    s->CycleFrames(r.GetIntAttribute(u"rate"));
  } else if (tag == u"set-frame") {
    s->SetFrame(r.GetIntAttribute(u"frame"));
  } else if (tag == u"bob") {
    s->Bob(r.GetFloatAttribute(u"height"), r.GetFloatAttribute(u"speed"));
  } else if (tag == u"sway") {
    s->Sway(r.GetFloatAttribute(u"width"), r.GetFloatAttribute(u"speed"));
  } else if (tag == u"scale") {
    const double factor = r.GetFloatAttribute(u"factor");
    s->Scale(factor, factor);
  } else if (tag == u"expand") {
    s->ExpandTo(r.GetFloatAttribute(u"scale"), r.GetFloatAttribute(u"speed"));
  } else if (tag == u"clip") {
    // Any position other than "absolute", including none at all, passes true here.
    s->SetClip(r.GetIntAttribute(u"x1"), r.GetIntAttribute(u"y1"), r.GetIntAttribute(u"x2"),
               r.GetIntAttribute(u"y2"), r.GetAttribute(u"position") != u"absolute");
  }
  return true;
}

bool SpriteCommands::AddImage(AnimationRunner& r) {
  auto* sprite = new DynamicWidget(r.GetIntAttribute(u"x"), r.GetIntAttribute(u"y"),
                                   r.GetImageAttribute(u"image"),
                                   r.GetFloatAttributeOr(u"opacity", 1.0),
                                   r.GetIntAttribute(u"cols"), r.GetIntAttribute(u"rows"));
  // Checked before the sprite is registered, so mSprites never receives a pointer to the sprite
  // deleted here.
  if (!r.mContainer) {
    delete sprite;
    return true;
  }
  // A repeated id overwrites the entry: later lookups in mSprites get the new sprite, and the
  // earlier one is not touched here.
  r.mSprites[r.GetAttribute(u"id")] = sprite;
  r.mContainer->AddWidget(sprite);
  // Alignment has to wait until the sprite exists, since it needs its size: x 400 with "center"
  // and a width of 100 becomes 350. Without either attribute the constructor's position already
  // holds.
  if (!r.GetAttribute(u"align").empty() || !r.GetAttribute(u"valign").empty()) {
    int x = r.GetIntAttribute(u"x"), y = r.GetIntAttribute(u"y");
    Align(r, sprite, x, y);
    sprite->MoveTo(x, y, 0, 0, false, 0, false);
  }
  return true;
}

void SpriteCommands::AddRect(AnimationRunner& r) {
  const int width = r.GetIntAttribute(u"width"), height = r.GetIntAttribute(u"height");
  // Each rectangle gets an image of its own, filled once with an opaque colour; "opacity" applies
  // to the sprite instead. The inner block ends the Graphics before the image is handed to the
  // sprite.
  MemoryImage* image = CreateSpriteImage(width, height, false, false);
  {
    Graphics g(image);
    g.SetColor(Color(Channel(r.GetFloatAttribute(u"red")), Channel(r.GetFloatAttribute(u"green")),
                     Channel(r.GetFloatAttribute(u"blue")), 255));
    g.FillRect(0, 0, width, height);
  }
  auto* sprite = new DynamicWidget(r.GetIntAttribute(u"x"), r.GetIntAttribute(u"y"), image,
                                   r.GetFloatAttributeOr(u"opacity", 1.0), 0, 0);
  // Set before the container test, so the flag is in place on both paths. Attach reads it too, and
  // draws straight onto such an image without copying it first.
  sprite->mOwnsImage = true;
  if (!r.mContainer) {
    delete sprite;
    return;
  }
  r.mSprites[r.GetAttribute(u"id")] = sprite;
  r.mContainer->AddWidget(sprite);
}

// Draws sprite "id" into the picture of sprite "to" and then finishes the former, so the two
// become one sprite.
void SpriteCommands::Attach(AnimationRunner& r) {
  auto* a = dynamic_cast<DynamicWidget*>(r.FindSprite(r.GetAttribute(u"id")));
  auto* b = dynamic_cast<DynamicWidget*>(r.FindSprite(r.GetAttribute(u"to")));
  // A sprite cannot be baked into itself, nor into a sprite without a picture.
  if (!a || !b || a == b || !b->mImage || !gAppBase)
    return;
  if (!b->mOwnsImage) {
    // The table's shared image is never drawn on: b gets a copy of its own.
    MemoryImage* copy = gAppBase->DuplicateImage(b->mImage);
    // A copy that belongs to no display cannot get a surface: it is drawn in memory.
    if (auto* dd = dynamic_cast<DDImage*>(copy); dd && !dd->mDDInterface)
      dd->mDrawToBits = true;
    // The old pointer is only replaced, not deleted, because that image belongs to the table. With
    // the flag set, further attachments to b reuse this copy and add to it.
    b->mImage = copy;
    b->mOwnsImage = true;
  }
  {
    Graphics g(b->mImage);
    // Shifts a's own origin to its place within b's picture: a at (120, 80) and b at (100, 50)
    // draw at (20, 30). Both positions must be measured from the same parent for this to fit.
    g.Translate(a->mX - b->mX, a->mY - b->mY);
    a->Draw(&g);
  }
  // The pixels were changed through Graphics, so the image has to be told about it.
  if (auto* memory = dynamic_cast<MemoryImage*>(b->mImage))
    memory->BitsChanged();
  b->Invalidate();
  // Only after the drawing, since a must still be intact while it is baked in.
  a->Finish();
}

void SpriteCommands::AddSparkle(AnimationRunner& r) {
  const std::u16string& targetId = r.GetAttribute(u"target");
  // An id that matches no sprite falls back to the runner's container, just as a missing "target"
  // does.
  WidgetContainer* target = targetId.empty() ? nullptr : r.FindSprite(targetId);
  if (!target)
    target = r.mContainer;
  if (!target)
    return;
  double radius = r.GetFloatAttribute(u"radius");
  int x = 0, y = 0;
  // The position is relative to the target, which becomes the parent. Radius 0 scatters over its
  // whole rectangle, any other radius over a circle about its centre.
  if (radius == 0) {
    x = RandBelow(target->mWidth);
    y = RandBelow(target->mHeight);
  } else {
    // A negative radius is measured from the side edges outwards: with a width of 200, -10 gives
    // 100 + 10 = 110.
    if (radius < 0)
      radius = target->mWidth / 2 - radius;
    const double d = Rand(static_cast<float>(radius));
    const double a = Rand(6.2831855f);
    x = static_cast<int>(std::cos(a) * d + target->mWidth / 2);
    y = static_cast<int>(std::sin(a) * d + target->mHeight / 2);
  }
  // Looked up after the position is drawn, so a missing image does not change how many random
  // numbers the position uses.
  Image* image = r.GetImageAttribute(u"image");
  // A sparkle is centred by its image's size: without an image there is none.
  if (!image)
    return;
  auto* sparkle = new Sparkle(x, y, image, r.GetFloatAttributeOr(u"opacity", 1.0));
  r.mSprites[r.GetAttribute(u"id")] = sparkle;
  target->AddWidget(sparkle);
}

} // namespace Lumo
