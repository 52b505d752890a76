#pragma once
// The desktop tests share one QApplication on the offscreen platform, created before the
// first test by a global test environment.
#include <QString>
#include <functional>
#include <ostream>

// Readable QString values in test failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace orvane::test {

// Processes events until `done` holds or `timeout_ms` passes; returns `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

// Processes the events that are due now, several rounds (posted calls may post more).
void process_events();

}  // namespace orvane::test
