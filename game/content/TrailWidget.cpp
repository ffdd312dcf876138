/*
 * Runs a script that moves a head sprite and drops further scripted sprites behind it. The
 * constructor passes the route to the script as parameters, the "trail" command picks the head and
 * the drops' image, and OnUpdate then counts updates and spawns the drops. Until that command has
 * run, or once the head is gone, nothing is dropped.
 */
#include "game/content/TrailWidget.h"

#include "core/RandomGenerator.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {
// A draw below n; none at all for an empty range.
int RandBelow(int n) { return n > 0 ? Rand(n) : 0; }
} // namespace

TrailWidget::TrailWidget(const std::u16string& scriptName, int sourceX, int sourceY,
                         int targetX, int targetY, int delay)
    : AnimationWidget(scriptName, 0, 0) {
  mTrailDelay = IntConstants[u"trail_delay"];
  mTrailRange = IntConstants[u"trail_range"];
  SetParameter(u"delay", delay);
  SetParameter(u"source-x", sourceX);
  SetParameter(u"source-y", sourceY);
  SetParameter(u"target-x", targetX);
  SetParameter(u"target-y", targetY);
}

TrailWidget::~TrailWidget() = default;

Widget* TrailWidget::GetHead() const {
  if (!mHead)
    return nullptr;
  // mHead may point to a sprite that no longer exists, so it is only compared, not dereferenced,
  // until the lookup by id returns the same pointer. If the id now names another sprite, the
  // result is null.
  return FindSprite(mHeadId) == mHead ? mHead : nullptr;
}

bool TrailWidget::HandleCommand(const std::u16string& tag) {
  if (tag != u"trail")
    return AnimationWidget::HandleCommand(tag);
  mHeadId = GetAttribute(u"id");
  mHead = FindSprite(mHeadId);
  if (mHead)
    mHead->mZOrder = 1;
  mTrailImageName = GetAttribute(u"image");
  mTrailColumns = GetIntAttributeOr(u"cols", 1);
  mTrailRows = GetIntAttributeOr(u"rows", 1);
  mTrailFrameCount = mTrailColumns * mTrailRows;
  auto image = ImageTable.find(mTrailImageName);
  if (image != ImageTable.end() && image->second) {
    // The cell layout is written into the table's shared image, so it applies to every user of
    // that image.
    image->second->mNumCols = mTrailColumns;
    image->second->mNumRows = mTrailRows;
  }
  // Not a stop: the script goes on with its next command.
  return false;
}

void TrailWidget::OnUpdate() {
  // The script goes first, so a head it sets or removes in this update already counts below.
  AnimationWidget::OnUpdate();
  Widget* head = GetHead();
  if (!head) {
    // The trail stays off until another "trail" command names a head.
    mHead = nullptr;
    return;
  }
  // Without a delay (the constant missing) no trail drops.
  if (mTrailDelay <= 0 || !mParent)
    return;
  // With a delay of 3 the counter runs 1, 2, 0, and the drop falls on the 0, every third update.
  mTrailCounter = (mTrailCounter + 1) % mTrailDelay;
  if (mTrailCounter != 0)
    return;
  auto* drop = new AnimationWidget(u"trail", mParent->mX + mX, mParent->mY + mY);
  // Scatters about the head's centre: a range of 20 draws 0 to 19 and takes off 10, giving -10 to
  // +9.
  const int sourceX = RandBelow(mTrailRange) + head->mWidth / 2 + head->mX - mTrailRange / 2;
  const int sourceY = RandBelow(mTrailRange) + head->mHeight / 2 + head->mY - mTrailRange / 2;
  drop->SetParameter(u"source-x", sourceX);
  drop->SetParameter(u"source-y", sourceY);
  // The first cell of a random row: 4 columns and 3 rows give frame 0, 4 or 8.
  drop->SetParameter(u"frame", RandBelow(mTrailRows) * mTrailColumns);
  drop->SetParameter(u"image", mTrailImageName);
  WidgetContainer* parent = mParent;
  parent->AddWidget(drop);
  parent->PutBehind(drop, this);
}

} // namespace Lumo
