/*
 * Builds SVG markup by appending to strings. Path data is collected first in a PathData, which
 * keeps the last rounded point so that later points can be written as differences, and
 * Document::path then copies the finished text into the document. The Document constructor writes
 * the opening svg tag and finish() the closing one, so elements and balanced groups go between the
 * two.
 */
#include "svg.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tx::plot {

namespace {

// Hundredths of a millimetre from sheet millimetres; SVG's y runs down.
std::int64_t hundredths(double v) { return std::llround(v * 100.0); }

// q hundredths as the shortest decimal: 150 -> "1.5", -5 -> "-.05", 0 -> "0".
void appendhundredths(std::string& out, std::int64_t q) {
  // The sign is written first because a whole part of zero is left out: -5 has whole 0 and would
  // otherwise lose its minus.
  if (q < 0) {
    out += '-';
    q = -q;
  }
  const std::int64_t whole = q / 100;
  const int frac = static_cast<int>(q % 100);
  if (whole != 0 || frac == 0) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    out.append(digits, end);
  }
  if (frac != 0) {
    out += '.';
    // The tens digit is written even when it is 0, so 5 gives ".05"; a last 0 is dropped, so 50
    // gives ".5".
    out += static_cast<char>('0' + frac / 10);
    if (frac % 10 != 0) out += static_cast<char>('0' + frac % 10);
  }
}

}  // namespace

void PathData::pair(std::int64_t dx, std::int64_t dy) {
  // A separator is needed only between two numbers: a command letter or the minus of dy already
  // separates, so 150 and -5 after "l" give "l1.5-.05".
  if (!after_command_) text_ += ' ';
  appendhundredths(text_, dx);
  if (dy >= 0) text_ += ' ';
  appendhundredths(text_, dy);
  after_command_ = false;
}

void PathData::moveto(Point p) {
  const std::int64_t qx = hundredths(p.x), qy = -hundredths(p.y);
  // The first moveto is absolute; "m" after that is relative to the last point written, and
  // the pairs after it are implicit relative linetos.
  text_ += open_ ? 'm' : 'M';
  after_command_ = true;
  if (open_)
    pair(qx - qx_, qy - qy_);
  else
    pair(qx, qy);
  // Keeping the rounded point, not p itself, makes the differences add up exactly, so rounding
  // errors do not build up along a line.
  qx_ = qx;
  qy_ = qy;
  open_ = true;
  text_ += 'l';
  after_command_ = true;
}

void PathData::lineto(Point p) {
  const std::int64_t qx = hundredths(p.x), qy = -hundredths(p.y);
  if (qx == qx_ && qy == qy_) return;
  pair(qx - qx_, qy - qy_);
  qx_ = qx;
  qy_ = qy;
}

void PathData::dot(Point p) {
  moveto(p);
  // The zero pair is written directly because lineto would drop a point equal to the last.
  text_ += '0';
  text_ += ' ';
  text_ += '0';
  after_command_ = false;
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value such as -0.001 prints as "-0.00" and is stripped to "-0".
  if (s == "-0") s = "0";
  return s;
}

Document::Document(Box page) {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  out_ += number(page.width(), 3) + "mm\" height=\"" + number(page.height(), 3) + "mm\" viewBox=\"";
  // The view box starts at the top edge, which is -ymax once y is negated.
  out_ += number(page.xmin, 3) + ' ' + number(-page.ymax, 3) + ' ' + number(page.width(), 3) + ' ' +
          number(page.height(), 3) + "\">\n";
}

void Document::open_group(std::string_view attributes) {
  out_ += "<g ";
  out_ += attributes;
  out_ += ">\n";
}

void Document::close_group() { out_ += "</g>\n"; }

void Document::path(const PathData& data, std::string_view attributes) {
  if (data.empty()) return;
  out_ += "<path ";
  out_ += attributes;
  out_ += " d=\"";
  out_ += data.text();
  out_ += "\"/>\n";
}

void Document::text(Point p, std::string_view content, std::string_view attributes) {
  out_ += "<text x=\"" + number(p.x) + "\" y=\"" + number(-p.y) + "\" ";
  out_ += attributes;
  out_ += '>';
  out_ += escaped(content);
  out_ += "</text>\n";
}

void Document::text(Point p, double degrees, std::string_view content,
                    std::string_view attributes) {
  // SVG's positive angles turn clockwise on the page, hence the negated angle; translating first
  // makes p the centre of the turn.
  if (std::abs(degrees) < 1e-9) return text(p, content, attributes);
  out_ += "<text transform=\"translate(" + number(p.x) + ' ' + number(-p.y) + ") rotate(" +
          number(-degrees, 2) + ")\" ";
  out_ += attributes;
  out_ += '>';
  out_ += escaped(content);
  out_ += "</text>\n";
}

void Document::rect(Box box, std::string_view attributes) {
  out_ += "<rect x=\"" + number(box.xmin) + "\" y=\"" + number(-box.ymax) + "\" width=\"" +
          number(box.width()) + "\" height=\"" + number(box.height()) + "\" ";
  out_ += attributes;
  out_ += "/>\n";
}

std::string Document::finish() {
  out_ += "</svg>\n";
  // The text is moved out, so this is the last call on a document.
  return std::move(out_);
}

}  // namespace tx::plot
