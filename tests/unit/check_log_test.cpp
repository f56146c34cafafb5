// Unit tests of check-log's pure modules: how a name is shown, what line ends are
// said, and the names of a listing. What the steps find is pinned by the golden
// logs of tests/check_log/cases/.
#include <doctest/doctest.h>

#include <string>
#include <string_view>

#include "fixes.h"
#include "line_ends.h"
#include "listing_names.h"
#include "shown.h"

using namespace std::string_literals;

TEST_CASE("a name is shown escaped, quoted and cut whole characters at a time") {
  struct Row {
    std::string in;
    const char* quoted;  // as a message quotes it
    const char* path;    // as FILE is shown: escaped, not quoted
  };
  const Row rows[] = {
      {"plain", "'plain'", "plain"},
      {"", "''", ""},
      {"it's a\\b", "'it\\'s a\\\\b'", "it's a\\b"},
      {"tab\there\rcr", "'tab\\there\\rcr'", "tab\\there\\rcr"},
      {"nul\0del\x7f"s, "'nul\\x00del\\x7f'", "nul\\x00del\\x7f"},
      {"\x1b[31m", "'\\x1b[31m'", "\\x1b[31m"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'", "caf\xc3\xa9"},                    // U+00E9 as it is
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "'\xe2\x82\xac\xf0\x9f\x98\x80'",  // U+20AC, U+1F600
       "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xc2\x85", "'\\xc2\\x85'", "\\xc2\\x85"},                // U+0085, a C1 control
      {"\xc2\xa0", "'\xc2\xa0'", "\xc2\xa0"},                    // U+00A0, just past them
      {"\xe2\x80\xae", "'\\xe2\\x80\\xae'", "\\xe2\\x80\\xae"},  // U+202E, right-to-left override
      {"\xe2\x80\xaf", "'\xe2\x80\xaf'", "\xe2\x80\xaf"},        // U+202F, past the bidi controls
      {"\xef\xbb\xbf", "'\\xef\\xbb\\xbf'", "\\xef\\xbb\\xbf"},  // U+FEFF, a byte-order mark
      {"\xef\xbf\xbe", "'\\xef\\xbf\\xbe'", "\\xef\\xbf\\xbe"},  // U+FFFE, a noncharacter
      {"\xc0\xaf", "'\\xc0\\xaf'", "\\xc0\\xaf"},                // an overlong '/'
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe2\x82", "'\\xe2\\x82'", "\\xe2\\x82"},        // cut short by the end
      {"\xe2\x28\xa1", "'\\xe2(\\xa1'", "\\xe2(\\xa1"},  // a byte that continues nothing
  };
  for (const Row& row : rows) {
    CAPTURE(row.in);
    std::string quoted;
    append_quoted(quoted, row.in);
    CHECK(quoted == row.quoted);
    CHECK(shown_path(row.in) == row.path);
  }
}

TEST_CASE("a long name is cut at the most quoted, never inside a character") {
  std::string quoted;
  append_quoted(quoted, std::string(kMostQuoted + 1, 'a'));
  CHECK(quoted == "'" + std::string(kMostQuoted, 'a') + "'... (201 bytes)");

  // A three-byte character that would end past the limit is left out whole.
  const std::string name = std::string(kMostQuoted - 1, 'a') + "\xe2\x82\xac";
  std::string cut;
  CHECK(append_escaped(cut, name, true, kMostQuoted) == kMostQuoted - 1);
  CHECK(cut == std::string(kMostQuoted - 1, 'a'));
  std::string shown;
  Text(shown) << Shown{name};
  CHECK(shown == std::string(kMostQuoted - 1, 'a') + "... (202 bytes)");
}

TEST_CASE("CR LF is said once, and past the end of the run lines read without it") {
  LineEnds ends;
  CHECK_FALSE(ends.saw_first("$ cd /\r"));
  CHECK_FALSE(ends.saw_line(2, "$ ls\r"));
  const auto advice = ends.saw_return_feed("dir a\r");
  REQUIRE(advice);
  CHECK(advice->column == 6);
  CHECK(advice->message ==
        "the line ends in CR LF (Windows line ends): sed 's/\\r$//' converts the log");
  CHECK_FALSE(ends.saw_return_feed("dir b\r"));
  CHECK(ends.as_read("$ cd a\r") == "$ cd a\r");  // the executable's own reading
  ends.run_ended();
  CHECK(ends.as_read("$ cd a\r\r") == "$ cd a");

  LineEnds twice;
  const auto several = twice.saw_return_feed("dir a\r\r");
  REQUIRE(several);
  CHECK(several->column == 6);
  CHECK(several->message.find("sed 's/\\r*$//'") != std::string::npos);
}

