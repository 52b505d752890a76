// The main window's widgets: six strips stacked from top to bottom. Only the company card
// gives up height when the window is shorter than its content.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/company_list_area.h"
#include "desktop/label_factory.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/palette.h"
#include "desktop/wheel_scroll.h"

namespace orvane::desktop {
namespace {

// A strip whose own background and border do not leak into its children.
QFrame* strip(QWidget* parent, const char* name, const QString& css) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  // QLabel derives from QFrame, so a plain "QFrame" rule would also style the labels inside;
  // "#name" keeps it to this frame. Both values go into one arg() call, so a "%1" inside css would
  // not be filled in by mistake. "header" with "background: #1464f4;" gives "QFrame#header {
  // background: #1464f4; }".
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(QString::fromLatin1(name), css));
  return frame;
}

QHBoxLayout* row_layout(QWidget* owner, QMargins margins, int spacing = 0) {
  // Constructing the layout with owner installs it there, so owner must not have a layout yet.
  // Margins and spacing are both set because Qt would otherwise use the style's own defaults.
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  return row;
}

// Uses the palette instead of a style sheet, which would cascade to the children. A child widget
// does not paint its Window colour unless autoFillBackground is on.
void paint_window_colour(QWidget* widget, const char* colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(colour));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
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

void OrvaneApp::build_ui() {
  // Starting a single-shot timer that is already running begins its 50 ms again, so a burst of
  // starts ends in one fit_height() call.
  fit_timer_ = new QTimer(root);
  fit_timer_->setSingleShot(true);
  fit_timer_->setInterval(50);
  QObject::connect(fit_timer_, &QTimer::timeout, root, [this] { fit_height(); });
  // A separate first fit, 200 ms after the build and independent of fit_timer_. With root as
  // context object, the call is dropped if the window is destroyed before then.
  QTimer::singleShot(200, root, [this] { fit_height(); });

  root->setObjectName(QStringLiteral("main_window"));
  root->setWindowTitle(QStringLiteral("Nuvaro Pro — Sync Agent"));
  paint_window_colour(root, BG);
  // The width is fixed, so fitting the window to its content is a matter of height alone.
  root->setFixedWidth(600);
  QObject::connect(root, &MainWindow::closeRequested, root, [this] { hide_window(); });
  set_window_icon(root, context_.logo_folders);
  // Must be loaded before build_header(), which chooses between the picture and the monogram by
  // testing logo_image_.
  logo_image_ = load_logo_image(context_.logo_folders, {38, 38});

  auto* stack = new QVBoxLayout(root);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(build_header(root));
  stack->addWidget(build_status_bar(root));
  // The stretch factor of 1 makes the card take the spare height. Header, status bar and footer
  // are fixed at 62 + 34 + 24 = 120 px, and the two strips between card and footer have a Fixed
  // vertical policy.
  stack->addWidget(build_company_card(root), 1);
  stack->addWidget(build_next_sync_line(root));
  stack->addWidget(build_button_row(root));
  stack->addWidget(build_footer(root));

  // Comes after the strips are built because list_area_ is set in build_company_card().
  wheel_filter_ = std::make_unique<WheelToCompanyList>(list_area_);
}

QWidget* OrvaneApp::build_header(QWidget* parent) {
  QFrame* header = strip(parent, "header", QStringLiteral("background: %1;").arg(BLUE));
  header->setFixedHeight(62);
  QHBoxLayout* row = row_layout(header, {14, 0, 0, 0});
  QLabel* logo = nullptr;
  // Without a loaded image the monogram takes the logo's place, so the header has something at its
  // left edge in both cases.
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
  row->addWidget(make_label(header, "lbl_product", QStringLiteral("Nuvaro Pro"), ui_font(16, true),
                            WHITE, BLUE),
                 0, Qt::AlignVCenter);
  // The stretch pushes the version to the right edge; the 18 px after it stay as a gap to the
  // product name even when the stretch shrinks to nothing.
  row->addStretch(1);
  row->addSpacing(18);
  row->addWidget(
      make_label(header, "lbl_version", QStringLiteral("Agent v4.0"), ui_font(10), "#b3d0ff", BLUE),
      0, Qt::AlignVCenter);
  row->addSpacing(18);
  return header;
}

QWidget* OrvaneApp::build_status_bar(QWidget* parent) {
  QFrame* bar = strip(parent, "status_bar",
                      QStringLiteral("background: #eef4ff; border: 1px solid #c7d9fe;"));
  bar->setFixedHeight(34);
  QHBoxLayout* row = row_layout(bar, {14, 0, 0, 0});
  // dot and lbl_status are kept in members so that the status can be changed after the build; the
  // grey dot and "Connecting…" are just what shows first.
  dot = make_label(bar, "dot", QStringLiteral("●"), ui_font(12), "#94a3b8", "#eef4ff");
  lbl_status =
      make_label(bar, "lbl_status", QStringLiteral("Connecting…"), ui_font(10), MUTED, "#eef4ff");
  row->addWidget(dot, 0, Qt::AlignVCenter);
  row->addSpacing(4);
  row->addWidget(lbl_status, 0, Qt::AlignVCenter);
  row->addStretch(1);
  return bar;
}

