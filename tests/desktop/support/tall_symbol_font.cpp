/*
 * Builds a small TrueType font in memory, registers it with Qt and places it behind DejaVu Sans in
 * the substitutes of "Segoe UI" while a TallSymbolFallback lives. font_data writes the tables
 * through Table, takes cmap and name_table as finished blocks and lays them out behind a directory
 * of checksums and offsets. kCodePoints feeds both the character map and symbols(), so tests ask
 * for the characters the font maps.
 */
#include "desktop/support/tall_symbol_font.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

constexpr char32_t kCodePoints[] = {0xE000, 0x23F8,  0x23F9,  0x25B6,
                                    0x2699, 0x1F4BE, 0x1F50C, 0x1F50D};
constexpr const char* kFamily = "OrvaneTallSymbol";
// In font units: ascent plus descent is 5000 against an em of 1000, so at 20 pixels a line takes
// 100.
constexpr int kEm = 1000, kAscent = 4000, kDescent = 1000;

// Big-endian writer of the TrueType tables.
struct Table {
  QByteArray bytes;
  // Writes the low 16 bits, high byte first, and drops anything above them, so lengths and offsets
  // passed here must stay below 65536.
  Table& u16(std::uint32_t v) {
    bytes.append(char(v >> 8)).append(char(v));
    return *this;
  }
  Table& i16(int v) { return u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  Table& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Table& zeros(int n) {
    bytes.append(QByteArray(n, '\0'));
    return *this;
  }
};

// Sums big-endian 32-bit words, wrapping on overflow. The zero padding matches what font_data puts
// after each table.
std::uint32_t checksum(const QByteArray& data) {
  QByteArray padded = data;
  while (padded.size() % 4) padded.append('\0');
  std::uint32_t sum = 0;
  for (qsizetype i = 0; i < padded.size(); i += 4)
    sum += (std::uint32_t(std::uint8_t(padded[i])) << 24) |
           (std::uint32_t(std::uint8_t(padded[i + 1])) << 16) |
           (std::uint32_t(std::uint8_t(padded[i + 2])) << 8) | std::uint8_t(padded[i + 3]);
  return sum;
}

QByteArray cmap() {
  std::vector<char32_t> bmp;
  for (char32_t c : kCodePoints)
    if (c <= 0xFFFF) bmp.push_back(c);
  bmp.push_back(0xFFFF);  // the segment that ends every format 4 table
  const int segments = static_cast<int>(bmp.size());
  Table format4;
  format4.u16(4).u16(16 + 8 * segments).u16(0).u16(2 * segments);
  // The binary search fields need the largest power of two within the segment count: 6 segments
  // give power 4 and log 2, hence 8, 2 and 4.
  int power = 1, log = 0;
  while (power * 2 <= segments) power *= 2, ++log;
  format4.u16(2 * power).u16(log).u16(2 * segments - 2 * power);
  for (char32_t c : bmp) format4.u16(c);
  format4.u16(0);
  for (char32_t c : bmp) format4.u16(c);
  // Code plus delta, modulo 65536, is the glyph: 0xE000 + 0x2001 wraps to 1. The closing 0xFFFF
  // gets glyph 0.
  for (char32_t c : bmp) format4.u16(c == 0xFFFF ? 1 : (1 - c) & 0xFFFF);  // every one: glyph 1
  for (int i = 0; i < segments; ++i) format4.u16(0);
  Table format12;
  const int groups = static_cast<int>(std::size(kCodePoints));
  format12.u16(12).u16(0).u32(16 + 12 * groups).u32(0).u32(groups);
  // Format 12 needs ascending groups, and kCodePoints is not in that order.
  std::vector<char32_t> sorted(std::begin(kCodePoints), std::end(kCodePoints));
  std::sort(sorted.begin(), sorted.end());
  for (char32_t c : sorted) format12.u32(c).u32(c).u32(1);
  Table table;
  table.u16(0).u16(2);
  // Offsets count from the start of cmap: 4 bytes of header and two records of 8 put format 4 at
  // 20.
  table.u16(3).u16(1).u32(4 + 16);
  table.u16(3).u16(10).u32(4 + 16 + format4.bytes.size());
  table.bytes += format4.bytes + format12.bytes;
  return table.bytes;
}

QByteArray name_table() {
  const std::pair<int, std::string> names[] = {
      {1, kFamily}, {2, "Regular"}, {4, kFamily}, {6, kFamily}};
  Table records, strings;
  for (const auto& [id, text] : names) {
    // The last field is the size of strings before this text joins it, so the record must be
    // written first.
    records.u16(3).u16(1).u16(0x409).u16(id).u16(2 * text.size()).u16(strings.bytes.size());
    for (char c : text) strings.u16(static_cast<unsigned char>(c));
  }
  Table table;
  table.u16(0).u16(std::size(names)).u16(6 + records.bytes.size());
  table.bytes += records.bytes + strings.bytes;
  return table.bytes;
}

QByteArray font_data() {
  std::map<std::string, QByteArray> tables;
  Table head;
  head.u32(0x10000).u32(0x10000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(kEm).zeros(16);
  head.i16(0).i16(-kDescent).i16(kEm).i16(kAscent).u16(0).u16(8).i16(2).i16(0).i16(0);
  tables["head"] = head.bytes;
  Table hhea;
  hhea.u32(0x10000).i16(kAscent).i16(-kDescent).i16(0).u16(kEm).i16(0).i16(0).i16(kEm);
  hhea.i16(1).i16(0).i16(0).zeros(8).i16(0).u16(2);
  tables["hhea"] = hhea.bytes;
  Table maxp;
  maxp.u32(0x10000).u16(2).u16(4).u16(1).zeros(20).u16(0);
  tables["maxp"] = maxp.bytes;
  Table os2;
  os2.u16(4).i16(kEm).u16(400).u16(5).u16(0).zeros(20).i16(0).zeros(10).zeros(16);
  os2.bytes.append("TEST");
  os2.u16(0x40 | 0x80).u16(0xE000).u16(0xFFFF).i16(kAscent).i16(-kDescent).i16(0);
  os2.u16(kAscent).u16(kDescent).u32(1).u32(0).i16(500).i16(700).u16(0).u16(32).u16(1);
  tables["OS/2"] = os2.bytes;
  Table hmtx;
  hmtx.u16(kEm).i16(0).u16(kEm).i16(100);
  tables["hmtx"] = hmtx.bytes;
  Table square;  // glyph 1: a square of four points on the curve
  square.i16(1).i16(100).i16(0).i16(900).i16(800).u16(3).u16(0);
  square.bytes.append(QByteArray(4, '\x01'));
  // Steps between points, x before y: (100,0), (100,800), (900,800), (900,0).
  square.i16(100).i16(0).i16(800).i16(0).i16(0).i16(800).i16(0).i16(-800);
  tables["glyf"] = square.bytes;
  Table loca;
  // Short offsets count pairs of bytes: glyph 0 is empty, glyph 1 runs from 0 to 17, which is 34
  // bytes.
  loca.u16(0).u16(0).u16(square.bytes.size() / 2);
  tables["loca"] = loca.bytes;
  tables["cmap"] = cmap();
  tables["name"] = name_table();
  Table post;
  post.u32(0x30000).u32(0).i16(-100).i16(50).u32(0).zeros(16);
  tables["post"] = post.bytes;

  const int count = static_cast<int>(tables.size());
  Table font;
  // The literals hold for 8 to 15 tables; the ten here give 160 - 128 = 32.
  font.u32(0x10000).u16(count).u16(128).u16(3).u16(count * 16 - 128);
  std::uint32_t offset = 12 + 16 * count;
  QByteArray body;
  // The map yields tags in byte order, as the directory requires. Records keep the unpadded size
  // while offsets advance by the padded one.
  for (const auto& [tag, data] : tables) {
    font.bytes.append(tag.c_str(), 4);
    font.u32(checksum(data)).u32(offset).u32(data.size());
    QByteArray padded = data;
    while (padded.size() % 4) padded.append('\0');
    body += padded;
    offset += padded.size();
  }
  return font.bytes + body;
}

}  // namespace

const QStringList& TallSymbolFallback::symbols() {
  static const QStringList list = [] {
    QStringList out;
    for (char32_t c : kCodePoints) out << QString::fromUcs4(&c, 1);
    return out;
  }();
  return list;
}

TallSymbolFallback::TallSymbolFallback()
    : id_(QFontDatabase::addApplicationFontFromData(font_data())),
      saved_(QFont::substitutes(QStringLiteral("Segoe UI"))) {
  // saved_ already holds the old list. Clearing it first keeps older substitutes from coming
  // before these two.
  QFont::removeSubstitutions(QStringLiteral("Segoe UI"));
  QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                             {QStringLiteral("DejaVu Sans"), QString::fromLatin1(kFamily)});
}

TallSymbolFallback::~TallSymbolFallback() {
  // Restores a snapshot, so objects that overlap must end in reverse order of creation.
  QFont::removeSubstitutions(QStringLiteral("Segoe UI"));
  QFont::insertSubstitutions(QStringLiteral("Segoe UI"), saved_);
  if (id_ >= 0) QFontDatabase::removeApplicationFont(id_);
}

}  // namespace orvane::test
