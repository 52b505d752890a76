// The company list of the main window: one entry per active company, open ones first, each
// with its Sync Now button and progress bar, then the note about companies still to be chosen.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/text_utils.h"
#include "desktop/company_list_area.h"
#include "desktop/label_factory.h"
#include "desktop/orvane_app.h"
#include "desktop/palette.h"
#include "desktop/setup_link.h"
#include "sync/sync_time_text.h"

namespace orvane::desktop {
namespace {

// Renders the company list into co_frame in one go and passes connection and progress reports on
// to the window. show_companies posts render_companies, which fetches the results in list order
// and hands them to show_company_list; that deletes the old widgets, builds an entry per active
// company and ends with a note or a hint. build_company_entry leaves the widgets that progress
// changes in co_progress, keyed by company name. show_progress later finds them there, in a posted
// call of its own, and does nothing when the name has no row or its widgets are gone.
constexpr const char* ENTRY_BG = "#ffffff";

// Filling through the palette colours this box without touching the style of its children; it
// takes effect only together with autoFillBackground.
QWidget* plain_box(QWidget* parent, const char* bg) {
  auto* box = new QWidget(parent);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, QColor(bg));
  box->setPalette(palette);
  box->setAutoFillBackground(true);
  return box;
}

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

// An absent time and an empty text are treated alike, so portal_time_text receives only a text
// with something in it.
QString last_sync_text(const AssignedCompany& company) {
  if (!company.last_sync_at || company.last_sync_at->empty())
    return QStringLiteral("Last sync: Never synced");
  return QStringLiteral("Last sync: ") +
         QString::fromStdString(portal_time_text(*company.last_sync_at));
}

// No layout manages the fill, so its width is whatever the last call set, starting at the track's
// left edge.
void paint_fill(QWidget* fill, int width, const char* colour) {
  fill->setGeometry(0, 0, width, BAR_H);
  fill->setProperty("fill_colour", QString::fromLatin1(colour));
  fill->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QLatin1String(colour)));
}

// Completion is tested first, so 100 percent is green whatever the status says. The error test
// ignores ASCII case and looks at the beginning alone: "Error: timeout" turns the bar red, "Sync
// error" leaves it blue.
const char* progress_colour(int pct, const std::string& status) {
  if (pct >= 100) return "#4ade80";
  if (to_lower_ascii(status).rfind("error", 0) == 0) return "#f87171";
  return "#1464f4";
}

}  // namespace

