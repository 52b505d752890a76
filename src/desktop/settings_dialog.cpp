// The settings dialog: the four connection settings, the auto-sync interval, the server test
// and where the log file lies. One dialog at a time, modal for the agent's other windows.
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/agent_defaults.h"
#include "app/text_utils.h"
#include "desktop/label_factory.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/palette.h"
#include "desktop/qt_path.h"
#include "desktop/ui_post.h"
#include "portal/server_check.h"

namespace orvane::desktop {
namespace {

constexpr const char* DIALOG_BG = "#f0f4f8";

struct FieldSpec {
  const char* label;
  const char* option;
  bool masked;
};
constexpr FieldSpec FIELDS[4] = {
    {"Master Key", "master_key", true},
    {"Master Secret", "master_secret", true},
    {"Tally URL", "tally_host", false},
    {"Server URL", "server_url", false},
};
const QStringList INTERVAL_CHOICES = {"5", "10", "20", "30", "45", "60"};

QLabel* dialog_label(QWidget* parent, const char* name, const QString& text, const QFont& font,
                     const char* fg) {
  return make_label(parent, name, text, font, fg, DIALOG_BG);
}

// A label that wraps within the dialog's column instead of widening it.
void add_wrapped_line(QVBoxLayout* column, QLabel* label) {
  label->setWordWrap(true);
  label->setMaximumWidth(380);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(label, 0, Qt::AlignLeft);
}

QLabel* field_label(QWidget* parent, const QString& text) {
  QLabel* label = dialog_label(parent, "lbl_field", text, ui_font(9, true), "#374151");
  label->setFixedWidth(12 * QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('0')));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QPushButton* dialog_button(QWidget* parent, const char* name, const QString& text, const char* fg,
                           const char* bg, bool bold) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(ui_font(10, bold));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                       "padding: 8px 14px; }")
                            .arg(QLatin1String(fg), QLatin1String(bg)));
  return button;
}

QHBoxLayout* spaced_row(QVBoxLayout* column, int above, int below) {
  column->addSpacing(above);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  column->addLayout(row);
  column->addSpacing(below);
  return row;
}

// Entries show "*" for each character of a secret, whatever the platform's own bullet.
QString entry_style(bool masked) {
  return QStringLiteral(
             "QLineEdit { background: #ffffff; border: 1px solid #d1d5db; %1}"
             "QLineEdit:focus { border: 1px solid #1464f4; }")
      .arg(masked ? QStringLiteral("lineedit-password-character: 42; ") : QString());
}

}  // namespace

void OrvaneApp::_open_settings() {
  if (_settings_win) {
    _settings_win->show();
    _settings_win->raise();
    _settings_win->activateWindow();
    return;
  }
  QWidget* dialog = build_settings_dialog();
  _settings_win = dialog;
  dialog->show();
}

QWidget* OrvaneApp::build_settings_dialog() {
  auto* dialog = new QDialog(root);
  dialog->setObjectName(QStringLiteral("settings_dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Orvane — Settings"));
  dialog->setFixedSize(440, 460);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setStyleSheet(QStringLiteral("QDialog#settings_dialog { background: %1; }")
                            .arg(QString::fromLatin1(DIALOG_BG)));
  auto* stack = new QVBoxLayout(dialog);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  auto* header = new QFrame(dialog);
  header->setObjectName(QStringLiteral("settings_header"));
  header->setFixedHeight(48);
  header->setStyleSheet(QStringLiteral("QFrame#settings_header { background: #0f1923; }"));
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(14, 10, 14, 10);
  QLabel* title = new QLabel(QStringLiteral("⚙  Agent Settings"), header);
  title->setObjectName(QStringLiteral("lbl_settings_title"));
  title->setFont(ui_font(13, true));
  title->setStyleSheet(colours_css(QStringLiteral("#ffffff"), QStringLiteral("#0f1923")));
  header_row->addWidget(title);
  header_row->addStretch(1);
  stack->addWidget(header);

  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(0);
  stack->addWidget(body, 1);

  QLabel* notice = dialog_label(body, "lbl_notice",
                                QStringLiteral("These credentials are provided by your Orvane "
                                               "administrator. Do not share them with anyone."),
                                ui_font(9), "#6b7280");
  add_wrapped_line(column, notice);
  column->addSpacing(10);

  for (int i = 0; i < 4; ++i) {
    const FieldSpec& field = FIELDS[i];
    QHBoxLayout* row = spaced_row(column, 3, 3);
    row->addWidget(field_label(body, QString::fromLatin1(field.label)));
    row->addSpacing(8);
    // Styled before it has a parent: a style sheet set on a child of a styled dialog sends the
    // entry no style change, and the entry reads its mask character on a style change only.
    auto* entry = new QLineEdit(QString::fromStdString(cfg.agent_value(field.option)));
    entry->setObjectName(QStringLiteral("entry_") + QLatin1String(field.option));
    entry->setFont(ui_font(10));
    entry->setStyleSheet(entry_style(field.masked));
    if (field.masked) entry->setEchoMode(QLineEdit::Password);
    row->addWidget(entry, 1);
    settings_entries[i] = entry;
  }

  QHBoxLayout* interval_row = spaced_row(column, 3, 3);
  interval_row->addWidget(field_label(body, QStringLiteral("Sync Interval")));
  interval_row->addSpacing(8);
  auto* interval = new QComboBox(body);
  interval->setObjectName(QStringLiteral("interval_var"));
  interval->setFont(ui_font(10));
  interval->addItems(INTERVAL_CHOICES);
  const QString current = QString::fromStdString(
      cfg.agent_value("interval_min", std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES)));
  // A value written by hand stays as it is: shown, and saved back unchanged.
  if (interval->findText(current) < 0) interval->addItem(current);
  interval->setCurrentText(current);
  interval->setMinimumContentsLength(6);
  interval->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  QObject::connect(interval, &QComboBox::activated, dialog, [this] { _on_interval_change(); });
  interval_var = interval;
  interval_row->addWidget(interval);
  interval_row->addSpacing(6);
  interval_row->addWidget(
      dialog_label(body, "lbl_minutes", QStringLiteral("minutes"), ui_font(9), "#6b7280"));
  interval_row->addStretch(1);

  QHBoxLayout* buttons = spaced_row(column, 12, 0);
  QPushButton* save = dialog_button(body, "btn_save", QStringLiteral("💾  Save Settings"), "#ffffff",
                                    "#1464f4", true);
  QObject::connect(save, &QPushButton::clicked, dialog, [this] { save_settings(); });
  QPushButton* close =
      dialog_button(body, "btn_close", QStringLiteral("Close"), "#374151", "#f3f4f6", false);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  buttons->addWidget(save);
  buttons->addSpacing(8);
  buttons->addWidget(close);
  buttons->addStretch(1);

  QHBoxLayout* test_row = spaced_row(column, 10, 0);
  QPushButton* test = dialog_button(body, "btn_test", QStringLiteral("🔍  Test Server Connection"),
                                    "#374151", "#f3f4f6", false);
  QObject::connect(test, &QPushButton::clicked, dialog, [this] { _run_test(); });
  test_row->addWidget(test);
  test_row->addSpacing(10);
  lbl_test_result = dialog_label(body, "lbl_test_result", QString(), ui_font(9), "#6b7280");
  test_row->addWidget(lbl_test_result, 1);

  column->addSpacing(6);
  lbl_saved = dialog_label(body, "lbl_saved", QString(), ui_font(9), "#0e9f6e");
  lbl_saved->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(lbl_saved);

  column->addSpacing(12);
  QLabel* log_line =
      dialog_label(body, "lbl_log_file", QStringLiteral("Log file: ") + qt_path(context_.log_file),
                   mono_font(8), "#9ca3af");
  add_wrapped_line(column, log_line);
  column->addStretch(1);
  return dialog;
}

