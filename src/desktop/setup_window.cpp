/*
 * Shows a window with an editable configuration block and turns that block into the configuration
 * file. Save parses the text, checks the section and its three required keys, writes the file and
 * closes the window; the first step that fails puts its message under the button and leaves the
 * text for correction. run_setup_window() blocks its caller in a local event loop, which ends when
 * the closed window is destroyed.
 */
#include "desktop/setup_window.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>

#include "app/configuration/agent_defaults.h"
#include "app/configuration/config.h"
#include "app/configuration/ini_reader.h"
#include "app/product_names.h"
#include "app/text_utils.h"
#include "desktop/label_factory.h"
#include "desktop/palette.h"

namespace orvane::desktop {
namespace {

// Limit for the error line, which has one unwrapped label in a window of fixed width.
constexpr std::size_t ERROR_CHARS = 90;
constexpr const char* WINDOW_BG = "#0f1923";

QLabel* centred_label(QWidget* parent, const QString& text, const QFont& font, const char* fg) {
  QLabel* label = make_label(parent, nullptr, text, font, fg, WINDOW_BG);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QPlainTextEdit* config_box(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(QStringLiteral("txt"));
  box->setFont(mono_font(10));
  box->setFrameShape(QFrame::NoFrame);
  box->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #a8c4e0; background: #1d2939; }"));
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFontMetrics metrics(box->font());
  const QMargins margins = box->contentsMargins();
  // Room for ten lines plus the document's margin above and below and the frame's margins: with 16
  // pixels a line and a margin of 4, that is 160 + 8 pixels and the frame.
  box->setFixedHeight(10 * metrics.lineSpacing() +
                      2 * static_cast<int>(box->document()->documentMargin()) + margins.top() +
                      margins.bottom());
  box->setPlainText(QString::fromStdString(setup_template()));
  return box;
}

}  // namespace

std::string setup_template() {
  // Both master values start blank, so an untouched template is stopped at master_key by the check
  // in save().
  return "[agent]\n"
         "master_key    = \n"
         "master_secret = \n"
         "server_url = http://\n"
         "tally_host = " +
         std::string(DEFAULT_TALLY_HOST) +
         "\n"
         "interval_min = " +
         std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES) +
         "\n"
         "compress = true\n"
         "encrypt = true\n";
}

SetupWindow::SetupWindow(std::filesystem::path config_file, const LogoFolders& folders,
                         QWidget* parent)
    : QWidget(parent), config_file_(std::move(config_file)) {
  setObjectName(QStringLiteral("setup_window"));
  setWindowTitle(QStringLiteral("Orvane — First Time Setup"));
  setFixedSize(480, 430);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(WINDOW_BG));
  setPalette(palette);
  setAutoFillBackground(true);
  set_window_icon(this, folders);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addSpacing(28);
  stack->addWidget(centred_label(this,
                                 QStringLiteral("⚡ ") + QString::fromUtf8(MOBILE_PRODUCT_NAME),
                                 ui_font(18, true), "#ffffff"));
  stack->addSpacing(4);
  stack->addWidget(centred_label(
      this,
      QStringLiteral("Paste your configuration block below.\n"
                     "Get it from: Orvane Portal → Login → Sync page → \"Agent Config\"."),
      ui_font(10), "#9ca3af"));
  stack->addSpacing(16);

  block_ = config_box(this);
  auto* box_row = new QHBoxLayout;
  box_row->setContentsMargins(20, 0, 20, 0);
  box_row->addWidget(block_);
  stack->addLayout(box_row);

  stack->addSpacing(4);
  // Has no text and no pointer is kept to it: it can only add to the gap between box and button.
  stack->addWidget(centred_label(this, QString(), ui_font(9), WINDOW_BG));
  stack->addSpacing(4);

  // "&&" shows (and reads out) as one "&": a single one would mark a keyboard shortcut.
  auto* save_button = new QPushButton(QStringLiteral("Save && Start →"), this);
  save_button->setObjectName(QStringLiteral("btn_save"));
  save_button->setFont(ui_font(11, true));
  save_button->setCursor(Qt::PointingHandCursor);
  save_button->setFlat(true);
  save_button->setStyleSheet(QStringLiteral(
      "QPushButton { color: #ffffff; background: #1464f4; border: none; padding: 10px 20px; }"));
  connect(save_button, &QPushButton::clicked, this, &SetupWindow::save);
  stack->addWidget(save_button, 0, Qt::AlignHCenter);

  stack->addSpacing(6);
  error_ = centred_label(this, QString(), ui_font(9), "#f87171");
  error_->setObjectName(QStringLiteral("lbl_err"));
  stack->addWidget(error_);
  stack->addSpacing(6);
  stack->addStretch(1);
}

void SetupWindow::show_error(const std::string& text) {
  error_->setText(QString::fromStdString(std::string(utf8_prefix(text, ERROR_CHARS))));
}

void SetupWindow::save() {
  const std::string block(trim(block_->toPlainText().toStdString()));
  Config parsed;
  try {
    // A block that cannot be parsed ends here with the parser's own message, before the file is
    // touched.
    parsed = parse_ini(block);
  } catch (const std::exception& error) {
    show_error(error.what());
    return;
  }
  if (!parsed.has_section("agent")) {
    show_error("Error: config must start with [agent]");
    return;
  }
  for (const char* key : {"master_key", "master_secret", "server_url"}) {
    // The fallback "" makes a missing key count as empty, and trimming does the same for one
    // holding only blanks. Keys are tested in this order, so with two of them blank only the first
    // is named.
    if (trim(parsed.get("agent", key, "")).empty()) {
      show_error(std::string("Error: ") + key + " is empty");
      return;
    }
  }
  try {
    // The whole parsed block is handed over, so optional keys such as interval_min go along
    // without a check here.
    save_cfg(parsed, config_file_);
  } catch (const std::exception& error) {
    show_error(error.what());
    return;
  }
  // Reached only after a successful write; under run_setup_window() this also ends the event loop.
  close();
}

void run_setup_window(const std::filesystem::path& config_file, const LogoFolders& folders) {
  // Created with new because closing deletes it; a window on the stack would be destroyed twice.
  auto* window = new SetupWindow(config_file, folders);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QEventLoop loop;
  // Saving and closing by hand both end in destruction, so either one ends the loop. Nothing is
  // returned, and a caller that must know which it was has to look at the configuration file.
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  loop.exec();
}

}  // namespace orvane::desktop
