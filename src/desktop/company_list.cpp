// The company list of the main window: its entries, the note under them and their progress.
#include "desktop/company_list.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/product_names.h"
#include "desktop/button_factory.h"
#include "desktop/label_factory.h"
#include "desktop/palette.h"
#include "desktop/setup_link.h"
#include "desktop/sync_progress_text.h"
#include "sync/sync_time_text.h"

namespace orvane::desktop {
namespace {

// Shows a vertical list of company entries and builds it in short slices, so that a long list
// leaves the UI thread time for other events. show_companies copies the results into pending_,
// moves the old widgets to removed_ and runs build_slice, which deletes, builds and adds the note,
// and which slice_timer_ calls again until is_complete() holds. build_entry files the widgets that
// progress changes in entries_ under the company's name. show_progress and show_synced reach them
// through show_bar, which passes over a name that has no entry there.
constexpr const char* ENTRY_BG = "#ffffff";
// The progress bar's size.
constexpr int BAR_W = 240;
constexpr int BAR_H = 5;
// The longest the UI thread builds or deletes entries before it takes its other events again.
constexpr int SLICE_MS = 25;

// The palette's Window colour is painted for a child widget only while autoFillBackground is on,
// so the two settings belong together. A bare style sheet would pass its background on to the
// child widgets as well.
QWidget* plain_box(QWidget* parent, const char* bg) {
  auto* box = new QWidget(parent);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, QColor(bg));
  box->setPalette(palette);
  box->setAutoFillBackground(true);
  return box;
}

// The holder's layout insets the line by 10 pixels on both sides, and the holder paints those
// margins in the entry's colour.
QWidget* separator(QWidget* parent) {
  QWidget* holder = plain_box(parent, ENTRY_BG);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(10, 0, 10, 0);
  auto* line = new QFrame(holder);
  line->setObjectName(QStringLiteral("separator"));
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #f3f4f6; border: none;"));
  row->addWidget(line);
  return holder;
}

// A missing time and an empty one both count as never synced, so portal_time_text is not given an
// empty text.
QString last_sync_text(const AssignedCompany& company) {
  if (!company.last_sync_at || company.last_sync_at->empty())
    return QStringLiteral("Last sync: Never synced");
  return QStringLiteral("Last sync: ") +
         QString::fromStdString(portal_time_text(*company.last_sync_at));
}

// The fill is in no layout, so the geometry set here, measured from the track's top left corner,
// stays until the next call. The fill_colour property holds the bare colour, readable without
// taking the style sheet apart.
void paint_fill(QWidget* fill, int width, const char* colour) {
  fill->setGeometry(0, 0, width, BAR_H);
  fill->setProperty("fill_colour", QString::fromLatin1(colour));
  fill->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QLatin1String(colour)));
}

}  // namespace