TEST_CASE("carriage returns alone are said where a step finds them") {
  SUBCASE("in a command line") {
    LineEnds ends;
    const auto advice = ends.saw_line(2, "$ ls\r$ cd a");
    REQUIRE(advice);
    CHECK(advice->column == 5);
    CHECK(ends.alone_said_on(2));
    CHECK_FALSE(ends.saw_line(3, "$ ls\r$ cd b"));  // once
    CHECK_FALSE(ends.saw_return_feed("dir a\r"));
  }
  SUBCASE("a listing line is left to its step") {
    LineEnds ends;
    CHECK_FALSE(ends.saw_line(3, "dir a\rdir b"));
    const auto advice = ends.check_dir("dir a\rdir b", "a\rdir b");
    REQUIRE(advice);
    CHECK(advice->column == 6);
  }
  SUBCASE("a file line only where it has a finding") {
    LineEnds quiet;
    CHECK_FALSE(quiet.saw_line(3, "12\rb"));
    CHECK_FALSE(quiet.check_file("12\rb", false));
    LineEnds found;
    CHECK_FALSE(found.saw_line(3, "12 a\r13 b"));
    const auto advice = found.check_file("12 a\r13 b", true);
    REQUIRE(advice);
    CHECK(advice->column == 5);
  }
  SUBCASE("in the first line, said once the next read tells whether more follows") {
    LineEnds ends;
    CHECK(ends.saw_first("$ cd /\r$ ls"));
    CHECK(ends.first_pending());
    const LineEndAdvice advice = ends.first_advice(false);
    CHECK(advice.column == 7);
    CHECK(advice.message.find("it is all one line") != std::string::npos);
    CHECK_FALSE(ends.first_pending());
  }
}

TEST_CASE("a listing's names: the first line that gave each, files copied, long names too") {
  ListingNames names;
  names.clear(10);
  std::string file = "a.txt";
  CHECK(names.find_or_add(file, 11, false, 5) == nullptr);
  file = "zzzzz";  // the line's buffer is reused: the name was copied
  const ListingNames::Entry* again = names.find_or_add("a.txt", 14, true, 0);
  REQUIRE(again != nullptr);
  CHECK(names.line_of(*again) == 11);
  CHECK_FALSE(again->is_dir);
  CHECK(ListingNames::size_of(*again) == 5);  // kept before the name's copy

  // Names of the long kind, alone of their length and then two of one length.
  const std::string first(2000, 'x');
  std::string second(2000, 'x');
  second.back() = 'y';
  CHECK(names.find_or_add(first, 15, false, 1) == nullptr);
  CHECK(names.find(second) == nullptr);
  CHECK(names.find_or_add(second, 16, false, 2) == nullptr);
  REQUIRE(names.find(first) != nullptr);
  CHECK(names.line_of(*names.find(first)) == 15);
  REQUIRE(names.find(second) != nullptr);
  CHECK(names.line_of(*names.find(second)) == 16);

  names.clear(20);
  CHECK(names.find("a.txt") == nullptr);
  CHECK(names.find(first) == nullptr);
}

namespace {

// The diff of `log` with `make` applied to its fixes, for a file named `path`.
template <typename Make>
std::string diff_of(std::string_view log, Make make, std::string_view path = "f") {
  Fixes fixes;
  fixes.keep_for(log);
  make(fixes);
  return fixes.diff(path);
}

}  // namespace

