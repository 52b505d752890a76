/*
 * Builds the settings window from top to bottom and moves values between its widgets and the
 * shared configuration. The constructor fills the entries and the interval list from that
 * configuration, so the widgets hold copies that reach it again only through a save. The Save
 * button stores entries and interval together, while a pick in the interval list stores that one
 * value and leaves typed entries pending. The server test runs on a worker, reads the
 * configuration instead of the entries, and posts its result back to the UI thread, where the
 * dialog may already be gone.
 */
#include "desktop/settings_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/configuration/agent_defaults.h"
#include "app/text_utils.h"
#include "desktop/label_factory.h"
#include "desktop/orvane_app.h"
#include "desktop/palette.h"
#include "desktop/qt_path.h"
#include "desktop/shown_text.h"
#include "desktop/symbol_button.h"
#include "desktop/ui_post.h"
#include "desktop/server_check.h"

namespace orvane::desktop {
namespace {

// Used for the dialog's style sheet and again for its labels, so that a label does not stand out
// as a box.
constexpr const char* DIALOG_BG = "#f0f4f8";

// `label` is what the user reads, `option` is the key in the [agent] section, and `masked` turns
// on password display.
struct FieldSpec {
  const char* label;
  const char* option;
  bool masked;
};
// The order is tied to entries_: index i here describes the widget at entries_[i], so both need
// the same length. Index 2, for example, joins the Tally URL entry to tally_host.
constexpr FieldSpec FIELDS[4] = {
    {"Master Key", "master_key", true},
    {"Master Secret", "master_secret", true},
    {"Tally URL", "tally_host", false},
    {"Server URL", "server_url", false},
};
// Minutes, kept as text because the combo box shows and compares strings.
const QStringList INTERVAL_CHOICES = {"5", "10", "20", "30", "45", "60"};

QLabel* dialog_label(QWidget* parent, const char* name, const QString& text, const QFont& font,
                     const char* fg) {
  return make_label(parent, name, text, font, fg, DIALOG_BG);
}

// A label that wraps within the dialog's column instead of widening it.
void add_wrapped_line(QVBoxLayout* column, QLabel* label) {
  label->setWordWrap(true);
  // The column is 408 pixels wide (440 less two margins of 16), so this limit fits inside it and
  // long text continues on further lines.
  label->setMaximumWidth(380);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(label, 0, Qt::AlignLeft);
}

QLabel* field_label(QWidget* parent, const QString& text) {
  QLabel* label = dialog_label(parent, "lbl_field", text, ui_font(9, true), "#374151");
  // One fixed width lines up the entries of all rows: twelve digits, so 84 pixels where a "0"
  // takes 7.
  label->setFixedWidth(12 * QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('0')));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QPushButton* dialog_button(QWidget* parent, const char* name, const QString& text, const char* fg,
                           const char* bg, bool bold) {
  // SymbolButton draws the part before the first blank as a picture when it does not start with a
  // letter or digit; "Close" has no blank and stays plain text.
  auto* button = new SymbolButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(ui_font(10, bold));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                       "padding: 8px 14px; }")
                            .arg(QLatin1String(fg), QLatin1String(bg)));
  return button;
}

// The row joins the column before it has content, so widgets added to it later become children of
// the column's widget. Its own spacing is zero, and callers put in each gap themselves.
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

QFrame* dialog_header(QWidget* parent) {
  auto* header = new QFrame(parent);
  header->setObjectName(QStringLiteral("settings_header"));
  header->setFixedHeight(48);
  // The selector names this one frame: QLabel derives from QFrame, so a bare QFrame rule would
  // reach the title as well.
  header->setStyleSheet(QStringLiteral("QFrame#settings_header { background: #0f1923; }"));
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(14, 10, 14, 10);
  QLabel* title = new QLabel(QStringLiteral("⚙  Agent Settings"), header);
  title->setObjectName(QStringLiteral("lbl_settings_title"));
  title->setFont(ui_font(13, true));
  title->setStyleSheet(colours_css(QStringLiteral("#ffffff"), QStringLiteral("#0f1923")));
  header_row->addWidget(title);
  header_row->addStretch(1);
  return header;
}

}  // namespace