// The members' initial values describe a finished list, so is_complete() is true before any
// results arrive. Until then a hint is shown; it is a direct child like the entries, and the first
// show_companies clears it away with the same loop.
CompanyList::CompanyList(std::function<QString()> setup_url,
                         std::function<void(const QUrl&)> open_url, QWidget* parent)
    : QWidget(parent),
      setup_url_(std::move(setup_url)),
      open_url_(std::move(open_url)),
      slice_timer_(new QTimer(this)) {
  // A timer rather than a queued call: queued calls posted while the queue runs are run in the
  // same go, so two slices would hold the UI thread back to back.
  slice_timer_->setSingleShot(true);
  slice_timer_->setInterval(0);
  connect(slice_timer_, &QTimer::timeout, this, &CompanyList::build_slice);
  setObjectName(QStringLiteral("co_frame"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(WHITE));
  setPalette(palette);
  setAutoFillBackground(true);
  // build_slice and add_note cast layout() to QVBoxLayout without a check, so this widget must
  // keep a layout of that type.
  auto* entries = new QVBoxLayout(this);
  entries->setContentsMargins(0, 0, 0, 0);
  entries->setSpacing(0);
  QLabel* hint = make_label(this, "lbl_hint",
                            QStringLiteral("Click \"Connect\" to detect open Tally companies."),
                            ui_font(10), "#94a3b8", WHITE);
  hint->setAlignment(Qt::AlignCenter);
  hint->setContentsMargins(0, 14, 0, 14);
  entries->addWidget(hint);
}

// The caller adds the returned entry to the layout and shows it. A company that is not open still
// gets an entry, with a grey name, a warning line, a disabled button and a "Skipped" status.
QWidget* CompanyList::build_entry(const AssignedCompany& company, bool is_open) {
  QWidget* entry = new QWidget(this);
  entry->setObjectName(QStringLiteral("company_entry"));
  auto* column = new QVBoxLayout(entry);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(separator(entry));

  QWidget* head = plain_box(entry, ENTRY_BG);
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(10, 6, 10, 0);
  row->setSpacing(0);
  row->addWidget(
      make_label(head, "lbl_company_icon", QStringLiteral("🏢"), ui_font(12), "#111827", ENTRY_BG),
      0, Qt::AlignTop);
  row->addSpacing(8);
  auto* info = new QVBoxLayout;
  info->setSpacing(0);
  info->addWidget(make_label(head, "lbl_company_name", QString::fromStdString(company.name),
                             ui_font(10, true), is_open ? "#111827" : "#9ca3af", ENTRY_BG),
                  0, Qt::AlignLeft);
  if (!is_open)
    info->addWidget(make_label(head, "lbl_not_open",
                               QStringLiteral("⚠  Not open in %1 — will be skipped during sync")
                                   .arg(QString::fromUtf8(TALLY_PRODUCT_NAME)),
                               ui_font(8), "#f59e0b", ENTRY_BG),
                    0, Qt::AlignLeft);
  QLabel* last_sync =
      make_label(head, "lbl_last_sync", last_sync_text(company), ui_font(8), "#6b7280", ENTRY_BG);
  info->addWidget(last_sync, 0, Qt::AlignLeft);
  row->addLayout(info, 1);
  row->addSpacing(4);
  // The handler holds its own copy of the company. The parameter refers into pending_, which the
  // next show_companies overwrites.
  QPushButton* sync_now = make_button(
      head, QStringLiteral("▶ Sync Now"), [this, company] { emit syncNowClicked(company); },
      is_open ? "primary" : "light");
  sync_now->setObjectName(QStringLiteral("btn_sync_now"));
  sync_now->setEnabled(is_open);
  row->addWidget(sync_now, 0, Qt::AlignVCenter);
  row->addSpacing(4);
  column->addWidget(head);

  QWidget* progress = plain_box(entry, ENTRY_BG);
  auto* line = new QHBoxLayout(progress);
  line->setContentsMargins(18, 3, 18, 8);
  line->setSpacing(0);
  auto* track = new QFrame(progress);
  track->setObjectName(QStringLiteral("bar_track"));
  track->setFixedSize(BAR_W, BAR_H);
  // The selector limits the rule to the track, whose child is the fill; a declaration without one
  // would cascade.
  track->setStyleSheet(QStringLiteral("QFrame#bar_track { background: #e5e7eb; border: none; }"));
  auto* fill = new QFrame(track);
  fill->setObjectName(QStringLiteral("bar_fill"));
  paint_fill(fill, 0, BLUE);
  line->addWidget(track, 0, Qt::AlignVCenter);
  line->addSpacing(8);
  QLabel* status =
      make_label(progress, "lbl_progress_status",
                 is_open ? QStringLiteral("Idle") : QStringLiteral("Skipped — not open in Tally"),
                 ui_font(8), "#9ca3af", ENTRY_BG);
  line->addWidget(status, 1, Qt::AlignVCenter);
  column->addWidget(progress);

  // Names are the key: if two active companies share one, the entry built later receives the
  // progress of both.
  entries_[company.name] = EntryWidgets{fill, status, last_sync};
  return entry;
}

// While setup is pending the message asks for a choice and `extra` is not used. Otherwise 1 gives
// "1 more company found" and 2 gives "2 more companies found".
QWidget* CompanyList::build_setup_note(bool pending, std::size_t extra, const QString& setup_url) {
  QWidget* holder = plain_box(this, ENTRY_BG);
  holder->setObjectName(QStringLiteral("setup_note"));
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(10, 8, 10, 4);
  QWidget* panel = plain_box(holder, "#fff7ed");
  outer->addWidget(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString message =
      pending ? QStringLiteral("Select which companies to sync — visit My Companies on the portal.")
              : QStringLiteral(
                    "%1 more %2 found in Tally — add them on the portal (My Companies) "
                    "if your plan allows.")
                    .arg(extra)
                    .arg(extra == 1 ? QStringLiteral("company") : QStringLiteral("companies"));
  QLabel* text = make_label(panel, "lbl_setup_note", QStringLiteral("⚠ ") + message, ui_font(9),
                            "#b45309", "#fff7ed");
  text->setWordWrap(true);
  // The 16 makes room for the left and right margins of 8 set below, leaving 520 for the text.
  text->setMaximumWidth(520 + 16);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  text->setContentsMargins(8, 6, 8, 6);
  column->addWidget(text);
  // An empty address means a note without a link. The link gets the setup_url_ callback besides
  // the address known now, so it can ask again later.
  if (!setup_url.isEmpty()) {
    auto* link = new SetupLink(setup_url, setup_url_, open_url_, panel);
    link->setObjectName(QStringLiteral("lbl_setup_link"));
    QFont font = ui_font(9);
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet(colours_css(QStringLiteral("#1464f4"), QStringLiteral("#fff7ed")));
    link->setContentsMargins(8, 0, 8, 6);
    column->addWidget(link);
  }
  return holder;
}

// May be called while an earlier list is still being built: the state of that build is replaced,
// and its widgets join those waiting for deletion.
void CompanyList::show_companies(const ConnectResults& results) {
  // The old widgets leave the layout at once and are deleted a slice at a time.
  std::set<QWidget*> leaving;
  // Widgets still waiting from an earlier call remain children of this one, so the search below
  // finds them again; this set keeps them from being queued twice.
  for (const QPointer<QWidget>& widget : removed_) leaving.insert(widget.data());
  // Direct children are enough, since deleting an entry deletes what is inside it. The timer is a
  // child too, but no QWidget, so it is not found.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (leaving.count(child) != 0) continue;
    // Leaving the layout does not hide a widget; it would stay visible at its old place until its
    // turn to be deleted.
    child->hide();
    layout()->removeWidget(child);
    removed_.emplace_back(child);
  }
  entries_.clear();
  pending_ = results;
  next_entry_ = 0;
  note_added_ = false;
  open_names_.clear();
  for (const TallyCompany& company : pending_.open) open_names_.insert(company.name);
  // The first slice runs within this call, so a short list can be complete on return.
  build_slice();
}

// Deleting and building share one allowance of SLICE_MS, checked before each step and not during
// it: an entry begun at 24 ms is still finished. When deleting uses up the time, no entry is built
// until a later slice.
void CompanyList::build_slice() {
  QElapsedTimer slice;
  slice.start();
  while (!removed_.empty() && !slice.hasExpired(SLICE_MS)) {
    // The pointer is null if the widget was destroyed some other way, and deleting null does
    // nothing.
    delete removed_.back().data();
    removed_.pop_back();
  }
  auto* entries = static_cast<QVBoxLayout*>(layout());
  const std::vector<AssignedCompany>& active = pending_.active;
  // Showing an entry lays out its visible parents at once, over every entry shown before:
  // the list is laid out once per slice instead, when the layout takes its request.
  entries->setEnabled(false);
  while (next_entry_ < active.size() && !slice.hasExpired(SLICE_MS)) {
    const AssignedCompany& company = active[next_entry_++];
    QWidget* entry = build_entry(company, open_names_.count(company.name) != 0);
    entries->addWidget(entry);
    // Shown here rather than by the layout's queued show, so that its polish counts against
    // this slice: the layout would queue every entry's show, and the queue runs in one go.
    entry->show();
  }
  entries->setEnabled(true);
  // The note is appended, so it has to wait for the last entry. With no active company it comes in
  // the first slice, and note_added_ stops later slices, which may still be deleting, from adding
  // another.
  if (next_entry_ >= active.size() && !note_added_) add_note();
  if (!is_complete() && !slice_timer_->isActive()) slice_timer_->start();
}

// At most one of the two is added: the note needs a pending setup or an active company, the hint
// needs neither to be there. Open companies alone, with nothing active or pending, bring up
// neither.
void CompanyList::add_note() {
  note_added_ = true;
  auto* entries = static_cast<QVBoxLayout*>(layout());
  const std::vector<TallyCompany>& open_list = pending_.open;
  const std::vector<AssignedCompany>& active = pending_.active;
  const bool pending = pending_.pending_setup;
  if (pending || (!active.empty() && open_list.size() > active.size())) {
    // The sizes are unsigned, so with 2 open and 3 active a plain subtraction would wrap to a huge
    // number; this gives 0.
    const std::size_t extra =
        open_list.size() > active.size() ? open_list.size() - active.size() : 0;
    entries->addWidget(
        build_setup_note(pending, extra, QString::fromStdString(pending_.setup_url)));
  }

  if (active.empty() && !pending && open_list.empty()) {
    QLabel* hint = make_label(this, "lbl_hint",
                              QStringLiteral("Click Connect to detect companies from %1.")
                                  .arg(QString::fromUtf8(TALLY_PRODUCT_NAME)),
                              ui_font(9), "#9ca3af", ENTRY_BG);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hint->setContentsMargins(10, 6, 10, 6);
    entries->addWidget(hint);
  }
}

void CompanyList::show_progress(const std::string& company, const SyncProgress& progress) {
  show_bar(company, progress.percent, sync_progress_text(progress), sync_progress_colour(progress));
}

// Empties the bar and then replaces the time on the label alone; pending_ keeps the time it came
// with. The second lookup is needed because show_bar does not tell whether it found the entry.
void CompanyList::show_synced(const std::string& company,
                              std::chrono::system_clock::time_point completed_at) {
  show_bar(company, 0, QStringLiteral("Idle"), BLUE);
  const auto it = entries_.find(company);
  if (it != entries_.end() && it->second.last_sync)
    it->second.last_sync->setText(
        QStringLiteral("Last sync: %1").arg(QString::fromStdString(local_time_text(completed_at))));
}

void CompanyList::show_bar(const std::string& company, int percent, const QString& status,
                           const char* colour) {
  const auto it = entries_.find(company);
  if (it == entries_.end()) return;
  const EntryWidgets& entry = it->second;
  if (!entry.fill || !entry.status) return;  // destroyed by a render in the meantime
  // Multiplying before dividing keeps the fraction: 33 percent of 240 gives 79, where 33 / 100
  // first would give 0. The clamp holds the fill within its track, so 150 fills it just as 100
  // does.
  paint_fill(entry.fill, BAR_W * std::clamp(percent, 0, 100) / 100, colour);
  entry.status->setText(status);
}

}  // namespace orvane::desktop