TEST_CASE("a diff names its file as patch and git apply read it") {
  struct Row {
    std::string path;
    const char* header;  // the first line of the diff
  };
  const Row rows[] = {
      {"dir/x.log", "--- a/dir/x.log"},
      {"caf\xc3\xa9.log", "--- a/caf\xc3\xa9.log"},
      {"my log", "--- \"a/my log\""},
      {"x\ty", "--- \"a/x\\ty\""},
      {"a\nb", "--- \"a/a\\nb\""},
      {"q\"\\", "--- \"a/q\\\"\\\\\""},
      {"\x01\x1f\x7f", "--- \"a/\\001\\037\\177\""},
  };
  for (const Row& row : rows) {
    CAPTURE(row.path);
    const std::string diff = diff_of(
        "x\n", [](Fixes& f) { f.replace(1, {"y"}); }, row.path);
    CHECK(diff.substr(0, diff.find('\n')) == row.header);
  }
}

TEST_CASE("a diff's hunks: context, runs of changes, shifted starts, an empty side") {
  std::string log;
  for (int line = 1; line <= 15; ++line) log += std::to_string(line) + "\n";
  CHECK(diff_of(log,
                [](Fixes& f) {
                  f.replace(2, {"2a", "2b"});
                  f.replace(14, {"X"});
                }) ==
        "--- a/f\n+++ b/f\n"
        "@@ -1,5 +1,6 @@\n 1\n-2\n+2a\n+2b\n 3\n 4\n 5\n"
        "@@ -11,5 +12,5 @@\n 11\n 12\n 13\n-14\n+X\n 15\n");
  CHECK(diff_of("a\n", [](Fixes& f) { f.remove(1); }) == "--- a/f\n+++ b/f\n@@ -1,1 +0,0 @@\n-a\n");
  CHECK(diff_of("a\nb", [](Fixes& f) { f.replace(2, {"c"}); }) ==
        "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
        "\\ No newline at end of file\n");
  CHECK(diff_of("a\nb\n", [](Fixes& f) { f.insert_before(2, "$ ls"); }) ==
        "--- a/f\n+++ b/f\n@@ -1,2 +1,3 @@\n a\n-b\n+$ ls\n+b\n");
  CHECK(diff_of("a\n", [](Fixes& f) { f.replace(1, {"a"}); }).empty());  // nothing changes
  // Six unchanged lines between two changes are the context of both: one hunk, as diff -u
  // gives it; seven make two.
  const auto hunks = [&](int second) {
    const std::string diff = diff_of(log, [&](Fixes& f) {
      f.replace(2, {"x"});
      f.replace(static_cast<std::uint64_t>(second), {"y"});
    });
    std::size_t count = 0;
    for (std::size_t at = diff.find("\n@@ "); at != std::string::npos;
         at = diff.find("\n@@ ", at + 1)) {
      ++count;
    }
    return count;
  };
  CHECK(hunks(9) == 1);
  CHECK(hunks(10) == 2);
  CHECK(diff_of("a\nb", [](Fixes& f) { f.replace(1, {"c"}); }) ==
        "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-a\n+c\n b\n\\ No newline at end of file\n");
}

TEST_CASE("a diff converts line ends as the advice says") {
  const auto converted = [](std::string_view log, Conversion conversion) {
    return diff_of(log, [&](Fixes& f) {
      f.replace(2, {"1 c"});
      f.replace(1, {"zzz"});  // read as one line with returns alone: not made there
      f.convert_ends(conversion);
    });
  };
  CHECK(converted("$ cd /\r$ ls\rdir a\r\n1 b\n", Conversion::kReturnsToFeeds) ==
        "--- a/f\n+++ b/f\n@@ -1,2 +1,4 @@\n-$ cd /\r$ ls\rdir a\r\n-1 b\n+$ cd /\n+$ ls\n+dir a\n"
        "+1 c\n");
  const auto ends = [](std::string_view log, Conversion conversion) {
    return diff_of(log, [&](Fixes& f) { f.convert_ends(conversion); });
  };
  CHECK(ends("\r\n", Conversion::kReturnsToFeeds) == "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n-\r\n+\n");
  CHECK(ends("dir a\r\r\n", Conversion::kStripReturns) ==
        "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n-dir a\r\r\n+dir a\n");
  CHECK(ends("dir a\r\r\n", Conversion::kStripReturn) ==
        "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n-dir a\r\r\n+dir a\r\n");
  CHECK(ends("dir a\n", Conversion::kStripReturn).empty());
}
