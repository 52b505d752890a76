#include "desktop/wheel_scroll.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include "desktop/company_list_area.h"

namespace orvane::desktop {

int wheel_units(int delta) {
  return -(delta / 120);
}

WheelToCompanyList::WheelToCompanyList(CompanyListArea* list) : list_(list) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WheelToCompanyList::~WheelToCompanyList() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WheelToCompanyList::eventFilter(QObject* watched, QEvent* event) {
  // The window object passes the event on to its widget; acting on the widget alone scrolls
  // exactly once, and taking the event keeps other widgets from scrolling themselves.
  if (event->type() != QEvent::Wheel || !watched->isWidgetType() || !list_) return false;
  list_->scroll_units(wheel_units(static_cast<QWheelEvent*>(event)->angleDelta().y()));
  return true;
}

}  // namespace orvane::desktop
