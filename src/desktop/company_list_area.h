#pragma once
// The scrollable company list of the main window. Its content frame always has the
// viewport's width and the height its entries ask for, so entries span the card and more
// entries never make the window request more height.
#include <QPointer>
#include <QScrollArea>

namespace orvane::desktop {

class CompanyListArea : public QScrollArea {
  Q_OBJECT

 public:
  // The list's own requested height; with the fixed strips it decides the fitted window height.
  static constexpr int REQUESTED_HEIGHT = 270;

  explicit CompanyListArea(QWidget* parent = nullptr);

  // Takes `frame` as the list's content (ownership passes to the area).
  void set_content(QWidget* frame);
  // Scrolls by whole units (a tenth of the visible height each); negative goes up.
  void scroll_units(int units);

  QSize sizeHint() const override;

 signals:
  // After every size change of the content frame.
  void contentResized();

 protected:
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit_content();

  QPointer<QWidget> content_;
};

}  // namespace orvane::desktop
