#include <thread>

#include "game/ContentFixture.h"
#include "game/GameAppFixture.h"
#include "game/content/ContentServices.h"
#include "platform/win32/WinBase.h"

namespace LumoTest {
namespace {

using namespace Lumo;

class ContentServicesTest : public ContentTest {};

// Without an application object on the reading thread, a damaged file's message waits
// in the queue for the main thread instead of opening a box where it was found.
TEST_F(ContentServicesTest, ErrorsOfTheLoadingThreadWaitForTheMainThread) {
  SetContentServices(nullptr);
  TakeQueuedDataErrors();
  WriteData("game.xml", "<game>\n<grid size=\"5\" hints=\"3\" />\n</gam>\n");
  std::thread loader([] { GameStats stats; });
  loader.join();
  std::vector<std::u16string> errors = TakeQueuedDataErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], u"End 'gam' Doesn't Match Start 'game' on Line 3 in File 'properties/game.xml'");
  EXPECT_EQ(GetGridRules(5).mHints, 3);
  EXPECT_TRUE(TakeQueuedDataErrors().empty());
}

class QueuedDataErrorsTest : public GameAppTest {};

// What the loading thread found reaches the player: the game's next update, on the
// main thread, shows it in a box, once.
TEST_F(QueuedDataErrorsTest, TheNextUpdateShowsWhatTheLoadingThreadFound) {
  SetContentServices(nullptr);
  TakeQueuedDataErrors();
  mApp->mPrimaryThreadId = GetCurrentThreadId();
  WriteData("game.xml", "<game>\n<grid size=\"5\" hints=\"3\" />\n</gam>\n");
  std::thread loader([] { GameStats stats; });
  loader.join();
  auto& host = static_cast<FakeHost&>(GetHost());
  EXPECT_TRUE(host.boxes.empty()) << "no box from the loading thread";
  mApp->RunOneUpdate();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "FATAL ERROR");
  EXPECT_EQ(host.boxes[0].text, "End 'gam' Doesn't Match Start 'game' on Line 3 in File 'properties/game.xml'");
  mApp->RunOneUpdate();
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_TRUE(TakeQueuedDataErrors().empty());
}

} // namespace
} // namespace LumoTest