// `services.cfg` must not be null and must outlive the dialog: the entries are read through it
// during construction, and saves go through it later.
SettingsDialog::SettingsDialog(SettingsServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("settings_dialog"));
  // Closing destroys the dialog, so it has to be created with new, and calls that arrive later
  // need a handle or a context object instead of a bare pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Orvane — Settings"));
  setFixedSize(440, 460);
  setWindowModality(Qt::ApplicationModal);
  setStyleSheet(QStringLiteral("QDialog#settings_dialog { background: %1; }")
                    .arg(QString::fromLatin1(DIALOG_BG)));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(dialog_header(this));

  auto* body = new QWidget(this);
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
  // The layout stacks its items in the order they are added, so the order of these calls is the
  // order on screen.
  add_entries(body, column);
  add_interval(body, column);
  add_buttons(body, column);

  column->addSpacing(6);
  // Stays empty until the Save button's write has succeeded.
  saved_ = dialog_label(body, "lbl_saved", QString(), ui_font(9), "#0e9f6e");
  saved_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(saved_);

  column->addSpacing(12);
  QLabel* log_line =
      dialog_label(body, "lbl_log_file", QStringLiteral("Log file: ") + qt_path(services_.log_file),
                   mono_font(8), "#9ca3af");
  add_wrapped_line(column, log_line);
  column->addStretch(1);
}

void SettingsDialog::add_entries(QWidget* body, QVBoxLayout* column) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const FieldSpec& field = FIELDS[i];
    QHBoxLayout* row = spaced_row(column, 3, 3);
    row->addWidget(field_label(body, QString::fromLatin1(field.label)));
    row->addSpacing(8);
    // Styled before it has a parent: a style sheet set on a child of a styled dialog sends the
    // entry no style change, and the entry reads its mask character on a style change only.
    auto* entry = new QLineEdit(QString::fromStdString(services_.cfg->agent_value(field.option)));
    entry->setObjectName(QStringLiteral("entry_") + QLatin1String(field.option));
    entry->setFont(ui_font(10));
    entry->setStyleSheet(entry_style(field.masked));
    if (field.masked) entry->setEchoMode(QLineEdit::Password);
    row->addWidget(entry, 1);
    // The row has made body the entry's owner, so this plain pointer is never deleted by hand.
    // save() finds the matching option by the same index.
    entries_[i] = entry;
  }
}

void SettingsDialog::add_interval(QWidget* body, QVBoxLayout* column) {
  QHBoxLayout* interval_row = spaced_row(column, 3, 3);
  interval_row->addWidget(field_label(body, QStringLiteral("Sync Interval")));
  interval_row->addSpacing(8);
  interval_ = new QComboBox(body);
  interval_->setObjectName(QStringLiteral("interval_var"));
  interval_->setFont(ui_font(10));
  interval_->addItems(INTERVAL_CHOICES);
  const QString current = QString::fromStdString(
      services_.cfg->agent_value("interval_min", std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES)));
  // A value written by hand stays as it is: shown, and saved back unchanged.
  if (interval_->findText(current) < 0) interval_->addItem(current);
  // Selects only a text that is in the list, which is why an unlisted one is added first: a stored
  // "15" becomes the seventh item and is then selected.
  interval_->setCurrentText(current);
  interval_->setMinimumContentsLength(6);
  // The width follows the six characters set above instead of the longest item, so a long
  // hand-written value does not stretch the row.
  interval_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // activated is sent only for a choice made by the user, so selecting the stored value above does
  // not trigger a save.
  connect(interval_, &QComboBox::activated, this, &SettingsDialog::save_interval);
  interval_row->addWidget(interval_);
  interval_row->addSpacing(6);
  interval_row->addWidget(
      dialog_label(body, "lbl_minutes", QStringLiteral("minutes"), ui_font(9), "#6b7280"));
  interval_row->addStretch(1);
}

