/*
 * Claims a loopback port, opens the window and serves until the process ends. When appPort is
 * taken by the same user, the holder is probed and then either given the window or asked to quit;
 * failing that, a free port is used. The listen address is shared state that must be set before
 * probing or opening a window, since both read it.
 */
#include "app/start.h"

#include <boost/asio/io_context.hpp>
#include <thread>

#include "app/probe.h"
#include "app/routes.h"
#include "host/app_state.h"
#include "host/desktop.h"
#include "host/settings.h"
#include "host/setup.h"
#include "server/body_buffer.h"
#include "server/http_server.h"

void openMain() { openApp("http://" + listenAddr() + "/", 1400, 900, true); }

void run() {
  boost::asio::io_context ioc;
  setListenAddr("127.0.0.1:" + std::to_string(appPort));
  auto acceptor = listenOn(ioc, appPort);
  // Another account listening there first is no copy to hand the window to: it would get
  // whatever the user types.
  if (!acceptor && heldBySameUser(appPort)) {
    Probe p = running(listenAddr());
    if (p.found && p.version == appVersion) {
      openMain();
      return;
    }
    if (p.found && !p.token.empty()) {
      askToQuit(listenAddr(), p.token);
      // Up to 40 tries, 250 ms apart, give the old copy about 10 seconds to let go of the port.
      for (int i = 0; i < 40 && !acceptor; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        acceptor = listenOn(ioc, appPort);
      }
    }
  }
  if (!acceptor) {
    acceptor = listenOn(ioc, 0);
    if (!acceptor) {
      messageBox("התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.");
      return;
    }
    // Port 0 lets the system choose, so the real number is read back from the socket; without this
    // the window would open on appPort.
    setListenAddr("127.0.0.1:" + std::to_string(acceptor->local_endpoint().port()));
  }
  std::thread([] {
    std::this_thread::sleep_for(windowDelay);
    openMain();
  }).detach();
  Entry entry = handler([] { endProcess(); });
  std::thread([] {
    watchWindows(idleTick, idleLimit);
    endProcess();
  }).detach();
  serve(*acceptor, std::move(entry), headerDeadline);
}

void watchWindows(std::chrono::milliseconds tick, std::chrono::milliseconds idle) {
  for (;;) {
    std::this_thread::sleep_for(tick);
    dropBodyBuffer();
    returnFreeMemory();
    auto last = lastSeen();
    // An export can outlast the idle limit without a new request, so busy() has to hold the
    // process open too.
    if (std::chrono::steady_clock::now() - last > idle && !busy()) return;
  }
}
