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
#include <string>

#include "desktop/connect_controller.h"
#include "sync/sync_progress.h"

class QLabel;
class QUrl;

namespace orvane::desktop {

class CompanyList : public QWidget {
  Q_OBJECT

 public:
  // `setup_url` gives the portal's address for the note's link at click time; `open_url`
  // opens it.
  CompanyList(std::function<QString()> setup_url, std::function<void(const QUrl&)> open_url,
              QWidget* parent = nullptr);

  // The entries for these results, in the order given.
  void show_companies(const ConnectResults& results);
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
  QWidget* build_setup_note(bool pending, std::size_t extra, const QString& setup_url);
  void show_bar(const std::string& company, int percent, const QString& status, const char* colour);

  std::function<QString()> setup_url_;
  std::function<void(const QUrl&)> open_url_;
  std::map<std::string, EntryWidgets> entries_;
};

}  // namespace orvane::desktop
