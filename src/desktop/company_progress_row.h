#pragma once
// The widgets of one rendered company entry that progress updates need.
#include <QPointer>

class QLabel;
class QWidget;

namespace orvane::desktop {

inline constexpr int BAR_W = 240;
inline constexpr int BAR_H = 5;

struct CompanyProgressRow {
  QPointer<QWidget> canvas;  // the bar's track, BAR_W x BAR_H
  QPointer<QWidget> fill;    // the filled part of the bar
  int width = BAR_W;
  QPointer<QLabel> status;  // text right of the bar
  bool is_open = false;     // open in Tally when the list was rendered
  QPointer<QLabel> last_sync_lbl;
};

}  // namespace orvane::desktop