void SettingsDialog::add_buttons(QWidget* body, QVBoxLayout* column) {
  QHBoxLayout* buttons = spaced_row(column, 12, 0);
  QPushButton* save = dialog_button(body, "btn_save", QStringLiteral("💾  Save Settings"), "#ffffff",
                                    "#1464f4", true);
  connect(save, &QPushButton::clicked, this, &SettingsDialog::save);
  QPushButton* close =
      dialog_button(body, "btn_close", QStringLiteral("Close"), "#374151", "#f3f4f6", false);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(save);
  buttons->addSpacing(8);
  buttons->addWidget(close);
  buttons->addStretch(1);

  QHBoxLayout* test_row = spaced_row(column, 10, 0);
  QPushButton* test = dialog_button(body, "btn_test", QStringLiteral("🔍  Test Server Connection"),
                                    "#374151", "#f3f4f6", false);
  connect(test, &QPushButton::clicked, this, &SettingsDialog::test_server);
  test_row->addWidget(test);
  test_row->addSpacing(10);
  test_result_ = dialog_label(body, "lbl_test_result", QString(), ui_font(9), "#6b7280");
  test_row->addWidget(test_result_, 1);
}

void SettingsDialog::save() {
  services_.cfg->with([&](Config& c) {
    if (!c.has_section("agent")) c.add_section("agent");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::string text(trim(entries_[i]->text().toStdString()));
      // A blank entry is skipped, so emptying a field and saving leaves the stored value as it
      // was.
      if (!text.empty()) c.set("agent", FIELDS[i].option, text);
    }
    const std::string interval(trim(interval_->currentText().toStdString()));
    if (!interval.empty()) {
      c.set("agent", "interval_min", interval);
      services_.restart_countdown();
    }
  });
  try {
    // Only the options changed here are written; what another process stored meanwhile stays.
    services_.cfg->save();
  } catch (const std::exception&) {
    return;  // not written: the values stay in effect in memory, and nothing claims a save
  }
  saved_->setText(QStringLiteral("Saved successfully"));
  // The label is the timer's context object: when the dialog closes within the two seconds, the
  // call is dropped with it.
  QTimer::singleShot(2000, saved_, [label = saved_] { label->setText(QString()); });
  services_.log("Settings saved.", "ok");
}

void SettingsDialog::save_interval() {
  const auto minutes = parse_whole_number(interval_->currentText().toStdString());
  // The list can hold a text that is no whole number only if the configuration supplied it;
  // picking that one changes nothing.
  if (!minutes) return;
  services_.cfg->with([&](Config& c) {
    if (!c.has_section("agent")) c.add_section("agent");
    c.set("agent", "interval_min", std::to_string(*minutes));
  });
  try {
    services_.cfg->save();
  } catch (const std::exception&) {
    return;  // not written: the value stays in effect in memory
  }
  // Reached only after the file was written, so a failed save leaves the countdown running as it
  // was.
  services_.restart_countdown();
  services_.log("Sync interval set to " + std::to_string(*minutes) + " minutes.", "ok");
}

void SettingsDialog::test_server() {
  test_result_->setText(QStringLiteral("Testing…"));
  test_result_->setStyleSheet(
      colours_css(QStringLiteral("#6b7280"), QString::fromLatin1(DIALOG_BG)));
  // Paints at once, so that "Testing…" is on screen before the worker is started.
  repaint();
  // The work may outlast the dialog, so it takes its own copy of the services and a handle to the
  // label instead of `this`. The copy still holds a plain pointer to the configuration, which has
  // to live until the test ends.
  services_.start_worker([services = services_, label = ui_handle(test_result_)] {
    // The callback runs on this thread before check_server() returns, so a reference to `services`
    // is enough. The call posted from it runs later and takes label, text and colour by value.
    check_server(*services.cfg, services.log, [&services, label](const ServerCheckResult& result) {
      const QString text = shown_text(result.text);
      const QString colour = QString::fromLatin1(result.success ? "#0e9f6e" : "#e02424");
      services.post_to_ui([label, text, colour] {
        // Tested on the UI thread, which also destroys the dialog, so the label cannot vanish
        // between this test and its use.
        if (!*label) return;  // the dialog was closed before the result came
        (*label)->setText(text);
        (*label)->setStyleSheet(colours_css(colour, QString::fromLatin1(DIALOG_BG)));
      });
    });
  });
}

}  // namespace orvane::desktop
