/*
 * Checks the main window from its first state to its behaviour while running: texts and colours,
 * heights, hover, countdown, hiding on close, wheel scrolling, and calls that reach the UI thread
 * from workers. The fixture's build() creates the window, and find() looks widgets up by object
 * name. Tests set the fixture's clock and screen_height instead of depending on real time and a
 * real screen. Posted work and timers run only while the test lets the event loop run, through
 * process_events or one of the waiting helpers, so checks placed before that see the old state.
 */
#include <QApplication>
#include <QFrame>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <string>
#include <thread>
#include <vector>

#include "app/agent_version.h"
#include "app/configuration/shared_config.h"
#include "desktop/button_factory.h"
#include "desktop/company_list_area.h"
#include "desktop/connect_controller.h"
#include "desktop/support/main_window_fixture.h"
#include "desktop/support/qt_app.h"
#include "desktop/support/tall_symbol_font.h"
#include "desktop/ui_post.h"
#include "desktop/wheel_scroll.h"

namespace orvane::test {
namespace {

// ensurePolished applies the style to a widget that has not been shown yet; without it the palette
// could still hold default colours. The foreground role leads to the palette entry this widget
// really uses for its text.
QColor text_colour(QWidget* widget) {
  widget->ensurePolished();
  return widget->palette().color(widget->foregroundRole());
}

// Polishes first for the same reason as text_colour, then reads the entry that the widget uses as
// its background.
QColor background_colour(QWidget* widget) {
  widget->ensurePolished();
  return widget->palette().color(widget->backgroundRole());
}

TEST_F(MainWindowTest, RightAfterConstructionShowsTheStartState) {
  build();
  EXPECT_EQ(window()->windowTitle(), "Nuvaro Pro — Sync Agent");

  struct Expected {
    const char* name;
    const char* text;
    const char* colour;
  };
  // Kept in a named string because the table below stores only its c_str() pointer, which must
  // stay valid through the whole loop.
  const std::string version_text = "Agent v" + std::string(AGENT_VERSION);
  for (const Expected& e : {
           Expected{"logo_monogram", "NV", "#1464f4"},
           Expected{"lbl_product", "Nuvaro Pro", "#ffffff"},
           Expected{"lbl_version", version_text.c_str(), "#b3d0ff"},
           Expected{"dot", "●", "#94a3b8"},
           Expected{"lbl_status", "Connecting…", "#617080"},
           Expected{"lbl_card_title", "  Tally Companies", "#17202a"},
           Expected{"lbl_sync_status", "", "#1464f4"},
           Expected{"lbl_hint", "Click \"Connect\" to detect open Tally companies.", "#94a3b8"},
           Expected{"lbl_help", "For help: support@orvane.example", "#617080"},
           Expected{"lbl_credit", "Designed by Halvesta", "#617080"},
       }) {
    QLabel* label = find(e.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(e.text)) << e.name;
    EXPECT_EQ(text_colour(label), QColor(e.colour)) << e.name;
  }
  EXPECT_EQ(background_colour(find("logo_monogram")), QColor("#ffffff"));
  EXPECT_EQ(background_colour(find("dot")), QColor("#eef4ff"));

  // Only Stop starts disabled, as no sync is running that could be stopped.
  struct Button {
    const char* name;
    const char* text;
    bool enabled;
  };
  for (const Button& b :
       {Button{"btn_connect", "🔌  Connect", true}, Button{"btn_sync_all", "▶  Sync All", true},
        Button{"btn_stop", "⏹  Stop", false}, Button{"btn_pause", "⏸  Pause", true},
        Button{"btn_settings", "⚙  Settings", true}}) {
    auto* button = find<QPushButton>(b.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
    EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << b.name;
    EXPECT_TRUE(button->font().bold()) << b.name;
    EXPECT_EQ(button->font().pointSize(), 9) << b.name;
  }
  EXPECT_EQ(text_colour(find<QPushButton>("btn_sync_all")), QColor("#ffffff"));
  EXPECT_EQ(background_colour(find<QPushButton>("btn_sync_all")), QColor("#1464f4"));
  EXPECT_EQ(background_colour(find<QPushButton>("btn_connect")), QColor("#f3f4f6"));

  // Company entries are absent at this point; the list holds none right after construction.
  EXPECT_EQ(find<QWidget>("co_frame")->findChild<QWidget*>(QStringLiteral("company_entry")),
            nullptr);
  // Equal minimum and maximum fix the width at 600, so only the height can change.
  EXPECT_EQ(window()->minimumWidth(), 600);
  EXPECT_EQ(window()->maximumWidth(), 600);
  // No sync runs and auto-sync is on: one interval to go.
  EXPECT_EQ(find("lbl_next_lbl")->text(), "Next auto-sync in 05:00");
}

TEST_F(MainWindowTest, RenderedStripsShowTheirColours) {
  build();
  window()->show();
  window()->fit_height();
  // The layout and the pending events have to settle before the picture is taken, since all probes
  // below read this one picture.
  process_events();
  const QImage picture = window()->grab().toImage();
  // The picture covers the whole window, so an offset inside a widget is first mapped to window
  // coordinates. These match the picture's pixels at a device pixel ratio of 1.
  const auto colour_at = [&](QWidget* widget, QPoint offset) {
    return picture.pixelColor(widget->mapTo(window(), offset));
  };
  // A scroll area paints its content on its viewport, so the list's colour and width are taken
  // there.
  QWidget* list = find<desktop::CompanyListArea>("co_canvas")->viewport();
  EXPECT_EQ(colour_at(find<QWidget>("header"), {300, 3}), QColor("#1464f4"));
  EXPECT_EQ(colour_at(find<QWidget>("status_bar"), {300, 5}), QColor("#eef4ff"));
  EXPECT_EQ(colour_at(find<QWidget>("card_bar"), {1, 5}), QColor("#1464f4"));
  EXPECT_EQ(colour_at(find<QWidget>("card_title"), {300, 3}), QColor("#f5f8ff"));
  EXPECT_EQ(colour_at(list, {10, list->height() - 5}), QColor("#ffffff"));  // below the entries
  EXPECT_EQ(colour_at(find<QWidget>("lbl_next"), {5, 1}), QColor("#f0f4f9"));
  EXPECT_EQ(colour_at(find<QWidget>("button_row"), {300, 4}), QColor("#ffffff"));
  EXPECT_EQ(colour_at(find<QWidget>("footer"), {300, 2}), QColor("#dfe6ee"));
  EXPECT_EQ(find<QWidget>("header")->height(), 62);
  EXPECT_EQ(find<QWidget>("status_bar")->height(), 34);
  EXPECT_EQ(find<QWidget>("card_title")->height(), 34);
  EXPECT_EQ(find<QWidget>("footer")->height(), 24);
  EXPECT_EQ(find<QWidget>("co_frame")->width(), list->width());  // entries span the card
}

// The strip's buttons are as high as a line of their own font, also when the font that draws
// the pictures at the start of their texts has a line five times as high, and the footer stays
// inside the window.
TEST_F(MainWindowTest, TheButtonStripAndTheFooterKeepTheirHeights) {
  // Builds a new window on each call, so the second call lays everything out with the tall font
  // present.
  const auto fitted_height = [&] {
    build();
    window()->show();
    window()->fit_height();
    process_events();
    return window()->height();
  };
  const int usual = fitted_height();
  // Must come after the first measurement, which needs the usual fonts. From the second build on,
  // the widgets found by name belong to the new window.
  const TallSymbolFallback tall;
  ASSERT_TRUE(tall.loaded());
  EXPECT_EQ(fitted_height(), usual);  // the window does not grow
  QWidget parent;
  // The reference button has a text without a picture, so its size hint is the height of one line
  // in the button's own font.
  const int line =
      desktop::make_button(&parent, QStringLiteral("Connect"), {})->sizeHint().height();
  for (const char* name : {"btn_connect", "btn_sync_all", "btn_stop", "btn_pause", "btn_settings"})
    EXPECT_EQ(find<QPushButton>(name)->height(), line) << name;
  // With a line of 25 pixels, for example, the row is 25 + 16 + 2 = 43 pixels high.
  EXPECT_EQ(find<QWidget>("button_row")->height(), line + 2 * 8 + 2);  // margins and border
  QWidget* footer = find<QWidget>("footer");
  EXPECT_EQ(footer->height(), 24);
  // The footer's lower edge, mapped to the window, must equal the window's height: a larger value
  // would mean it is cut off, a smaller one a gap below it.
  EXPECT_EQ(footer->mapTo(window(), QPoint(0, footer->height())).y(), window()->height());
}

TEST_F(MainWindowTest, ButtonsChangeColourUnderThePointerEvenWhenDisabled) {
  build();
  struct Case {
    const char* name;
    const char* normal;
    const char* hover;
  };
  for (const Case& c :
       {Case{"btn_sync_all", "#1464f4", "#0d4db8"}, Case{"btn_connect", "#f3f4f6", "#e5e7eb"},
        Case{"btn_stop", "#fef2f2", "#fee2e2"}}) {
    auto* button = find<QPushButton>(c.name);
    // The event is made by hand, so the test does not depend on where the real pointer is.
    // sendEvent delivers it before it returns, so the new colour can be read at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(background_colour(button), QColor(c.hover)) << c.name;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(background_colour(button), QColor(c.normal)) << c.name;
  }
  // Confirms that the hover case for Stop ran on a disabled button.
  EXPECT_FALSE(find<QPushButton>("btn_stop")->isEnabled());
}

TEST_F(MainWindowTest, CountdownStartsAtOneIntervalAndCountsDown) {
  build("[agent]\ninterval_min = 60\n");
  EXPECT_EQ(find("lbl_next_lbl")->text(), "Next auto-sync in 60:00");
  // The clock counts seconds and the rest is cut to whole ones: 3600 - 0.5 leaves 3599.5, shown as
  // 59:59.
  clock += 0.5;
  EXPECT_TRUE(wait_countdown("Next auto-sync in 59:59"));
  // Now 3598.5 seconds have passed and 1.5 are left, shown as 00:01. The next step leaves 0.9,
  // which is below one second and therefore due.
  clock += 3598.0;
  EXPECT_TRUE(wait_countdown("Next auto-sync in 00:01"));
  clock += 0.6;  // less than one second left: due, and a new interval starts at once
  EXPECT_TRUE(wait_countdown("Next auto-sync in 60:00"));
  clock += 0.5;  // the new interval counts from the step that started it
  EXPECT_TRUE(wait_countdown("Next auto-sync in 59:59"));
}

TEST_F(MainWindowTest, IntervalReadsWholeMinutesWithAFloorOfOneMinute) {
  struct Case {
    const char* value;
    const char* countdown;  // right after the start: one whole interval
  };
  // Zero and negative numbers are raised to one minute, while a fraction or a word gives the
  // default of five. Blanks around a number do no harm.
  for (const Case& c :
       {Case{"5", "05:00"}, Case{"45", "45:00"}, Case{"0", "01:00"}, Case{"-3", "01:00"},
        Case{"1.5", "05:00"}, Case{"abc", "05:00"}, Case{" 10 ", "10:00"}}) {
    write_file(dir / "config.ini", std::string("[agent]\ninterval_min = ") + c.value + "\n");
    // Drops the window of the previous round, so that each value is read by a new one with a fresh
    // countdown.
    app.reset();
    build();
    EXPECT_EQ(find("lbl_next_lbl")->text(), QStringLiteral("Next auto-sync in %1").arg(c.countdown))
        << c.value;
  }
}

TEST_F(MainWindowTest, ClosingHidesTheWindowAndTheCountdownGoesOn) {
  build();
  window()->show();
  EXPECT_FALSE(window()->close());  // the close request is refused: the window only hides
  EXPECT_FALSE(window()->isVisible());
  EXPECT_NE(window()->findChild<QLabel*>("lbl_status"), nullptr);  // not destroyed

  clock += 10.0;  // the one-second timer, not the test, runs the next step
  auto* line = find("lbl_next_lbl");
  // Ten of the 300 seconds are gone, and 290 seconds read as 04:50. The wait lets the event loop
  // run, without which the timer could not fire.
  EXPECT_TRUE(wait_until([&] { return line->text() == "Next auto-sync in 04:50"; }))
      << line->text().toStdString();
  // Together with the first ten seconds this makes exactly 300, so nothing is left of the
  // interval.
  clock += 290.0;  // due while hidden: the countdown restarts from a full interval
  EXPECT_TRUE(wait_until([&] { return line->text() == "Next auto-sync in 05:00"; }))
      << line->text().toStdString();
}

TEST_F(MainWindowTest, StatusChangesPostedFromAWorkerArriveInOrder) {
  build();
  const std::pair<QString, QString> changes[] = {
      {QStringLiteral("Connecting…"), QStringLiteral("#fcd34d")},
      {QStringLiteral("TallyPrime Connected  (2 active company found)"),
       QStringLiteral("#4ade80")}};
  std::thread worker([&] {
    for (const auto& change : changes)
      desktop::post_to_ui(window(),
                          [this, change] { window()->show_status(change.first, change.second); });
  });
  // After the join both calls are surely posted, so the next check shows that posting alone does
  // not run them.
  worker.join();
  auto* status = find("lbl_status");
  EXPECT_EQ(status->text(), "Connecting…");  // nothing changes before the UI thread runs
  process_events();
  EXPECT_EQ(status->text(), "TallyPrime Connected  (2 active company found)");
  // show_status colours the dot as well as the text; the background keeps the colour of the status
  // strip.
  EXPECT_EQ(text_colour(status), QColor("#4ade80"));
  EXPECT_EQ(text_colour(find("dot")), QColor("#4ade80"));
  EXPECT_EQ(background_colour(status), QColor("#eef4ff"));

  // The worker only posts; the vector itself is changed on the UI thread, so it needs no lock.
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i)
      desktop::post_to_ui(window(), [&order, i] { order.push_back(i); });
  });
  poster.join();
  process_events();
  // Checked before the order, because a shorter list with lost calls could be sorted as well.
  ASSERT_EQ(order.size(), 200u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// A worker may post to a window that closes before the UI thread runs the call: the call is
// dropped and what it captured is released on the UI thread. Under ThreadSanitizer this also
// checks that the hand-over of a dropped call is ordered.
TEST(UiPost, CallsPostedToADestroyedObjectAreDroppedAndReleaseTheirCaptures) {
  auto target = std::make_unique<QObject>();
  auto captured = std::make_shared<int>(0);
  bool ran = false;
  // The thread gets a plain pointer while target keeps the ownership, so the object can be
  // destroyed below with the calls still queued.
  std::thread poster([&, object = target.get()] {
    for (int i = 0; i < 50; ++i) desktop::post_to_ui(object, [captured, &ran] { ran = true; });
  });
  poster.join();
  // The outer lambda refers to captured without copying it, so the count is the test's own pointer
  // plus one copy in each of the 50 waiting calls.
  EXPECT_EQ(captured.use_count(), 51);
  // Destroyed before any event is processed, so none of the calls has had a chance to run.
  target.reset();
  process_events();
  EXPECT_FALSE(ran);
  EXPECT_EQ(captured.use_count(), 1);
}

// The connect controller emits on its worker: connected through connect_to_ui, each signal
// reaches the UI thread with a copy of its argument, in one order with the calls posted beside
// it. The UI thread takes them while the worker still emits. With the signals alone nothing else
// orders the hand-over of their arguments, so ThreadSanitizer checks it (a queued connection
// fails there).
TEST(UiPost, SignalsFromAWorkerKeepTheirOrderAmongPostedCallsAndCopyTheirArguments) {
  QObject target;
  SharedConfig cfg;
  // The controller is never asked to connect; the test emits its signal from a thread of its own.
  desktop::ConnectController connect(cfg, {});
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::vector<std::string> order;
  bool on_ui_thread = true;
  desktop::connect_to_ui(&connect, &desktop::ConnectController::connectFailed, &target,
                         [&](const std::string& message) {
                           // Once false, the flag stays false, so a single call on the wrong
                           // thread is enough to fail the test at the end.
                           on_ui_thread = on_ui_thread && std::this_thread::get_id() == ui_thread;
                           order.push_back(message);
                         });
  constexpr int ROUNDS = 1000;
  // The first pass leaves the signals without posted calls beside them, so those cannot order the
  // hand-over by accident. The second checks the common order.
  for (const bool with_posts : {false, true}) {
    SCOPED_TRACE(with_posts ? "with posted calls" : "signals alone");
    order.clear();
    std::vector<std::string> expected;
    for (int i = 0; i < ROUNDS; ++i) {
      expected.push_back("failed " + std::to_string(i));
      // With posts the list runs failed 0, posted 0, failed 1, posted 1 and so on, 2000 entries in
      // all.
      if (with_posts) expected.push_back("posted " + std::to_string(i));
    }
    std::thread worker([&] {
      for (int i = 0; i < ROUNDS; ++i) {
        std::string message = "failed " + std::to_string(i);
        emit connect.connectFailed(message);
        // Overwritten right after the emit: a delivery that kept only a reference would show this
        // text in place of the number.
        message.assign("changed after the signal");
        if (with_posts)
          desktop::post_to_ui(&target,
                              [&order, i] { order.push_back("posted " + std::to_string(i)); });
      }
    });
    const bool all_arrived = wait_until([&] { return order.size() >= expected.size(); });
    // Joined before the assertion, because a failed ASSERT leaves the test at once, and destroying
    // a thread that is still joinable ends the whole program.
    worker.join();
    ASSERT_TRUE(all_arrived);
    EXPECT_EQ(order, expected);
  }
  EXPECT_TRUE(on_ui_thread);
}

TEST_F(MainWindowTest, FittedHeightKeepsToTheScreen) {
  build();
  window()->fit_height();
  EXPECT_EQ(window()->width(), 600);
  EXPECT_GE(window()->height(), 400);
  EXPECT_LE(window()->height(), 840);

  // A screen of 440 leaves 380 for the window, 60 less than its height.
  screen_height = 440;  // the screen limit goes before the 400 px minimum
  window()->fit_height();
  EXPECT_EQ(window()->width(), 600);
  EXPECT_EQ(window()->height(), 380);
}

TEST_F(MainWindowTest, HeightIsFittedAfterBuildAndAgainWhenTheListChangesSize) {
  screen_height = 440;
  build();
  // The test does not call fit_height here; the window has to fit itself once the event loop runs.
  EXPECT_TRUE(wait_until([&] { return window()->height() == 380; }));

  window()->show();
  // A higher screen gives the second half a different fitted height to return to.
  screen_height = 900;
  window()->fit_height();
  const int fitted = window()->height();
  window()->resize(600, fitted + 150);  // dragged by the user
  // Adding to the layout makes co_frame the parent of each label, so the labels are deleted with
  // it. The changed list size is what triggers the new fit and takes back the 150 dragged pixels.
  for (int i = 0; i < 30; ++i) find<QWidget>("co_frame")->layout()->addWidget(new QLabel("entry"));
  EXPECT_TRUE(wait_until([&] { return window()->height() == fitted; }))
      << window()->height() << " vs " << fitted;  // more entries ask no more height
  EXPECT_EQ(find<QWidget>("co_frame")->width(),
            find<desktop::CompanyListArea>("co_canvas")->viewport()->width());
}

TEST(WheelUnits, DeltaOver120WithTheSignInvertedTruncatedTowardZero) {
  struct Case {
    int delta;
    int units;
  };
  // For example, 250 / 120 is a little over 2 and gives -2, and -359 gives 2, not 3. Rounding down
  // would turn 60 into -1 instead of 0.
  for (const Case& c : {Case{120, -1}, Case{-120, 1}, Case{-240, 2}, Case{60, 0}, Case{-60, 0},
                        Case{119, 0}, Case{250, -2}, Case{-359, 2}, Case{0, 0}})
    EXPECT_EQ(desktop::wheel_units(c.delta), c.units) << c.delta;
}

TEST_F(MainWindowTest, WheelAnywhereInTheAgentsWindowsScrollsTheCompanyList) {
  build();
  window()->show();
  window()->fit_height();
  for (int i = 0; i < 60; ++i) find<QWidget>("co_frame")->layout()->addWidget(new QLabel("entry"));
  process_events();
  QScrollBar* bar = find<desktop::CompanyListArea>("co_canvas")->verticalScrollBar();
  // The list needs room for more than five steps, otherwise the bar would stop at its end and the
  // values below would not show the real scroll distance.
  ASSERT_GT(bar->maximum(), 5 * bar->singleStep());
  const int unit = bar->singleStep();

  QWidget other_window;  // e.g. the settings dialog
  auto* other_label = new QLabel("x", &other_window);
  // Sends a wheel event straight to the widget; delta is the vertical angle, where 120 is one
  // notch of a common mouse wheel.
  const auto wheel = [](QWidget* target, int delta) {
    QWheelEvent event(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  };
  // The label lies outside the list, yet two notches toward the user move the list down by two
  // steps.
  wheel(find("lbl_product"), -240);
  EXPECT_EQ(bar->value(), 2 * unit);
  // This label belongs to a separate top-level window that is not even shown; one notch back
  // leaves 2 - 1 = 1 step.
  wheel(other_label, 120);
  EXPECT_EQ(bar->value(), unit);
  // Half a notch in either direction is cut to zero units, so the bar does not move.
  wheel(find<QWidget>("co_frame"), 60);
  wheel(find<QWidget>("co_frame"), -60);
  EXPECT_EQ(bar->value(), unit);
}

}  // namespace
}  // namespace orvane::test
