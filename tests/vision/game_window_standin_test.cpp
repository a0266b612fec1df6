#include <gtest/gtest.h>

#include "platform/standin/desktop_standin.hpp"
#include "vision/game_window.hpp"

namespace zn {

void PrintTo(const GameWindowInfo& i, std::ostream* os) {
  *os << '"' << i.title << "\" " << i.x << ',' << i.y << ' ' << i.width << 'x' << i.height
      << (i.found ? " found" : " not found") << (i.focused ? " focused" : " not focused");
}

namespace {

using platform::ClientRect;
using platform::StandinWindow;

constexpr platform::WindowHandle GAME = 10;
constexpr platform::WindowHandle OTHER = 20;
constexpr platform::WindowHandle PANEL = 30;
constexpr platform::WindowHandle PANEL_CHILD = 31;

StandinWindow titled(platform::WindowHandle handle, std::u16string title,
                     ClientRect client = {100, 50, 1380, 770}) {
  return StandinWindow{handle, u"Some Class", std::move(title), true, false, client, 0, false};
}

StandinWindow game_class_window(std::u16string title = u"anything") {
  return StandinWindow{
      GAME, GAME_WINDOW_CLASS, std::move(title), true, false, ClientRect{0, 0, 2560, 1440}, 0,
      false};
}

struct SearchCase {
  const char* what;
  std::vector<StandinWindow> windows;  // Z order
  platform::WindowHandle foreground = 0;
  platform::WindowHandle panel = 0;
  platform::ScreenSize screen;
  GameWindowInfo expected;
};

StandinWindow hidden(StandinWindow w) {
  w.visible = false;
  return w;
}
StandinWindow minimized(StandinWindow w) {
  w.minimized = true;
  return w;
}
StandinWindow own(StandinWindow w) {
  w.own_process = true;
  return w;
}
StandinWindow owned_by(StandinWindow w, platform::WindowHandle owner) {
  w.owner = owner;
  return w;
}

constexpr platform::ScreenSize FULL_HD{1920, 1080};
const GameWindowInfo PREVIEW{"Desktop Preview", 0, 0, 1920, 1080, false, true};

TEST(FindGameWindow, Cases) {
  const SearchCase cases[] = {
      {"class window wins over a title and is named Diablo IV",
       {titled(OTHER, u"Diablo IV"), game_class_window(u"D4")},
       GAME,
       0,
       FULL_HD,
       {"Diablo IV", 0, 0, 2560, 1440, true, true}},
      {"hidden class window falls through to the titles",
       {hidden(game_class_window()), titled(OTHER, u"Diablo IV")},
       OTHER,
       0,
       FULL_HD,
       {"Diablo IV", 100, 50, 1280, 720, true, true}},
      {"title with spaces around it is stored trimmed",
       {titled(OTHER, u"  Diablo IV \t")},
       0,
       0,
       FULL_HD,
       {"Diablo IV", 100, 50, 1280, 720, true, false}},
      {"Korean title",
       {titled(OTHER, u"디아블로 IV")},
       OTHER,
       0,
       FULL_HD,
       {"디아블로 IV", 100, 50, 1280, 720, true, true}},
      {"lower case does not match", {titled(OTHER, u"diablo iv")}, 0, 0, FULL_HD, PREVIEW},
      {"suffix does not match", {titled(OTHER, u"Diablo IV - Season")}, 0, 0, FULL_HD, PREVIEW},
      {"double space does not match", {titled(OTHER, u"Diablo  IV")}, 0, 0, FULL_HD, PREVIEW},
      {"hidden titled window does not match",
       {hidden(titled(OTHER, u"Diablo IV"))},
       0,
       0,
       FULL_HD,
       PREVIEW},
      {"unreadable and empty titles are skipped",
       {StandinWindow{1, u"X", std::nullopt}, titled(2, u""), titled(OTHER, u"Diablo IV")},
       0,
       0,
       FULL_HD,
       {"Diablo IV", 100, 50, 1280, 720, true, false}},
      {"higher in the Z order wins",
       {titled(OTHER, u"Diablo IV", {5, 6, 805, 606}), titled(GAME, u"Diablo IV")},
       GAME,
       0,
       FULL_HD,
       {"Diablo IV", 5, 6, 800, 600, true, false}},
      {"own-process window titled Diablo IV is ignored",
       {own(titled(PANEL, u"Diablo IV")), titled(OTHER, u"디아블로 IV")},
       0,
       0,
       FULL_HD,
       {"디아블로 IV", 100, 50, 1280, 720, true, false}},
      {"only an own-process match gives the preview",
       {own(titled(PANEL, u"Diablo IV"))},
       0,
       0,
       FULL_HD,
       PREVIEW},
      {"minimized: found, not focused, primary screen",
       {minimized(game_class_window())},
       GAME,
       0,
       FULL_HD,
       {"Diablo IV", 0, 0, 1920, 1080, true, false}},
      {"minimized on a small screen is at least 800 x 600",
       {minimized(titled(OTHER, u"Diablo IV"))},
       OTHER,
       0,
       {640, 480},
       {"Diablo IV", 0, 0, 800, 600, true, false}},
      {"0 x 0 client area gives 1 x 1",
       {titled(OTHER, u"Diablo IV", {300, 200, 300, 200})},
       OTHER,
       0,
       FULL_HD,
       {"Diablo IV", 300, 200, 1, 1, true, true}},
      {"unreadable client area gives the preview",
       {StandinWindow{GAME, GAME_WINDOW_CLASS, u"Diablo IV", true, false, std::nullopt}},
       GAME,
       0,
       FULL_HD,
       PREVIEW},
      {"no game window on a 640 x 480 screen",
       {titled(OTHER, u"Editor")},
       OTHER,
       0,
       {640, 480},
       {"Desktop Preview", 0, 0, 800, 600, false, true}},
      {"our panel in the foreground counts as focused",
       {own(owned_by(titled(PANEL_CHILD, u"popup"), PANEL)), own(titled(PANEL, u"panel")),
        game_class_window()},
       PANEL_CHILD,
       PANEL,
       FULL_HD,
       {"Diablo IV", 0, 0, 2560, 1440, true, true}},
      {"without a panel handle the same foreground is not focus",
       {own(owned_by(titled(PANEL_CHILD, u"popup"), PANEL)), own(titled(PANEL, u"panel")),
        game_class_window()},
       PANEL_CHILD,
       0,
       FULL_HD,
       {"Diablo IV", 0, 0, 2560, 1440, true, false}},
      {"another program in the foreground is not focus",
       {titled(OTHER, u"Editor"), own(titled(PANEL, u"panel")), game_class_window()},
       OTHER,
       PANEL,
       FULL_HD,
       {"Diablo IV", 0, 0, 2560, 1440, true, false}},
      {"no foreground window is not focus, even with a panel",
       {own(titled(PANEL, u"panel")), game_class_window()},
       0,
       PANEL,
       FULL_HD,
       {"Diablo IV", 0, 0, 2560, 1440, true, false}},
  };
  for (const SearchCase& c : cases) {
    platform::ScopedStandinDesktop scoped;
    scoped.desktop().windows = c.windows;
    scoped.desktop().foreground = c.foreground;
    scoped.desktop().screen = c.screen;
    EXPECT_EQ(find_game_window(c.panel), c.expected) << c.what;
  }
}

TEST(MatchGameWindowTitle, StopsAfterStoringAMatch) {
  platform::ScopedStandinDesktop scoped;
  scoped.desktop().windows = {titled(OTHER, u"Editor"), titled(GAME, u" 디아블로 IV ")};
  GameWindowSearch search{true, 99, "stale"};
  EXPECT_TRUE(match_game_window_title(OTHER, search));
  EXPECT_EQ(search.window, 99u);
  EXPECT_FALSE(match_game_window_title(GAME, search));
  EXPECT_TRUE(search.found);
  EXPECT_EQ(search.window, GAME);
  EXPECT_EQ(search.title, "디아블로 IV");
}

}  // namespace
}  // namespace zn
