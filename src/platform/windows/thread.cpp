#include <windows.h>

#include <bit>
#include <memory>

#include "platform/platform.hpp"
#include "platform/windows/utf16.hpp"

namespace tarnwick::platform {
namespace {

struct ThreadStart {
  const char* name;
  std::function<void()> body;
};

// SetThreadDescription exists from Windows 10 version 1607 on; it is looked up at run time
// so that the program still starts where it is missing.
void name_current_thread(const char* name) {
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC proc = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
  if (proc == nullptr) return;
  std::bit_cast<SetThreadDescriptionFn>(proc)(GetCurrentThread(), utf8_to_utf16(name).c_str());
}

DWORD WINAPI thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  name_current_thread(start->name);
  start->body();
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_thread(std::size_t stack_size, const char* name,
                                               std::function<void()> body) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body)});
  // The stack size is the address space reserved for the stack, not memory committed at once.
  HANDLE thread = CreateThread(nullptr, stack_size, thread_main, start.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  start.release();  // the thread owns it now
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace tarnwick::platform
