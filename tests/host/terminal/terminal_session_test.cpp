// The terminal session on a pseudo-terminal pair of our own, in a child process of the test
// that is a session of its own (so that a stop the system would apply to an orphaned process
// group is dropped and the session takes the terminal straight back): the kitty keyboard
// flags are popped once for each push, however often the terminal is lent out; a terminal of any
// size is used at a size that can be held.
#include "host/terminal/private/terminal_session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/terminal/private/terminal_canvas.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly {
namespace {

constexpr std::string_view kPush = "\x1b[>1u";
constexpr std::string_view kPop = "\x1b[<u";

int occurrences(std::string_view text, std::string_view part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Everything written on the terminal by a child running `body` on it, until the child ends.
std::string writtenByChild(void (*body)(int terminal_fd), int& status) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::setsid();
    body(slave);
    ::_exit(0);
  }
  ::close(slave);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd readable{master, POLLIN, 0};
    if (::poll(&readable, 1, 200) > 0) {
      const ssize_t count = ::read(master, buffer, sizeof buffer);
      if (count > 0) {
        bytes.append(buffer, static_cast<std::size_t>(count));
        continue;
      }
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      break;
    }
  }
  ::close(master);
  return bytes;
}

TEST(TerminalSession, KeyboardFlagsArePushedAgainAfterEachStopAndPoppedOnceForEachPush) {
  int status = -1;
  const std::string written = writtenByChild(
      [](int fd) {
        TerminalSession session(fd, fd);
        session.pushKeyboardFlags(kPush);
        ::raise(SIGTSTP);  // given back and taken again: popped, pushed again
        ::raise(SIGTSTP);
        session.giveBack();
      },
      status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(occurrences(written, kPush), 3);
  EXPECT_EQ(occurrences(written, kPop), 3);
  // The last word is a pop: the terminal's own flags are as they were.
  EXPECT_GT(written.rfind(kPop), written.rfind(kPush));
}

TEST(TerminalSession, AKilledProcessStillGivesTheTerminalBack) {
  int status = -1;
  const std::string written = writtenByChild(
      [](int fd) {
        TerminalSession session(fd, fd);
        session.pushKeyboardFlags(kPush);
        ::raise(SIGXFSZ);
      },
      status);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << "it ends by the signal";
  EXPECT_EQ(occurrences(written, kPop), 1);
  EXPECT_NE(written.find("\x1b[?1049l"), std::string::npos) << "the main screen";
  EXPECT_NE(written.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
}

TEST(TerminalSession, ATerminalBeyondAnyScreenIsUsedFromItsTopLeftPart) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const winsize huge{65535, 65535, 0, 0};
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &huge), 0);
  {
    TerminalSession session(slave, slave);
    const TerminalSize size = session.size();
    EXPECT_EQ(size.columns, TerminalSession::kMaxTerminalColumns);
    EXPECT_EQ(size.rows, TerminalSession::kMaxTerminalRows);
    // A frame of that size can be made (no allocation of 65535 x 65535 cells).
    TerminalCanvas canvas(cp437Font(), ColorDepth::k16);
    EXPECT_FALSE(canvas.render(CgaAdapter().snapshot(), size).empty());
  }
  ::close(master);
  ::close(slave);
}

int openDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) {
      ++count;
    }
    ::closedir(dir);
  }
  return count;
}

// The event counter, the timer, the epoll set, the job-control pipe and the screen opened again
// for the frames all go with the session, however many sessions come and go.
TEST(TerminalSession, EveryDescriptorItOpensIsClosedWhenItGoes) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int before = openDescriptors();
  for (int i = 0; i < 3; ++i) {
    TerminalSession session(slave, slave);
    EXPECT_TRUE(session.write("frame"));
    EXPECT_GE(openDescriptors(), before + 6) << "its own screen, counter, timer, set and pipe";
  }
  EXPECT_EQ(openDescriptors(), before);
  ::close(master);
  ::close(slave);
}

// Frames go out through a descriptor of the session's own: the one found (shared with the shell)
// keeps its blocking mode all along, and the size, asked once, is asked again after a resize.
TEST(TerminalSession, FramesLeaveTheFoundModeAloneAndAResizeIsSeen) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const winsize before{25, 80, 640, 400};
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &before), 0);
  const int found_flags = ::fcntl(slave, F_GETFL);
  {
    TerminalSession session(slave, slave);
    EXPECT_EQ(session.size(), (TerminalSize{80, 25}));
    EXPECT_EQ(session.pixelSize(), (TerminalSize{640, 400}));
    session.takeWakeups();
    EXPECT_TRUE(session.write("frame one"));
    EXPECT_EQ(::fcntl(slave, F_GETFL), found_flags);
    const winsize after{30, 100, 1000, 600};
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &after), 0);
    ::raise(SIGWINCH);  // the pty is not this process's terminal: the signal is sent here
    EXPECT_EQ(session.size(), (TerminalSize{100, 30}));
    EXPECT_EQ(session.pixelSize(), (TerminalSize{1000, 600}));
    EXPECT_TRUE(session.takeWakeups()) << "a resize redraws";
    EXPECT_TRUE(session.write("frame two"));
    EXPECT_EQ(::fcntl(slave, F_GETFL), found_flags);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    pollfd readable{master, POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) {
      break;
    }
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) {
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(count));
  }
  const auto one = shown.find("frame one");
  const auto two = shown.find("frame two");
  EXPECT_NE(one, std::string::npos);
  EXPECT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  EXPECT_LT(two, shown.find("\x1b[?1049l")) << "the frames come before the terminal goes back";
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace zanfly
