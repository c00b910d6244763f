// The page's own start-up screen asks for what the device has: a key, or on a touch screen a tap.
#include <gtest/gtest.h>

#include <string>

#include "host/web/page_run.hpp"
#include "host/web/page_test_hooks.hpp"

namespace zanfly {
namespace {

TEST(StartScreen, AsksForAKeyOrOnATouchScreenForATap) {
  for (const auto& [touch, line] : {std::pair{false, "Press any key to continue . . ."},
                                    std::pair{true, "Tap the screen to continue . . ."}}) {
    CgaAdapter adapter;
    drawStartScreen(adapter, touch);
    const AdapterSnapshot screen = adapter.snapshot();
    EXPECT_EQ(screen.mode, 3);
    EXPECT_EQ(screenText(screen).substr(0, screenText(screen).find('\n')), line);
    EXPECT_FALSE(screen.cursor_hidden);
  }
}

}  // namespace
}  // namespace zanfly