QWidget* OrvaneApp::build_company_card(QWidget* parent) {
  // An outer widget carries the space around the card, so the card's border is drawn inside it. Of
  // the window's 600 px, 14 on each side leave the card 572. The caller must add this outer widget
  // to the stack, not the card.
  auto* margin = new QWidget(parent);
  auto* outer = new QVBoxLayout(margin);
  outer->setContentsMargins(14, 10, 14, 4);
  QFrame* card = strip(margin, "company_card",
                       QStringLiteral("background: %1; border: 1px solid %2;").arg(WHITE, LINE));
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  // One pixel on each side keeps the title strip and the list from covering the card's border.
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
  // Starts empty; the stretch before it holds it at the right end of the title strip whatever the
  // length of its later text.
  lbl_sync_status = make_label(title, "lbl_sync_status", QString(), ui_font(9), BLUE, "#f5f8ff");
  lbl_sync_status->setContentsMargins(12, 0, 12, 0);
  row->addWidget(lbl_sync_status, 0, Qt::AlignVCenter);
  column->addWidget(title);

  list_area_ = new CompanyListArea(card);
  list_area_->setObjectName(QStringLiteral("co_canvas"));
  // Created without a parent and filled first; it joins the window through set_content() below.
  co_frame = new QWidget;
  co_frame->setObjectName(QStringLiteral("co_frame"));
  paint_window_colour(co_frame, WHITE);
  auto* entries = new QVBoxLayout(co_frame);
  entries->setContentsMargins(0, 0, 0, 0);
  entries->setSpacing(0);
  QLabel* hint = make_label(co_frame, "lbl_hint",
                            QStringLiteral("Click \"Connect\" to detect open Tally companies."),
                            ui_font(10), "#94a3b8", WHITE);
  hint->setAlignment(Qt::AlignCenter);
  hint->setContentsMargins(0, 14, 0, 14);
  entries->addWidget(hint);
  // Connected before set_content(), so a resize signalled while the content is being put in
  // already reaches on_list_resized().
  QObject::connect(list_area_, &CompanyListArea::contentResized, root,
                   [this] { on_list_resized(); });
  list_area_->set_content(co_frame);
  list_scrollbar_ = list_area_->verticalScrollBar();
  // The new frame holds nothing but the hint, so no company has a progress entry at this point.
  co_progress.clear();
  // The list takes the height left below the 34 px title strip, so it is the part that shrinks
  // when the card does.
  column->addWidget(list_area_, 1);
  return margin;
}

QWidget* OrvaneApp::build_next_sync_line(QWidget* parent) {
  QFrame* line = strip(parent, "lbl_next", QStringLiteral("background: %1;").arg(BG));
  // lbl_next is the whole strip and lbl_next_lbl the text inside it; they are different widgets
  // despite the similar names.
  lbl_next = line;
  line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(line);
  column->setContentsMargins(0, 3, 0, 3);
  lbl_next_lbl = make_label(line, "lbl_next_lbl", QString(), ui_font(8), MUTED, BG);
  lbl_next_lbl->setAlignment(Qt::AlignCenter);
  // The text starts empty. A minimum of one line keeps the strip's height the same with and
  // without text, so the window does not jump: a 12 px line gives 3 + 12 + 3 = 18 px.
  lbl_next_lbl->setMinimumHeight(QFontMetrics(lbl_next_lbl->font()).height());
  column->addWidget(lbl_next_lbl);
  return line;
}

QWidget* OrvaneApp::build_button_row(QWidget* parent) {
  QFrame* bar = strip(parent, "button_row",
                      QStringLiteral("background: %1; border: 1px solid %2;").arg(WHITE, LINE));
  bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QHBoxLayout* row = row_layout(bar, {10, 8, 10, 8}, 6);
  // Each handler captures this and reads sync_ when clicked, so sync_ has to be set by the first
  // click, not while the row is being built.
  btn_connect = bar_button(bar, QStringLiteral("🔌  Connect"), [this] { start_connect(); });
  btn_sync_all = bar_button(
      bar, QStringLiteral("▶  Sync All"), [this] { sync_->sync_all(); }, "primary");
  btn_stop = bar_button(
      bar, QStringLiteral("⏹  Stop"), [this] { sync_->stop(); }, "danger");
  // Nothing is syncing when the window is built, so there is nothing to stop yet.
  btn_stop->setEnabled(false);
  btn_pause = bar_button(bar, QStringLiteral("⏸  Pause"), [this] { sync_->toggle_pause(); });
  btn_settings = bar_button(bar, QStringLiteral("⚙  Settings"), [this] { open_settings(); });
  btn_connect->setObjectName(QStringLiteral("btn_connect"));
  btn_sync_all->setObjectName(QStringLiteral("btn_sync_all"));
  btn_stop->setObjectName(QStringLiteral("btn_stop"));
  btn_pause->setObjectName(QStringLiteral("btn_pause"));
  btn_settings->setObjectName(QStringLiteral("btn_settings"));
  // The order of this list is the order on screen. Settings is left out and added after the
  // stretch, which puts it alone at the right edge.
  for (QPushButton* button : {btn_connect, btn_sync_all, btn_stop, btn_pause})
    row->addWidget(button);
  row->addStretch(1);
  row->addWidget(btn_settings);
  return bar;
}

QWidget* OrvaneApp::build_footer(QWidget* parent) {
  QFrame* footer = strip(parent, "footer", QStringLiteral("background: %1;").arg(LINE));
  footer->setFixedHeight(24);
  QHBoxLayout* row = row_layout(footer, {10, 0, 10, 0});
  row->addWidget(make_label(footer, "lbl_help", QStringLiteral("For help: support@orvane.example"),
                            ui_font(8), MUTED, LINE),
                 0, Qt::AlignVCenter);
  // The stretch between the two labels holds one at each end of the footer.
  row->addStretch(1);
  row->addWidget(make_label(footer, "lbl_credit", QStringLiteral("Designed by Halvesta"),
                            ui_font(8), MUTED, LINE),
                 0, Qt::AlignVCenter);
  return footer;
}

}  // namespace orvane::desktop
