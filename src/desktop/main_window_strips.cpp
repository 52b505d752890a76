// The main window's six strips, stacked from top to bottom by the constructor. Only the
// company card gives up height when the window is shorter than its content.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/agent_version.h"
#include "app/product_names.h"
#include "desktop/button_factory.h"
#include "desktop/company_list.h"
#include "desktop/company_list_area.h"
#include "desktop/label_factory.h"
#include "desktop/main_window.h"
#include "desktop/palette.h"

namespace orvane::desktop {
namespace {

// A strip whose own background and border do not leak into its children.
QFrame* strip(QWidget* parent, const char* name, const QString& css) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  // The selector names both class and object because QLabel is itself a QFrame: a bare QFrame rule
  // would give the labels inside the strip its border too. It matches by the object name set
  // above, so renaming a strip later would lose its colours.
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(QString::fromLatin1(name), css));
  return frame;
}

// Replaces Qt's style-dependent margins and spacing, so that the gaps in the strips come out as
// written.
QHBoxLayout* row_layout(QWidget* owner, QMargins margins, int spacing = 0) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  return row;
}

QLabel* monogram(QWidget* parent) {
  QLabel* box =
      make_label(parent, "logo_monogram", QStringLiteral("NV"), ui_font(14, true), BLUE, WHITE);
  box->setAlignment(Qt::AlignCenter);
  // Three characters wide, one line high.
  const QFontMetrics metrics(box->font());
  box->setFixedSize(3 * metrics.horizontalAdvance(QLatin1Char('0')) + 4, metrics.height() + 2);
  return box;
}

}  // namespace