void OrvaneApp::save_settings() {
  cfg.with([&](Config& c) {
    if (!c.has_section("agent")) c.add_section("agent");
    for (int i = 0; i < 4; ++i) {
      if (!settings_entries[i]) continue;
      const std::string text(trim(settings_entries[i]->text().toStdString()));
      if (!text.empty()) c.set("agent", FIELDS[i].option, text);
    }
    if (interval_var) {
      const std::string interval(trim(interval_var->currentText().toStdString()));
      if (!interval.empty()) {
        c.set("agent", "interval_min", interval);
        _next_sync = now() + _interval_secs();
      }
    }
  });
  bool saved = false;
  try {
    // Only the options changed here are written; what another process stored meanwhile stays.
    cfg.save(context_.config_file);
    saved = true;
  } catch (const std::exception&) {
    // Not written: the values stay in effect in memory, and nothing claims a save.
  }
  if (!saved) return;
  if (lbl_saved) {
    lbl_saved->setText(QStringLiteral("Saved successfully"));
    QTimer::singleShot(2000, lbl_saved, [label = lbl_saved] {
      if (label) label->setText(QString());
    });
  }
  log_append("Settings saved.", "ok");
}

void OrvaneApp::_on_interval_change() {
  if (!interval_var) return;
  const auto minutes = parse_whole_number(interval_var->currentText().toStdString());
  if (!minutes) return;
  cfg.with([&](Config& c) {
    if (!c.has_section("agent")) c.add_section("agent");
    c.set("agent", "interval_min", std::to_string(*minutes));
  });
  bool saved = false;
  try {
    cfg.save(context_.config_file);
    saved = true;
  } catch (const std::exception&) {
    // Not written: the value stays in effect in memory.
  }
  if (!saved) return;
  _next_sync = now() + _interval_secs();
  log_append("Sync interval set to " + std::to_string(*minutes) + " minutes.", "ok");
}

void OrvaneApp::_run_test() {
  if (!lbl_test_result) return;
  lbl_test_result->setText(QStringLiteral("Testing…"));
  lbl_test_result->setStyleSheet(
      colours_css(QStringLiteral("#6b7280"), QString::fromLatin1(DIALOG_BG)));
  if (_settings_win) _settings_win->repaint();
  _test_server(lbl_test_result);
}

void OrvaneApp::_test_server(QLabel* result_label) {
  start_worker([this, label = ui_handle(result_label)] {
    check_server(
        cfg, [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); },
        [this, label](const ServerCheckResult& result) {
          const QString text = QString::fromStdString(result.text);
          const QString colour = QString::fromLatin1(result.success ? "#0e9f6e" : "#e02424");
          post_to_ui([label, text, colour] {
            if (!*label) return;  // the dialog was closed before the result came
            (*label)->setText(text);
            (*label)->setStyleSheet(colours_css(colour, QString::fromLatin1(DIALOG_BG)));
          });
        });
  });
}

}  // namespace orvane::desktop
