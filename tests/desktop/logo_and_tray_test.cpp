/*
 * Checks how a logo file on disk becomes the header picture, the window icon and the tray image,
 * and how the tray icon acts on its window. The logo tests write PNGs of one solid colour into a
 * temporary folder, so a single pixel tells which picture was used. The tray tests trigger actions
 * and then wait with wait_until, because the effects are posted to the UI thread and do not happen
 * inside the trigger.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <filesystem>

#include "desktop/logo.h"
#include "desktop/support/main_window_fixture.h"
#include "desktop/support/qt_app.h"
#include "desktop/tray_icon.h"

namespace orvane::test {
namespace {

// ASSERT_TRUE leaves a function with a plain return, so this helper has to return void. A failed
// save is recorded as a failure, but the calling test still goes on.
void write_png(const std::filesystem::path& file, QSize size, const char* colour) {
  std::filesystem::create_directories(file.parent_path());
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(colour));
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

TEST_F(MainWindowTest, WithoutALogoTheHeaderShowsTheMonogram) {
  build();
  QLabel* monogram = find("logo_monogram");
  ASSERT_NE(monogram, nullptr);
  EXPECT_EQ(monogram->text(), "NV");
  EXPECT_TRUE(monogram->font().bold());
  EXPECT_EQ(monogram->font().pointSize(), 14);
  EXPECT_EQ(app->window()->findChild<QLabel*>("logo"), nullptr);
  // Qt may answer with the application's icon for a window without its own, so an icon with the
  // application's cache key counts as none.
  EXPECT_TRUE(app->window()->windowIcon().isNull() ||
              app->window()->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
}

TEST_F(MainWindowTest, ALogoPngServesAsHeaderLogoAndWindowIcon) {
  // The logo has to be in place before build(), which looks for it.
  write_png(dir / "logo.png", {100, 80}, "#ff0000");
  build();
  QLabel* logo = find("logo");
  ASSERT_NE(logo, nullptr);
  // The 100 x 80 source gives a square pixmap, so its size does not follow the source's
  // proportions.
  EXPECT_EQ(logo->pixmap().size(), QSize(38, 38));
  EXPECT_EQ(app->window()->findChild<QLabel*>("logo_monogram"), nullptr);
  EXPECT_EQ(app->window()->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
  QApplication::setWindowIcon(QIcon());  // keep the default for the other tests
}

TEST(LogoLookup, TheResourceFolderComesBeforeTheProgramFolder) {
  TempDir dir;
  const desktop::LogoFolders folders = desktop::logo_folders(dir.path());
  EXPECT_EQ(desktop::_get_logo_path(folders, "logo.png"), std::nullopt);
  EXPECT_EQ(desktop::load_logo_image(folders), std::nullopt);
  write_png(dir / "logo.png", {10, 10}, "#00ff00");
  EXPECT_EQ(desktop::_get_logo_path(folders, "logo.png"), dir / "logo.png");
  write_png(dir / "resources" / "logo.png", {10, 10}, "#0000ff");
  EXPECT_EQ(desktop::_get_logo_path(folders, "logo.png"), dir / "resources" / "logo.png");
  const auto image = desktop::load_logo_image(folders);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(36, 36));
  // The centre pixel is blue, so the copy in resources was decoded and not the green one beside
  // it.
  EXPECT_EQ(image->toImage().pixelColor(18, 18), QColor("#0000ff"));
}

TEST(LogoLookup, AnUnreadableLogoCountsAsMissing) {
  TempDir dir;
  write_file(dir / "logo.png", "not a picture");
  const desktop::LogoFolders folders{dir.path()};
  EXPECT_EQ(desktop::load_logo_image(folders), std::nullopt);
  // A file that does not decode leads to the drawn picture, recognised by its dark corner.
  EXPECT_EQ(desktop::tray_image(folders).pixelColor(0, 0), QColor("#0f1923"));
  QWidget window;
  desktop::set_window_icon(&window, folders);  // keeps the default, says nothing
}

TEST(TrayImage, WithoutALogoADarkSquareWithABlueDisc) {
  const QImage image = desktop::tray_image({});
  EXPECT_EQ(image.size(), QSize(64, 64));
  EXPECT_EQ(image.pixelColor(0, 0), QColor("#0f1923"));
  // The probes bracket the disc: 30 pixels left of the centre is still background, 26 pixels above
  // it is already disc.
  EXPECT_EQ(image.pixelColor(2, 32), QColor("#0f1923"));
  EXPECT_EQ(image.pixelColor(32, 32), QColor("#1464f4"));
  EXPECT_EQ(image.pixelColor(32, 6), QColor("#1464f4"));
}

TEST(TrayImage, ALogoIsScaledTo64) {
  TempDir dir;
  write_png(dir / "logo.png", {200, 100}, "#ff0000");
  const QImage image = desktop::tray_image({dir.path()});
  EXPECT_EQ(image.size(), QSize(64, 64));
  EXPECT_EQ(image.pixelColor(32, 32), QColor("#ff0000"));
}

// Members are destroyed in reverse order, so tray goes before the root widget it points to and the
// counter its callback changes.
class TrayTest : public ::testing::Test {
 protected:
  QWidget root;
  int quits = 0;
  desktop::TrayIcon tray{&root, {}, [this] { ++quits; }};
};

TEST_F(TrayTest, IconHasItsNameTitleAndMenu) {
  EXPECT_EQ(tray.icon()->objectName(), "OrvaneAgent");
  EXPECT_EQ(tray.icon()->toolTip(), "Orvane Mobile");
  const QList<QAction*> items = tray.icon()->contextMenu()->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "Open Orvane Agent");
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2]->text(), "Quit");
  EXPECT_EQ(tray.icon()->contextMenu()->defaultAction(), items[0]);
}

TEST_F(TrayTest, OpenAndAClickOnTheIconShowTheHiddenWindow) {
  tray.open_action()->trigger();
  EXPECT_FALSE(root.isVisible());  // posted to the UI thread
  EXPECT_TRUE(wait_until([&] { return root.isVisible(); }));
  // Hidden again so that the click is tested from the same start as the menu action.
  root.hide();
  emit tray.icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(wait_until([&] { return root.isVisible(); }));
}

TEST_F(TrayTest, QuitEndsTheEventLoop) {
  tray.quit_action()->trigger();
  // The quit callback is posted too, so it has not run when trigger() returns.
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(wait_until([&] { return quits == 1; }));
  EXPECT_FALSE(tray.icon()->isVisible());
}

// The first start into the tray says once where the agent went; later starts say nothing.
TEST(Tray, TheFirstStartIntoTheTrayShowsOneNotice) {
  TempDir dir;
  QWidget root;
  std::vector<QString> notices;
  desktop::TrayIcon tray{
      &root,
      {},
      [] {},
      [&](const QString& title, const QString& text) { notices.push_back(title + " | " + text); }};
  EXPECT_TRUE(desktop::show_tray_notice_once(tray, dir.path()));
  EXPECT_FALSE(desktop::show_tray_notice_once(tray, dir.path()));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].startsWith("Orvane Agent is running | ")) << notices[0].toStdString();
  EXPECT_TRUE(notices[0].contains("behind the arrow by the clock"));
}

TEST(Tray, WithoutASystemTrayTheAgentRunsWithoutIcon) {
  QWidget root;
  const auto tray = desktop::run_tray(&root, {});
  // The expectation follows the machine: an icon where a system tray exists, a null pointer
  // elsewhere.
  EXPECT_EQ(tray != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
}

}  // namespace
}  // namespace orvane::test
