// A program built on the toolkit whose window names a layout that cannot be
// read: the toolkit shows its message box and ends the process with code 1.

#include <objbase.h>

#include "test_windows.h"

int main() {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto* window = new vyrn::test::TestWindow(L"broken.xml", 901);
  window->Create(nullptr, L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 0, 0);
  vyrn::toolkit::CPaintManagerUI::MessageLoop();
  return 0;
}
