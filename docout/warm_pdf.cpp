#include "docout/warm_pdf.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "common/json.h"
#include "host/desktop.h"
#include "host/files.h"
#include "host/folders.h"
#include "host/process.h"
#include "server/json_scan.h"

namespace {

using Clock = std::chrono::steady_clock;

// A message of the browser's is one JSON text ended by a zero byte; a PDF of 500 pages with
// pictures comes as one, in Base64.
constexpr std::size_t maxMessage = std::size_t(1) << 30;

struct Browser {
  bool running = false;
  PipedProgram program;
  std::string path;
  std::string pending;       // read after the last whole message
  std::size_t scanned = 0;   // of pending, known to hold no zero byte
  long nextId = 0;
  std::string loaded;        // the session whose page has fired its load event
  std::string crashed;       // the session whose page has crashed
  Clock::time_point lastUse;
  std::chrono::milliseconds idleLimit{warmIdleLimit};
  unsigned generation = 0;
};

// Guards the browser: its start, every export through it and its end take turns.
std::mutex warmLock;
Browser warm;
// A browser that could not be started and driven through its pipes is not tried again: each try
// would cost an export its wait.
std::string refused;

std::optional<std::string_view> member(std::string_view object, std::string_view key) {
  JsonScan s = scanJson(object, true);
  if (!s.ok || s.top != 'o') return std::nullopt;
  for (const JsonMember& m : s.members)
    if (m.key == key) return object.substr(m.begin, m.end - m.begin);
  return std::nullopt;
}

std::string textMember(std::string_view object, std::string_view key) {
  auto v = member(object, key);
  return v && !v->empty() && v->front() == '"' ? jsonUnquote(*v) : std::string();
}

Result<std::string> nextMessage(Clock::time_point deadline) {
  for (;;) {
    std::size_t end = warm.pending.find('\0', warm.scanned);
    if (end != std::string::npos) {
      std::string message = warm.pending.substr(0, end);
      warm.pending.erase(0, end + 1);
      warm.scanned = 0;
      return message;
    }
    warm.scanned = warm.pending.size();
    if (warm.pending.size() > maxMessage) return Fault{"browser: a message beyond any PDF"};
    char buffer[1 << 16];
    auto got = readFromPiped(warm.program, buffer, sizeof buffer, deadline);
    if (!got) return Fault{got.error()};
    if (*got == 0) return Fault{"browser: it ended"};
    warm.pending.append(buffer, *got);
  }
}

// Notes what the print waits for, or must not wait for in vain.
void noteEvent(std::string_view message) {
  std::string event = textMember(message, "method");
  if (event == "Page.loadEventFired") warm.loaded = textMember(message, "sessionId");
  if (event == "Inspector.targetCrashed") warm.crashed = textMember(message, "sessionId");
}

// Sends one command and gives its result, noting the page events that come meanwhile.
Result<std::string> call(std::string_view method, std::string_view params, const std::string& session,
                         Clock::time_point deadline) {
  long id = ++warm.nextId;
  std::string text = "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonQuote(method) + ",\"params\":";
  text += params;
  if (!session.empty()) text += ",\"sessionId\":" + jsonQuote(session);
  text += "}";
  text.push_back('\0');
  if (Failure failed = sendToPiped(warm.program, text)) return Fault{*failed};
  const std::string idText = std::to_string(id);
  for (;;) {
    auto message = nextMessage(deadline);
    if (!message) return message;
    auto got = member(*message, "id");
    if (!got) {
      noteEvent(*message);
      continue;
    }
    if (*got != idText) continue;
    if (auto error = member(*message, "error")) return Fault{"browser: " + textMember(*error, "message")};
    auto result = member(*message, "result");
    return std::string(result ? *result : std::string_view("{}"));
  }
}

void endLocked(bool politely) {
  if (!warm.running) return;
  if (politely) {
    // Lets it leave its profile in order; whatever is left of it goes all the same.
    auto until = Clock::now() + std::chrono::seconds(2);
    if (call("Browser.close", "{}", "", until)) {
      while (nextMessage(until)) {
      }
    }
  }
  endPiped(warm.program);
  unsigned generation = warm.generation + 1;
  warm = Browser{};
  warm.generation = generation;
}

void watchIdle(unsigned generation) {
  for (;;) {
    std::chrono::milliseconds tick;
    {
      std::lock_guard<std::mutex> hold(warmLock);
      if (!warm.running || warm.generation != generation) return;
      if (Clock::now() - warm.lastUse >= warm.idleLimit) {
        endLocked(true);
        return;
      }
      tick = std::min<std::chrono::milliseconds>(std::chrono::seconds(1), warm.idleLimit / 4);
    }
    std::this_thread::sleep_for(tick);
  }
}

Failure startLocked(const std::string& browser, std::chrono::milliseconds idleLimit, Clock::time_point deadline) {
  if (browser == refused) return std::string("browser: it cannot be driven through pipes");
  // A profile of its own: the one-process run may need its profile while this browser lives.
  auto program = startPiped(warmPdfCommand(browser, joinPath(localDir(), "print-warm")));
  if (!program) {
    refused = browser;
    return program.error();
  }
  unsigned generation = warm.generation;
  warm = Browser{};
  warm.generation = generation;
  warm.running = true;
  warm.program = *program;
  warm.path = browser;
  warm.idleLimit = idleLimit;
  auto version = call("Browser.getVersion", "{}", "", std::min(deadline, Clock::now() + warmStartLimit));
  if (!version) {
    endLocked(false);
    refused = browser;
    return version.error();
  }
  warm.lastUse = Clock::now();
  std::thread(watchIdle, warm.generation).detach();
  return std::nullopt;
}

Failure printLocked(const std::string& url, const std::string& temporary, Clock::time_point deadline) {
  auto target = call("Target.createTarget", "{\"url\":\"about:blank\"}", "", deadline);
  if (!target) return target.error();
  std::string targetId = textMember(*target, "targetId");
  auto attached = call("Target.attachToTarget", "{\"targetId\":" + jsonQuote(targetId) + ",\"flatten\":true}", "", deadline);
  if (!attached) return attached.error();
  std::string session = textMember(*attached, "sessionId");
  if (auto enabled = call("Page.enable", "{}", session, deadline); !enabled) return enabled.error();
  warm.loaded.clear();
  warm.crashed.clear();
  auto navigated = call("Page.navigate", "{\"url\":" + jsonQuote(url) + "}", session, deadline);
  if (!navigated) return navigated.error();
  if (std::string why = textMember(*navigated, "errorText"); !why.empty()) return "browser: " + why;
  // The copies are drawn by the page's own script while it loads, pictures and fitting included.
  while (warm.loaded != session) {
    if (warm.crashed == session) return std::string("browser: the page crashed");
    auto message = nextMessage(deadline);
    if (!message) return message.error();
    noteEvent(*message);
  }
  // What the one-process run prints with: the page's own size, backgrounds, no header or footer,
  // and a tagged PDF for screen readers.
  auto printed = call("Page.printToPDF",
                      "{\"printBackground\":true,\"preferCSSPageSize\":true,\"displayHeaderFooter\":false,"
                      "\"generateTaggedPDF\":true}",
                      session, deadline);
  if (!printed) return printed.error();
  auto data = member(*printed, "data");
  if (!data) return std::string("browser: no PDF came");
  auto bytes = base64Decode(jsonUnquote(*data));
  if (!bytes) return std::string("browser: the PDF came unreadable");
  if (auto closed = call("Target.closeTarget", "{\"targetId\":" + jsonQuote(targetId) + "}", "", deadline); !closed)
    return closed.error();
  return writeFlushed(temporary, *bytes);
}

}  // namespace

