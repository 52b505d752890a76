#include "desktop/setup_window.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>

#include "app/agent_defaults.h"
#include "app/config.h"
#include "app/text_utils.h"
#include "desktop/label_factory.h"
#include "desktop/palette.h"

namespace orvane::desktop {
namespace {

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
  box->setFixedHeight(10 * metrics.lineSpacing() +
                      2 * static_cast<int>(box->document()->documentMargin()) + margins.top() +
                      margins.bottom());
  box->setPlainText(QString::fromStdString(setup_template()));
  return box;
}

}  // namespace

std::string setup_template() {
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

SetupWindow::SetupWindow(QWidget* root_window, std::filesystem::path config_file,
                         const LogoFolders& folders)
    : root(root_window), config_file_(std::move(config_file)) {
  root->setObjectName(QStringLiteral("setup_window"));
  root->setWindowTitle(QStringLiteral("Orvane — First Time Setup"));
  root->setFixedSize(480, 430);
  QPalette palette = root->palette();
  palette.setColor(QPalette::Window, QColor(WINDOW_BG));
  root->setPalette(palette);
  root->setAutoFillBackground(true);
  set_window_icon(root, folders);

  auto* stack = new QVBoxLayout(root);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addSpacing(28);
  stack->addWidget(
      centred_label(root, QStringLiteral("⚡ Orvane Mobile"), ui_font(18, true), "#ffffff"));
  stack->addSpacing(4);
  stack->addWidget(centred_label(
      root,
      QStringLiteral("Paste your configuration block below.\n"
                     "Get it from: Orvane Portal → Login → Sync page → \"Agent Config\"."),
      ui_font(10), "#9ca3af"));
  stack->addSpacing(16);

  txt = config_box(root);
  auto* box_row = new QHBoxLayout;
  box_row->setContentsMargins(20, 0, 20, 0);
  box_row->addWidget(txt);
  stack->addLayout(box_row);

  stack->addSpacing(4);
  stack->addWidget(centred_label(root, QString(), ui_font(9), WINDOW_BG));
  stack->addSpacing(4);

  // "&&" shows (and reads out) as one "&": a single one would mark a keyboard shortcut.
  btn_save = new QPushButton(QStringLiteral("Save && Start →"), root);
  btn_save->setObjectName(QStringLiteral("btn_save"));
  btn_save->setFont(ui_font(11, true));
  btn_save->setCursor(Qt::PointingHandCursor);
  btn_save->setFlat(true);
  btn_save->setStyleSheet(QStringLiteral(
      "QPushButton { color: #ffffff; background: #1464f4; border: none; padding: 10px 20px; }"));
  QObject::connect(btn_save, &QPushButton::clicked, btn_save, [this] { _save(); });
  stack->addWidget(btn_save, 0, Qt::AlignHCenter);

  stack->addSpacing(6);
  lbl_err = centred_label(root, QString(), ui_font(9), "#f87171");
  lbl_err->setObjectName(QStringLiteral("lbl_err"));
  stack->addWidget(lbl_err);
  stack->addSpacing(6);
  stack->addStretch(1);
}

void SetupWindow::show_error(const std::string& text) {
  lbl_err->setText(QString::fromStdString(std::string(utf8_prefix(text, ERROR_CHARS))));
}

void SetupWindow::_save() {
  const std::string block(trim(txt->toPlainText().toStdString()));
  Config parsed;
  try {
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
    if (trim(parsed.get("agent", key, "")).empty()) {
      show_error(std::string("Error: ") + key + " is empty");
      return;
    }
  }
  try {
    save_cfg(parsed, config_file_);
  } catch (const std::exception& error) {
    show_error(error.what());
    return;
  }
  root->close();
}

void run_setup_window(const std::filesystem::path& config_file, const LogoFolders& folders) {
  auto* root = new QWidget;
  root->setAttribute(Qt::WA_DeleteOnClose);
  SetupWindow window(root, config_file, folders);
  QEventLoop loop;
  QObject::connect(root, &QObject::destroyed, &loop, &QEventLoop::quit);
  root->show();
  loop.exec();
}

}  // namespace orvane::desktop
