// The file reader: how 128-byte reads cut a file into list lines, a read error, and the reading
// mode in the program (the section question, the list given back exactly, an empty path).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../files/fixture.h"
#include "results/reader.h"
#include "shell/shell.h"
#include "shell_fixture.h"

namespace {

using shelltest::list_lines;
using shelltest::ProgramRun;

// Checks the reader at two levels. ShellReaderPieces calls READPIECE directly on a file in a
// temporary tree and compares the pieces through show(), which gives each one's length and makes
// CR and LF visible. ShellReader runs the whole program: a step fills the results list and posts a
// command, which is handled only after the step returns, so the next step checks the outcome.
// Those tests end by closing the reading and then cancelling; otherwise the program would wait
// again and OutOfSteps would be thrown.
std::string show(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& p : pieces) {
    out += "[" + std::to_string(p.size()) + ":";
    for (char c : p) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    out += "]";
  }
  return out;
}

class ShellReaderPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.map_as_c();
    // The fill shows later which bytes READPIECE wrote. It is set once per test, so a stray write
    // by one case still shows after the following ones.
    std::memset(buffer, 0xAA, sizeof buffer);
    FILE_BUFFER = buffer;
  }
  void TearDown() override {
    // The buffer belongs to this fixture object, so the global pointer must not outlive it.
    FILE_BUFFER = nullptr;
    dosfs::reset();
  }

  // Every piece READPIECE cuts from the file, as the list would show it (up to its zero byte).
  std::vector<std::string> pieces(const std::string& contents) {
    tree.wfile("F.TXT", contents);
    const HFILE file = _lopen("C:\\F.TXT", OF_READ);
    EXPECT_NE(file, HFILE_ERROR);
    std::vector<std::string> out;
    // A result of 0 or less ends the file; the guard stops the loop if that never comes. The
    // string is built up to the first zero byte, so each piece must be terminated.
    for (int guard = 0; guard < 10000 && READPIECE(file) > 0; ++guard) {
      out.emplace_back(reinterpret_cast<const char*>(FILE_BUFFER));
    }
    _lclose(file);
    return out;
  }

  files_test::TempTree tree;
  uint8_t buffer[FILE_BUFFER_SIZE];
};

