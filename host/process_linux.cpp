// Other programs on Linux: fork and exec, with a process group for the runs under a deadline.
#include "host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/calls_linux.h"

namespace {

// Closes every descriptor from 3 up except keep: a child must not hold the listening socket.
void closeFrom3(int keep) {
  if (keep >= 3) {
    if (keep > 3) close_range(3, keep - 1, 0);
    close_range(keep + 1, ~0U, 0);
  } else {
    close_range(3, ~0U, 0);
  }
}

void quietStdio() {
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
}

std::vector<char*> cArgs(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.push_back(const_cast<char*>(path.c_str()));
  for (size_t i = 1; i < argv.size(); i++) out.push_back(const_cast<char*>(argv[i].c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string findOnPath(const std::string& name) {
  if (name.empty()) return {};
  auto usable = [](const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return usable(name) ? name : std::string();
  const char* path = getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string cand = (std::filesystem::path(dir) / name).string();
    if (usable(cand)) return cand;
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  return {};
}

bool startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::string path = findOnPath(argv[0]);
  if (path.empty()) return false;
  std::vector<char*> args = cArgs(path, argv);
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_t mid = fork();
  if (mid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return false;
  }
  if (mid == 0) {
    // The middle child starts the program and ends at once, so the program is nobody's zombie.
    setsid();
    pid_t pid = fork();
    if (pid != 0) _exit(pid < 0 ? 1 : 0);
    quietStdio();
    closeFrom3(pipefd[1]);
    execv(path.c_str(), args.data());
    int err = errno;
    ssize_t w = write(pipefd[1], &err, sizeof err);
    (void)w;
    _exit(127);
  }
  close(pipefd[1]);
  int status = 0;
  while (waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = read(pipefd[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(pipefd[0]);
  bool midOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return midOk && n == 0;
}

RunOutcome runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  if (argv.empty()) return {};
  std::string path = findOnPath(argv[0]);
  if (path.empty()) return {};
  std::vector<char*> args = cArgs(path, argv);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    setpgid(0, 0);
    // The run ends with the program, even when the program is killed: nothing of a killed export
    // goes on writing. (The signal comes when the thread that started it ends, which waits here.)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    quietStdio();
    closeFrom3(-1);
    execv(path.c_str(), args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  RunEnd end = RunEnd::Exited;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      end = RunEnd::TimedOut;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whatever the program left behind in its group goes with it.
  kill(-pid, SIGKILL);
  return {end, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Result<PipedProgram> startPiped(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fault{"start: no program"};
  std::string path = findOnPath(argv[0]);
  if (path.empty()) return Fault{osFailure("start", argv[0], ENOENT)};
  std::vector<char*> args = cArgs(path, argv);
  // A pair of connected sockets with no name: nothing else on the machine can reach either end,
  // and a write to a program that has gone fails instead of raising SIGPIPE.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return Fault{osFailure("pipe", argv[0], errno)};
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(ends[0]);
    close(ends[1]);
    return Fault{osFailure("fork", argv[0], err)};
  }
  if (pid == 0) {
    setpgid(0, 0);
    // Moved above every low descriptor first, so that placing it on 3 and 4 overwrites nothing.
    int end = fcntl(ends[1], F_DUPFD, 10);
    if (end < 0 || dup2(end, 3) < 0 || dup2(end, 4) < 0) _exit(127);
    quietStdio();
    close_range(5, ~0U, 0);
    execv(path.c_str(), args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  close(ends[1]);
  return PipedProgram{pid, ends[0], ends[0]};
}

Failure sendToPiped(const PipedProgram& program, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::send(static_cast<int>(program.toProgram), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return osFailure("write", "pipe", errno);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return std::nullopt;
}

Result<std::size_t> readFromPiped(const PipedProgram& program, char* into, std::size_t room,
                                  std::chrono::steady_clock::time_point deadline) {
  int fd = static_cast<int>(program.fromProgram);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Fault{osFailure("read", "pipe", ETIMEDOUT)};
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Fault{osFailure("poll", "pipe", errno)};
    if (ready == 0) continue;
    ssize_t got = read(fd, into, room);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return Fault{osFailure("read", "pipe", errno)};
    return static_cast<std::size_t>(got);
  }
}

void endPiped(PipedProgram& program) {
  // One socket serves both ways.
  if (program.toProgram >= 0) close(static_cast<int>(program.toProgram));
  if (program.process > 0) {
    pid_t pid = static_cast<pid_t>(program.process);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  program = PipedProgram{};
}

std::uint64_t processId() { return static_cast<std::uint64_t>(getpid()); }

bool processRunning(std::uint64_t id) {
  if (id == 0 || id > static_cast<std::uint64_t>(INT_MAX)) return false;
  return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}
