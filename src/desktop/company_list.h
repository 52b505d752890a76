#pragma once
// The main window's company list: one entry per active company, open ones first, each with
// its Sync Now button and progress bar, then the note about companies still to be chosen.
// UI thread only.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/connect_controller.h"
#include "sync/sync_progress.h"

class QLabel;
class QTimer;
class QUrl;

namespace orvane::desktop {

class CompanyList : public QWidget {
  Q_OBJECT

 public:
  // `setup_url` gives the portal's address for the note's link at click time; `open_url`
  // opens it.
  CompanyList(std::function<QString()> setup_url, std::function<void(const QUrl&)> open_url,
              QWidget* parent = nullptr);

  // The entries for these results, in the order given. A long list is built a slice at a time,
  // between which the UI thread takes its other events: hundreds of entries built in one go
  // would hold it for seconds. Progress for an entry not yet built is skipped, as for one not
  // shown.
  void show_companies(const ConnectResults& results);
  // Whether the last list given is shown whole and the one before it gone.
  bool is_complete() const {
    return next_entry_ >= pending_.active.size() && note_added_ && removed_.empty();
  }
  // A company entry's bar and status; an entry no longer shown is skipped.
  void show_progress(const std::string& company, const SyncProgress& progress);
  // The entry after a completed sync: "Idle", with the completion as its last sync.
  void show_synced(const std::string& company, std::chrono::system_clock::time_point completed_at);

 signals:
  void syncNowClicked(const orvane::AssignedCompany& company);

 private:
  // The widgets of a shown entry that its progress changes; null once a new list replaced them.
  struct EntryWidgets {
    QPointer<QWidget> fill;  // the filled part of the bar
    QPointer<QLabel> status;
    QPointer<QLabel> last_sync;
  };

  QWidget* build_entry(const AssignedCompany& company, bool is_open);
  // Removes the last list's widgets and builds the next entries, each for at most a slice of
  // time, and then the note; schedules itself again until the list is whole.
  void build_slice();
  // The note under the entries, or the hint of an empty list.
  void add_note();
  QWidget* build_setup_note(bool pending, std::size_t extra, const QString& setup_url);
  void show_bar(const std::string& company, int percent, const QString& status, const char* colour);

  std::function<QString()> setup_url_;
  std::function<void(const QUrl&)> open_url_;
  std::map<std::string, EntryWidgets> entries_;
  // The list being built: the results, the next entry to build and the open names.
  ConnectResults pending_;
  std::size_t next_entry_ = 0;
  std::set<std::string> open_names_;
  // The widgets of the list before, still to be deleted.
  std::vector<QPointer<QWidget>> removed_;
  bool note_added_ = true;
  QTimer* slice_timer_ = nullptr;  // the next slice
};

}  // namespace orvane::desktop
