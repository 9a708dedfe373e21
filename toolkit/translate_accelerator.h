#pragma once
// Keys a hosted control must see before the window does (Tab, Enter and the
// clipboard keys inside a web page). The thread's message loop offers each
// message to translateAccelerator before translating and dispatching it.

#include <windows.h>

namespace vyrn::toolkit {

class ITranslateAccelerator {
 public:
  virtual ~ITranslateAccelerator() = default;
  // S_OK when the message was consumed.
  virtual LRESULT TranslateAccelerator(MSG* message) = 0;
};

// Per thread: a control registers itself while its window lives.
void addTranslateAccelerator(ITranslateAccelerator* translator);
void removeTranslateAccelerator(ITranslateAccelerator* translator);

// True when a registered translator consumed the message.
bool translateAccelerator(MSG* message);

}  // namespace vyrn::toolkit