void warmUp(const std::string& browser, std::chrono::milliseconds idleLimit) {
  {
    std::unique_lock<std::mutex> hold(warmLock, std::try_to_lock);
    // An export or a start under way holds it: the browser is in use already.
    if (!hold) return;
    if (warm.running && warm.path == browser) {
      warm.lastUse = Clock::now();
      warm.idleLimit = idleLimit;
      return;
    }
  }
  std::thread([browser, idleLimit] {
    std::lock_guard<std::mutex> hold(warmLock);
    if (!warm.running) (void)startLocked(browser, idleLimit, Clock::now() + warmStartLimit);
  }).detach();
}

Failure printWarm(const std::string& browser, const std::string& url, const std::string& temporary,
                  Clock::time_point deadline, std::chrono::milliseconds idleLimit) {
  std::lock_guard<std::mutex> hold(warmLock);
  if (warm.running && warm.path != browser) endLocked(true);
  if (!warm.running) {
    if (Failure failed = startLocked(browser, idleLimit, deadline)) return failed;
  }
  warm.idleLimit = idleLimit;
  Failure failed = printLocked(url, temporary, deadline);
  // After a failure nobody knows what state it is in: the next export starts a fresh one.
  if (failed) {
    endLocked(false);
    return failed;
  }
  warm.lastUse = Clock::now();
  return std::nullopt;
}

void endWarm() {
  std::lock_guard<std::mutex> hold(warmLock);
  endLocked(true);
}

long warmProcess() {
  std::lock_guard<std::mutex> hold(warmLock);
  return warm.running ? static_cast<long>(warm.program.process) : -1;
}
