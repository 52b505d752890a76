#pragma once
// The note panel's link to the portal page where the user picks the companies to sync. It shows
// the address as given; a primary click opens the address it is handed at click time, but only
// a web address: anything else from the portal is shown and never handed to the system.
#include <QLabel>
#include <QUrl>
#include <functional>

namespace orvane::desktop {

// The address as a URL when it is an http or https address with a host; empty otherwise.
QUrl web_address(const QString& text);

class SetupLink : public QLabel {
 public:
  // `current_url` gives the address at click time; `open` opens a checked web address.
  SetupLink(const QString& text, std::function<QString()> current_url,
            std::function<void(const QUrl&)> open, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<QString()> current_url_;
  std::function<void(const QUrl&)> open_;
};

}  // namespace orvane::desktop
