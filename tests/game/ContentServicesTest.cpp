#include <thread>

#include "game/ContentFixture.h"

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

} // namespace
} // namespace LumoTest
