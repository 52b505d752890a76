#pragma once
// The application-wide mouse-wheel rule: the wheel scrolls the company list wherever the
// pointer is in any of the agent's windows.
#include <QObject>
#include <QPointer>

namespace orvane::desktop {

class CompanyListArea;

// Units to scroll for a wheel delta: delta / 120 with the sign inverted, truncated toward
// zero (+120 -> -1, one unit up; -240 -> +2; |delta| < 120 -> 0).
int wheel_units(int delta);

// Installed on the application while it lives; takes every wheel event aimed at a widget.
class WheelToCompanyList : public QObject {
  Q_OBJECT

 public:
  explicit WheelToCompanyList(CompanyListArea* list);
  ~WheelToCompanyList() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<CompanyListArea> list_;
};

}  // namespace orvane::desktop