QWidget* MainWindow::build_header() {
  QFrame* header = strip(this, "header", QStringLiteral("background: %1;").arg(BLUE));
  header->setFixedHeight(62);
  QHBoxLayout* row = row_layout(header, {14, 0, 0, 0});
  QLabel* logo = nullptr;
  // logo_image_ is empty when no usable PNG was found; the monogram then takes the logo's place in
  // the row.
  if (logo_image_) {
    logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(*logo_image_);
    logo->setFixedSize(38, 38);
    logo->setStyleSheet(colours_css(WHITE, BLUE));
  } else {
    logo = monogram(header);
  }
  row->addWidget(logo, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  row->addWidget(make_label(header, "lbl_product", QString::fromUtf8(WINDOW_PRODUCT_NAME),
                            ui_font(16, true), WHITE, BLUE),
                 0, Qt::AlignVCenter);
  // The stretch pushes the version to the right edge; the fixed 18 pixels after it keep a gap even
  // when no width is spare.
  row->addStretch(1);
  row->addSpacing(18);
  row->addWidget(make_label(header, "lbl_version",
                            QStringLiteral("Agent v") +
                                QString::fromUtf8(AGENT_VERSION.data(),
                                                  static_cast<int>(AGENT_VERSION.size())),
                            ui_font(10), "#b3d0ff", BLUE),
                 0, Qt::AlignVCenter);
  row->addSpacing(18);
  return header;
}

// Creates dot_ and status_, which show_status later recolours together. Until its first call the
// dot and "Connecting…" stay as set here.
QWidget* MainWindow::build_status_bar() {
  QFrame* bar =
      strip(this, "status_bar", QStringLiteral("background: #eef4ff; border: 1px solid #c7d9fe;"));
  bar->setFixedHeight(34);
  QHBoxLayout* row = row_layout(bar, {14, 0, 0, 0});
  dot_ = make_label(bar, "dot", QStringLiteral("●"), ui_font(12), "#94a3b8", "#eef4ff");
  status_ =
      make_label(bar, "lbl_status", QStringLiteral("Connecting…"), ui_font(10), MUTED, "#eef4ff");
  row->addWidget(dot_, 0, Qt::AlignVCenter);
  row->addSpacing(4);
  row->addWidget(status_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  return bar;
}

QWidget* MainWindow::build_company_card() {
  auto* margin = new QWidget(this);
  auto* outer = new QVBoxLayout(margin);
  outer->setContentsMargins(14, 10, 14, 4);
  QFrame* card = strip(margin, "company_card",
                       QStringLiteral("background: %1; border: 1px solid %2;").arg(WHITE, LINE));
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  // One pixel on each side keeps the title and the list from covering the card's 1-pixel border.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  QFrame* title = strip(card, "card_title", QStringLiteral("background: #f5f8ff;"));
  title->setFixedHeight(34);
  QHBoxLayout* row = row_layout(title, {0, 0, 0, 0});
  QFrame* bar = strip(title, "card_bar", QStringLiteral("background: %1;").arg(BLUE));
  bar->setFixedWidth(4);
  row->addWidget(bar);
  QLabel* heading = make_label(title, "lbl_card_title", QStringLiteral("  Tally Companies"),
                               ui_font(10, true), INK, "#f5f8ff");
  heading->setContentsMargins(8, 0, 8, 0);
  row->addWidget(heading, 0, Qt::AlignVCenter);
  row->addStretch(1);
  sync_all_progress_ = make_label(title, "lbl_sync_status", QString(), ui_font(9), BLUE, "#f5f8ff");
  sync_all_progress_->setContentsMargins(12, 0, 12, 0);
  row->addWidget(sync_all_progress_, 0, Qt::AlignVCenter);
  column->addWidget(title);

  list_area_ = new CompanyListArea(card);
  list_area_->setObjectName(QStringLiteral("co_canvas"));
  company_list_ = new CompanyList(options_.setup_url, options_.open_url);
  connect(company_list_, &CompanyList::syncNowClicked, this, &MainWindow::syncNowClicked);
  // QTimer::start is overloaded, so the cast picks the form without arguments, which keeps the 50
  // ms set in the constructor. The connection is made before set_content, so that a resize
  // signalled while the content goes in is heard as well.
  connect(list_area_, &CompanyListArea::contentResized, fit_timer_,
          static_cast<void (QTimer::*)()>(&QTimer::start));
  list_area_->set_content(company_list_);
  // This stretch, together with the one the constructor gives the card, hands the window's spare
  // height to the list; the other strips do not grow.
  column->addWidget(list_area_, 1);
  return margin;
}

QWidget* MainWindow::build_next_sync_line() {
  QFrame* line = strip(this, "lbl_next", QStringLiteral("background: %1;").arg(BG));
  // With a Fixed vertical policy the strip keeps the height its content asks for, leaving extra
  // height to the company card.
  line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(line);
  column->setContentsMargins(0, 3, 0, 3);
  countdown_ = make_label(line, "lbl_next_lbl", QString(), ui_font(8), MUTED, BG);
  countdown_->setAlignment(Qt::AlignCenter);
  // The label starts without text, and this reserves one line of height so that the first
  // countdown does not move the strips below.
  countdown_->setMinimumHeight(QFontMetrics(countdown_->font()).height());
  column->addWidget(countdown_);
  return line;
}

QPushButton* MainWindow::bar_button(QWidget* bar, const char* name, const QString& text,
                                    void (MainWindow::*clicked)(), std::string_view style) {
  // Signals are ordinary member functions, so one can be passed as a pointer and called from the
  // click handler. The handler holds this window's pointer, so the button must not outlive the
  // window; its bar is a child of the window and goes with it.
  QPushButton* button = make_button(
      bar, text, [this, clicked] { emit(this->*clicked)(); }, style);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QWidget* MainWindow::build_button_row() {
  QFrame* bar = strip(this, "button_row",
                      QStringLiteral("background: %1; border: 1px solid %2;").arg(WHITE, LINE));
  bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QHBoxLayout* row = row_layout(bar, {10, 8, 10, 8}, 6);
  connect_button_ =
      bar_button(bar, "btn_connect", QStringLiteral("🔌  Connect"), &MainWindow::connectClicked);
  sync_all_button_ = bar_button(bar, "btn_sync_all", QStringLiteral("▶  Sync All"),
                                &MainWindow::syncAllClicked, "primary");
  stop_button_ =
      bar_button(bar, "btn_stop", QStringLiteral("⏹  Stop"), &MainWindow::stopClicked, "danger");
  // No sync runs yet; show_busy(true) switches it on.
  stop_button_->setEnabled(false);
  pause_button_ =
      bar_button(bar, "btn_pause", QStringLiteral("⏸  Pause"), &MainWindow::pauseClicked);
  settings_button_ =
      bar_button(bar, "btn_settings", QStringLiteral("⚙  Settings"), &MainWindow::settingsClicked);
  // The order of this list is the order on screen. Settings stays out of it and goes behind the
  // stretch, at the right edge.
  for (QPushButton* button : {connect_button_, sync_all_button_, stop_button_, pause_button_})
    row->addWidget(button);
  row->addStretch(1);
  row->addWidget(settings_button_);
  return bar;
}

// Holds only texts that do not change, so no pointer to its labels is kept. The stretch between
// them puts the help text left and the credit right.
QWidget* MainWindow::build_footer() {
  QFrame* footer = strip(this, "footer", QStringLiteral("background: %1;").arg(LINE));
  footer->setFixedHeight(24);
  QHBoxLayout* row = row_layout(footer, {10, 0, 10, 0});
  row->addWidget(make_label(footer, "lbl_help", QStringLiteral("For help: support@orvane.example"),
                            ui_font(8), MUTED, LINE),
                 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(make_label(footer, "lbl_credit", QStringLiteral("Designed by Halvesta"),
                            ui_font(8), MUTED, LINE),
                 0, Qt::AlignVCenter);
  return footer;
}

}  // namespace orvane::desktop
