#include "desktop/company_list_area.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace orvane::desktop {

CompanyListArea::CompanyListArea(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  // A scroll bar that comes and goes would change the entries' width and re-fit the window.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CompanyListArea::set_content(QWidget* frame) {
  content_ = frame;
  setWidget(frame);
  frame->installEventFilter(this);
  fit_content();
}

void CompanyListArea::scroll_units(int units) {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + units * bar->singleStep());
}

QSize CompanyListArea::sizeHint() const {
  return {QScrollArea::sizeHint().width(), REQUESTED_HEIGHT};
}

bool CompanyListArea::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    verticalScrollBar()->setSingleStep(std::max(1, viewport()->height() / 10));
    fit_content();
  }
  return QScrollArea::viewportEvent(event);
}

void CompanyListArea::paintEvent(QPaintEvent* event) {
  // The list is white below its entries too; the style sheets of the enclosing strips make
  // the viewport ignore its own palette, so it is painted here.
  QPainter painter(viewport());
  painter.fillRect(event->rect(), QColor(0xff, 0xff, 0xff));
}

bool CompanyListArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_) {
    if (event->type() == QEvent::LayoutRequest) fit_content();
    if (event->type() == QEvent::Resize) emit contentResized();
  }
  return QScrollArea::eventFilter(watched, event);
}

void CompanyListArea::fit_content() {
  if (!content_) return;
  const int width = viewport()->width();
  const int height = content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                                   : content_->sizeHint().height();
  content_->resize(width, std::max(0, height));
}

}  // namespace orvane::desktop
