#include "fixes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "line_ends.h"

namespace {

// Lines of context around each change, as diff -u gives.
constexpr std::size_t kContext = 3;

// `path` as a diff's header names it: in double quotes with C escapes where it
// holds a byte that would end or split the name, a blank too (patch ends a name
// that is not quoted at a blank), else as it is.
std::string header_path(std::string_view prefix, std::string_view path) {
  std::string name = std::string(prefix) + std::string(path);
  const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f || c == '"' || c == '\\';
  });
  if (plain) return name;
  std::string quoted = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      quoted += '\\';
      quoted += static_cast<char>('0' + (byte >> 6));
      quoted += static_cast<char>('0' + ((byte >> 3) & 7));
      quoted += static_cast<char>('0' + (byte & 7));
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// A hunk's range as diff -u writes it: the line before it when it is empty.
std::string range(std::size_t first, std::size_t count) {
  return std::to_string(count == 0 ? first - 1 : first) + "," + std::to_string(count);
}

}  // namespace

void Fixes::keep_for(std::string_view log) {
  keep_ = true;
  while (!log.empty()) {
    const std::size_t feed = log.find('\n');
    lines_.push_back(log.substr(0, feed));
    if (feed == std::string_view::npos) {
      open_end_ = true;
      break;
    }
    log.remove_prefix(feed + 1);
  }
}

void Fixes::replace(std::uint64_t line, std::vector<std::string> lines) {
  note(line);
  if (keep_) replaced_[line] = std::move(lines);
}

void Fixes::insert_before(std::uint64_t line, std::string text) {
  note(line);
  if (keep_) inserted_[line] = std::move(text);
}

void Fixes::fixed_lines(std::size_t line, std::vector<std::string>& out) const {
  out.clear();
  const std::uint64_t number = line + 1;
  const auto inserted = inserted_.find(number);
  const auto replaced = replaced_.find(number);
  // A line that returns alone split is one that was read as one: it takes no
  // other fix.
  if (conversion_ == Conversion::kReturnsToFeeds &&
      lines_[line].find('\r') != std::string_view::npos) {
    out.emplace_back(lines_[line]);
  } else {
    if (inserted != inserted_.end()) out.push_back(inserted->second);
    if (replaced == replaced_.end()) {
      out.emplace_back(lines_[line]);
    } else {
      out.insert(out.end(), replaced->second.begin(), replaced->second.end());
    }
  }
  if (conversion_ == Conversion::kNone) return;
  std::vector<std::string> converted;
  for (const std::string& text : out) {
    if (conversion_ == Conversion::kReturnsToFeeds) {
      std::size_t at = 0;
      for (std::size_t ret; (ret = text.find('\r', at)) != std::string::npos; at = ret + 1) {
        converted.push_back(text.substr(at, ret - at));
      }
      // A return before the line feed ends the line as the feed does: no empty line.
      if (at < text.size() || at == 0) converted.push_back(text.substr(at));
    } else if (conversion_ == Conversion::kStripReturns) {
      converted.emplace_back(without_returns(text));
    } else {
      converted.push_back(!text.empty() && text.back() == '\r' ? text.substr(0, text.size() - 1)
                                                               : text);
    }
  }
  out = std::move(converted);
}

std::string Fixes::diff(std::string_view path) const {
  if (!keep_) return {};
  const std::size_t count = lines_.size();
  // What each line becomes, and which lines change.
  std::vector<std::vector<std::string>> fixed(count);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < count; ++i) {
    fixed_lines(i, fixed[i]);
    if (fixed[i].size() != 1 || fixed[i][0] != lines_[i]) changed.push_back(i);
  }
  if (changed.empty()) return {};
  const bool new_open_end = open_end_ && !fixed[count - 1].empty();
  std::string out = "--- " + header_path("a/", path) + "\n+++ " + header_path("b/", path) + "\n";
  constexpr std::string_view kNoFeed = "\\ No newline at end of file\n";
  std::int64_t shift = 0;  // new lines less old ones, in the hunks before
  for (std::size_t next = 0; next < changed.size();) {
    // A hunk: the changes whose contexts meet, and the context around them.
    std::size_t last = next;
    // As diff -u: one hunk while no more than twice the context lies between changes.
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kContext + 1) {
      ++last;
    }
    const std::size_t first_line = changed[next] >= kContext ? changed[next] - kContext : 0;
    const std::size_t end_line = std::min(count, changed[last] + kContext + 1);
    std::string body;
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    for (std::size_t i = first_line; i < end_line;) {
      if (fixed[i].size() == 1 && fixed[i][0] == lines_[i]) {
        body.append(" ").append(lines_[i]).append("\n");
        if (i + 1 == count && open_end_) body.append(kNoFeed);
        ++old_count;
        ++new_count;
        ++i;
        continue;
      }
      // A run of changed lines, as diff -u gives it: the old lines, then the new.
      std::size_t run_end = i;
      while (run_end < end_line &&
             !(fixed[run_end].size() == 1 && fixed[run_end][0] == lines_[run_end])) {
        ++run_end;
      }
      for (std::size_t k = i; k < run_end; ++k) {
        body.append("-").append(lines_[k]).append("\n");
        if (k + 1 == count && open_end_) body.append(kNoFeed);
        ++old_count;
      }
      for (std::size_t k = i; k < run_end; ++k) {
        for (const std::string& text : fixed[k]) {
          body.append("+").append(text).append("\n");
          ++new_count;
        }
      }
      if (run_end == count && new_open_end) body.append(kNoFeed);
      i = run_end;
    }
    out.append("@@ -")
        .append(range(first_line + 1, old_count))
        .append(" +")
        .append(range(static_cast<std::size_t>(static_cast<std::int64_t>(first_line + 1) + shift),
                      new_count))
        .append(" @@\n")
        .append(body);
    shift += static_cast<std::int64_t>(new_count) - static_cast<std::int64_t>(old_count);
    next = last + 1;
  }
  return out;
}