// Returns the entry for the caller to add to the layout, and registers its progress widgets on the
// way. `is_open` decides the name's colour, the warning line, the button's style and whether it
// can be clicked, and the first status text.
QWidget* OrvaneApp::build_company_entry(QWidget* parent, const AssignedCompany& company,
                                        bool is_open) {
  QWidget* entry = new QWidget(parent);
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
    info->addWidget(
        make_label(head, "lbl_not_open",
                   QStringLiteral("⚠  Not open in TallyPrime — will be skipped during sync"),
                   ui_font(8), "#f59e0b", ENTRY_BG),
        0, Qt::AlignLeft);
  QLabel* last_sync =
      make_label(head, "lbl_last_sync", last_sync_text(company), ui_font(8), "#6b7280", ENTRY_BG);
  info->addWidget(last_sync, 0, Qt::AlignLeft);
  row->addLayout(info, 1);
  row->addSpacing(4);
  // The company is captured by value because the parameter is only a reference into the results of
  // this render, while the button can be clicked long after it.
  QPushButton* sync_now = bar_button(
      head, QStringLiteral("▶ Sync Now"), [this, company] { sync_->sync_company(company); },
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
  // Naming the track in the selector keeps this rule from cascading to the fill inside it.
  track->setStyleSheet(QStringLiteral("QFrame#bar_track { background: #e5e7eb; border: none; }"));
  auto* fill = new QFrame(track);
  fill->setObjectName(QStringLiteral("bar_fill"));
  paint_fill(fill, 0, "#1464f4");
  line->addWidget(track, 0, Qt::AlignVCenter);
  line->addSpacing(8);
  QLabel* status =
      make_label(progress, "lbl_progress_status",
                 is_open ? QStringLiteral("Idle") : QStringLiteral("Skipped — not open in Tally"),
                 ui_font(8), "#9ca3af", ENTRY_BG);
  line->addWidget(status, 1, Qt::AlignVCenter);
  column->addWidget(progress);

  // A second company of the same name would overwrite this row, and progress would then go to the
  // later entry. The bar's full width is stored along, so that show_progress can scale by the row.
  co_progress[company.name] = CompanyProgressRow{track, fill, BAR_W, status, is_open, last_sync};
  return entry;
}

// `pending` chooses the message and makes `extra` irrelevant; without it, `extra` sets both the
// number and the choice between "company" and "companies".
QWidget* OrvaneApp::build_setup_note(QWidget* parent, bool pending, std::size_t extra,
                                     bool with_link) {
  QWidget* holder = plain_box(parent, ENTRY_BG);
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
  // Twice the side margin of 8 comes on top of the 520 left for the text.
  text->setMaximumWidth(520 + 16);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  text->setContentsMargins(8, 6, 8, 6);
  column->addWidget(text);
  // The caller decides from the results whether there is a link, but the address comes from
  // connect_. It is read once now, and the callback reads it afresh whenever it is called.
  if (with_link) {
    auto* link = new SetupLink(
        QString::fromStdString(connect_.setup_url()),
        [this] { return QString::fromStdString(connect_.setup_url()); }, context_.open_url, panel);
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

// Fetches the results at the moment of rendering, so a posted render shows what connect_ holds
// when it runs and not what it held when it was posted.
void OrvaneApp::render_companies() {
  show_company_list(connect_.results_in_list_order());
}

void OrvaneApp::show_company_list(const ConnectResults& results) {
  // Only direct children may be listed here: deleting an entry also deletes its descendants, and
  // the loop would otherwise come to pointers already freed. Each deleted widget drops out of the
  // layout by itself.
  for (QWidget* child : co_frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  // The rows belong to the widgets just deleted; clearing them also drops companies that are no
  // longer in the list.
  co_progress.clear();

  const std::vector<TallyCompany>& open_list = results.open;
  const std::vector<AssignedCompany>& active = results.active;
  const bool pending = results.pending_setup;
  const bool has_url = !results.setup_url.empty();
  // An active company counts as open when an open one has exactly the same name, letter case
  // included.
  std::set<std::string> open_names;
  for (const TallyCompany& company : open_list) open_names.insert(company.name);

  // The label is "Sync All" from two active companies on; none or one gives "Sync Now".
  btn_sync_all->setText(active.size() > 1 ? QStringLiteral("▶  Sync All")
                                          : QStringLiteral("▶  Sync Now"));
  // The cast is unchecked, so co_frame must have been given a QVBoxLayout before the first render.
  auto* entries = static_cast<QVBoxLayout*>(co_frame->layout());
  for (const AssignedCompany& company : active)
    entries->addWidget(build_company_entry(co_frame, company, open_names.count(company.name) != 0));

  // A pending setup brings the note even with no active company. Without it the note needs at
  // least one active company and more open than active ones: 5 open and 3 active report 2 more.
  if (pending || (!active.empty() && open_list.size() > active.size())) {
    // The comparison protects the unsigned subtraction, which is reached with fewer open than
    // active companies when setup is pending.
    const std::size_t extra =
        open_list.size() > active.size() ? open_list.size() - active.size() : 0;
    entries->addWidget(build_setup_note(co_frame, pending, extra, has_url));
  }

  // The hint is for a wholly empty result, a case in which the condition above adds no note.
  if (active.empty() && !pending && open_list.empty()) {
    QLabel* hint = make_label(co_frame, "lbl_hint",
                              QStringLiteral("Click Connect to detect companies from TallyPrime."),
                              ui_font(9), "#9ca3af", ENTRY_BG);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hint->setContentsMargins(10, 6, 10, 6);
    entries->addWidget(hint);
  }
}

void OrvaneApp::show_connecting() {
  set_status("Connecting…", "#fcd34d");
}

void OrvaneApp::show_companies() {
  post_to_ui([this] { render_companies(); });
}

void OrvaneApp::show_connected(std::size_t active_count) {
  set_status("TallyPrime Connected  (" + std::to_string(active_count) + " active company found)",
             "#4ade80");
}

void OrvaneApp::show_not_connected(const std::string& message) {
  // The cut is made at 55 code points, so a multi-byte character is not split. utf8_prefix gives a
  // view into `message`, which is copied into a string here before the texts are joined.
  set_status("Not connected: " + std::string(utf8_prefix(message, 55)), "#f87171");
}

void OrvaneApp::show_progress(const std::string& company_name, int pct, const std::string& status) {
  // The name and status are captured by value, as the caller's strings may be gone by the time the
  // posted call runs. The row is looked up inside it, so a render that came in between is taken
  // into account.
  post_to_ui([this, company_name, pct, status] {
    const auto it = co_progress.find(company_name);
    if (it == co_progress.end()) return;
    const CompanyProgressRow& row = it->second;
    if (!row.fill || !row.status) return;  // destroyed by a render in the meantime
    // The multiplication comes first so that integer division does not lose the share: a width of
    // 200 at 33 percent gives 66. Values below 0 or above 100 are drawn as an empty or a full bar.
    const int width = row.width * std::clamp(pct, 0, 100) / 100;
    paint_fill(row.fill, width, progress_colour(pct, status));
    // An empty status moves the bar and leaves the text already shown.
    if (!status.empty()) row.status->setText(QString::fromStdString(status));
  });
}

}  // namespace orvane::desktop
