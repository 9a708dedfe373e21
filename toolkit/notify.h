#pragma once
// Notifications from controls to their window, and the window's message hooks.

#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "toolkit/control.h"

namespace vyrn::toolkit {

struct TNotifyUI {
  std::wstring sType;  // "windowinit", "click"...
  CControlUI* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees a window's messages before the window does (as a pre-filter: before
// they are translated and dispatched). Setting handled consumes the message.
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

// Handlers for notifications by type, for windows that prefer a table to a switch.
class CNotifyPump {
 public:
  using Handler = std::function<void(TNotifyUI&)>;
  virtual ~CNotifyPump() = default;
  void SetNotifyHandler(std::wstring type, Handler handler) { handlers_[std::move(type)] = std::move(handler); }

 protected:
  // Runs the handler of msg's type; false when there is none.
  bool LoopDispatch(TNotifyUI& msg) {
    const auto found = handlers_.find(msg.sType);
    if (found == handlers_.end() || !found->second) return false;
    found->second(msg);
    return true;
  }

 private:
  std::map<std::wstring, Handler> handlers_;
};

}  // namespace vyrn::toolkit
