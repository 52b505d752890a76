/*
 * Sets up the one QApplication the desktop tests share and gives them two ways to run its events:
 * until a condition holds, or for a few rounds.
 */
#include "desktop/support/qt_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

#include "desktop/palette.h"

namespace orvane::test {
namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication reads this variable when it is created, so it must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    // Tests close windows all the time; closing the last one must not ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    desktop::install_font_fallbacks();
  }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps references to these, so they are members declared before `app_`.
  int argc_ = 1;
  char name_[16] = "desktop_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership and
// deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  // A condition that already holds returns true without any event being processed.
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void process_events() {
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

}  // namespace orvane::test
