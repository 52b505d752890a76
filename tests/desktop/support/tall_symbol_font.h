#pragma once
// A font whose one glyph (a square) stands for the picture characters of the agent's buttons
// and whose line is five times as high as its size, as the stand-in for the emoji font under
// Wine had it. While a TallSymbolFallback lives, the UI font ("Segoe UI") falls back to it for
// every character its first stand-in (DejaVu Sans) lacks.
#include <QString>
#include <QStringList>

namespace orvane::test {

class TallSymbolFallback {
 public:
  TallSymbolFallback();
  ~TallSymbolFallback();
  TallSymbolFallback(const TallSymbolFallback&) = delete;
  TallSymbolFallback& operator=(const TallSymbolFallback&) = delete;

  // The characters the font has: U+E000 (private use, in no other font) and the buttons'
  // pictures.
  static const QStringList& symbols();
  bool loaded() const { return id_ >= 0; }

 private:
  int id_ = -1;
  QStringList saved_;
};

}  // namespace orvane::test