TEST_F(ShellReaderPieces, LinesAndPiecesOf128Bytes) {
  const std::string a126(126, 'a'), b127(127, 'b'), c300(300, 'c');
  std::string lf_only;
  for (int i = 0; i < 100; ++i) lf_only += "ab\n";  // 300 bytes
  // One read takes at most 128 bytes, and only a CR LF pair inside it ends a line. 126 characters
  // plus CR LF make exactly 128; with 127 the CR is byte 128, so the pair is split and the LF
  // opens the next piece. The zero-byte case gives its length, 9, because the literal would
  // otherwise stop at the zero.
  struct Case {
    const char* name;
    std::string contents;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty file", "", {}},
      {"short lines, an empty one among them", "one\r\ntwo\r\n\r\nthree\r\n", {"one", "two", "", "three"}},
      {"text after the last line end", "one\r\ntail", {"one", "tail"}},
      {"126 characters fit one read with their CR LF", a126 + "\r\nnext\r\n", {a126, "next"}},
      {"300 characters as 128, 128 and 44", c300 + "\r\nx", {c300.substr(0, 128), c300.substr(128, 128), c300.substr(256), "x"}},
      {"127 characters keep their CR, the next line starts with LF", b127 + "\r\nnext\r\n", {b127 + "\r", "\nnext"}},
      {"line feeds alone do not end a line", lf_only, {lf_only.substr(0, 128), lf_only.substr(128, 128), lf_only.substr(256)}},
      {"a carriage return alone does not end a line", "a\rb\r\nc", {"a\rb", "c"}},
      {"a zero byte ends the list line early", std::string("ab\0cd\r\nef", 9), {"ab", "ef"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(pieces(c.contents)), show(c.expected)) << c.name;
    // A full piece fills bytes 0 to 127 and its zero byte is 128, so 129 is the first that must
    // keep the fill.
    for (int i = 129; i < FILE_BUFFER_SIZE; ++i) {
      ASSERT_EQ(buffer[i], 0xAA) << c.name << ": byte " << i << " written";
    }
  }
}

TEST_F(ShellReaderPieces, ReadErrorEndsTheReadingAsTheEndOfTheFile) {
  tree.wfile("F.TXT", "one\r\ntwo\r\nthree\r\n");
  const HFILE file = _lopen("C:\\F.TXT", OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  dosfs::Faults faults;
  // The first read still delivers "one"; the second fails, so "two" and "three" never appear and
  // the loop ends without a separate error result.
  faults.fail_read_number = 2;
  dosfs::set_faults(faults);
  std::vector<std::string> out;
  for (int guard = 0; guard < 100 && READPIECE(file) > 0; ++guard) {
    out.emplace_back(reinterpret_cast<const char*>(FILE_BUFFER));
  }
  _lclose(file);
  EXPECT_EQ(show(out), show({"one"}));
}

// ---- the reading mode in the program

void fill_list(const std::vector<std::string>& lines) {
  SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
  for (const std::string& line : lines) SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

// The results list allows multiple selection, hence LB_SETSEL with the line's index. The line must
// be selected before the posted command is handled.
void read_line(int index) {
  SendMessage(FOUNDWND, LB_SETSEL, TRUE, index);
  SetFocus(FOUNDWND);
  shelltest::post_command(IDGOREAD);
}

class ShellReader : public ::testing::Test {
 protected:
  void TearDown() override { dosfs::reset(); }
  int start() {
    // run.start() resets the window system, not the drive map.
    tree.map_as_c();
    return run.start();
  }
  files_test::TempTree tree;
  // Declared after the tree, so it is destroyed first and the program is reset while the files
  // still exist.
  ProgramRun run;
};

TEST_F(ShellReader, ClosingGivesBackTheWholeListInOrder) {
  std::vector<std::string> before;
  for (int i = 0; i < 40; ++i) before.push_back("C:\\F" + std::to_string(i) + ".TXT");
  before.push_back("");
  tree.wfile("F7.TXT", "seven\r\n");
  MAXBEST = 5;
  run.steps = {
      [&] {
        // Set inside the step because start() resets MAXBEST to 0. Five is far below the 41 lines
        // of the list, so a restore limited to MAXBEST lines would fail the comparison.
        MAXBEST = 5;  // as a best-match search of five would have left it
        fill_list(before);
        read_line(7);
      },
      [&] {
        EXPECT_TRUE(INREAD);
        EXPECT_EQ(list_lines(FOUNDWND), std::vector<std::string>{"seven"});
        EXPECT_EQ(shelltest::text_of(MESSAGEWND), "C:\\F7.TXT");
        EXPECT_EQ(shelltest::text_of(CANCELWND), "&Close File");
        EXPECT_FALSE(IsWindowEnabled(EDITWND));
        EXPECT_EQ(run.host.beeps, 1);
        // While a file is shown this command closes it and the program goes on; sent again in the
        // next step, outside the reading mode, it ends the program.
        shelltest::post_command(IDCANCEL_);
      },
      [&] {
        EXPECT_FALSE(INREAD);
        EXPECT_EQ(list_lines(FOUNDWND), before);
        EXPECT_EQ(shelltest::text_of(MESSAGEWND), "Alt-r or Doubleclick to Read File");
        EXPECT_EQ(shelltest::text_of(CANCELWND), "&Cancel");
        EXPECT_TRUE(IsWindowEnabled(EDITWND));
        EXPECT_EQ(GetFocus(), FOUNDWND);
        shelltest::post_command(IDCANCEL_);
      },
  };
  EXPECT_EQ(start(), 0);
}

TEST_F(ShellReader, SectionQuestion) {
  // A list of four lines at most; the file has ten.
  std::string contents;
  for (int i = 0; i < 10; ++i) contents += "line" + std::to_string(i) + "\r\n";
  tree.wfile("BIG.TXT", contents);
  // Each answer gets its own ProgramRun, so message boxes, queued answers and steps do not carry
  // over. It bypasses the fixture's start(), so the drive is mapped again before each run.
  for (int answer : {IDNO, IDYES}) {
    const std::string name = answer == IDYES ? "yes" : "no";
    std::vector<std::string> shown;
    std::string status_at_question;
    ProgramRun local;
    local.steps = {
        [&] {
          winsys::set_listbox_capacity(4);
          // The results list was made before the capacity changed: read into a list made after.
          DestroyWindow(FOUNDWND);
          // The new handle goes back into FOUNDWND with the same IDFOUND, so fill_list(),
          // read_line() and the program all use this list.
          FOUNDWND = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_EXTENDEDSEL | LBS_NOTIFY, 5,
                                  115, 600, 300, WINDOW, IDFOUND, HINSTANCE_, nullptr);
          fill_list({"C:\\BIG.TXT"});
          local.host.queue_answer(answer);
          local.host.queue_answer(IDNO);
          local.host.on_message_box = [&](const headless::MessageBoxRecord&) {
            status_at_question = shelltest::text_of(MESSAGEWND);
          };
          read_line(0);
        },
        [&] {
          shown = list_lines(FOUNDWND);
          shelltest::post_command(IDCANCEL_);
        },
        [&] { shelltest::post_command(IDCANCEL_); },
    };
    tree.map_as_c();
    EXPECT_EQ(local.start(), 0) << name;
    std::vector<std::string> texts;
    for (const auto& b : local.host.message_boxes) {
      texts.push_back(b.text + " | " + b.caption + " | " + std::to_string(b.style));
    }
    EXPECT_EQ(status_at_question, "Reading File ...   PLEASE WAIT") << name;
    if (answer == IDNO) {
      EXPECT_EQ(shown, (std::vector<std::string>{"line0", "line1", "line2", "line3"})) << name;
      EXPECT_EQ(texts, std::vector<std::string>{"Load Next Section ??? | Cannot Load Entire File | 292"}) << name;
    } else {
      // The next section replaces the first one instead of being added to it.
      EXPECT_EQ(shown, (std::vector<std::string>{"line4", "line5", "line6", "line7"})) << name;
      EXPECT_EQ(texts.size(), 2u) << name;
    }
  }
}

TEST_F(ShellReader, EmptyBestMatchLineOpensNothing) {
  run.steps = {
      [&] {
        fill_list({"C:\\A.TXT", ""});
        read_line(1);
      },
      [&] {
        EXPECT_TRUE(INREAD);
        EXPECT_TRUE(list_lines(FOUNDWND).empty());
        EXPECT_EQ(shelltest::text_of(MESSAGEWND), "");
        // A file that opens also gives one beep, so the beep does not tell the two apart.
        EXPECT_EQ(run.host.beeps, 1);
        EXPECT_EQ(dosfs::open_file_count(), 0);
        shelltest::post_command(IDCANCEL_);
      },
      [&] {
        EXPECT_EQ(list_lines(FOUNDWND), (std::vector<std::string>{"C:\\A.TXT", ""}));
        shelltest::post_command(IDCANCEL_);
      },
  };
  EXPECT_EQ(start(), 0);
}

TEST_F(ShellReader, TextResultLineOpensThePathBeforeItsFirstBlank) {
  tree.wfile("NOTES.TXT", "hello there\r\n");
  run.steps = {
      [&] {
        fill_list({"C:\\NOTES.TXT ... hello there"});
        read_line(0);
      },
      [&] {
        EXPECT_EQ(list_lines(FOUNDWND), std::vector<std::string>{"hello there"});
        EXPECT_EQ(shelltest::text_of(MESSAGEWND), "C:\\NOTES.TXT");
        EXPECT_EQ(dosfs::open_file_count(), 0) << "closed before the waiting";
        shelltest::post_command(IDCANCEL_);
      },
      [&] { shelltest::post_command(IDCANCEL_); },
  };
  EXPECT_EQ(start(), 0);
}

}  // namespace
