// Asking Windows about the user's scheduled task and the start with Windows.
#include "app/platform/platform_scheduled_task.h"

#include "app/scheduled_task.h"

#ifdef _WIN32
#include <windows.h>
// These build on windows.h.
#include <oleauto.h>
#include <taskschd.h>

#include <cstdlib>
#include <filesystem>
#endif

namespace orvane {

#ifdef _WIN32

namespace {

// std::filesystem::path serves as the converter here and in wide_of(): it takes UTF-16 or UTF-8
// and gives back the other, also for texts that are no paths.
std::string utf8_of(const std::wstring& wide) {
  const std::u8string text = std::filesystem::path(wide).u8string();
  return std::string(text.begin(), text.end());
}

std::wstring wide_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::wstring environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? value : L"";
}

// A COM interface released when it goes.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (pointer_) pointer_->Release();
  }
  // For a call that fills in the pointer. It does not release an interface already held, so each
  // ComRef is filled once.
  Interface** out() { return &pointer_; }
  void** out_void() { return reinterpret_cast<void**>(&pointer_); }
  Interface* operator->() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// Owns a BSTR. As a temporary in a call's arguments it lives until that call has returned, so the
// callee can read it throughout.
class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : text_(SysAllocString(text.c_str())) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(text_); }
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

// COM for this thread while it lives; a thread that had it already keeps its own.
class ComScope {
 public:
  // S_FALSE, for a thread already initialized in the same mode, counts as success and needs its
  // own CoUninitialize. A thread set up in another mode gets a failure, and then nothing may be
  // undone.
  ComScope() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (initialized_) CoUninitialize();
  }

 private:
  bool initialized_;
};

// The state for a question that got no answer: the fault names the step and the result code, and
// the other fields keep their defaults.
ScheduledTaskState unanswered(const char* step, HRESULT result) {
  ScheduledTaskState state;
  state.fault = std::string(step) + " failed (" + task_result_text(result) + ")";
  return state;
}

bool is_missing(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

}  // namespace

// The Task Scheduler's own interface rather than schtasks: its answers are the same in every
// language of Windows, and no console window opens.
std::optional<ScheduledTaskState> query_scheduled_task(std::string_view name) {
  // Declared before the interfaces so that it is destroyed after them: each Release() must run
  // while COM is still initialized.
  const ComScope com;
  ComRef<ITaskService> service;
  HRESULT result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskService, service.out_void());
  if (FAILED(result)) return unanswered("Starting the Task Scheduler's interface", result);
  // Empty variants for server, user, domain and password connect to this computer as the current
  // user.
  VARIANT none;
  VariantInit(&none);
  if (FAILED(result = service->Connect(none, none, none, none)))
    return unanswered("Connecting to the Task Scheduler", result);
  ComRef<ITaskFolder> root;
  if (FAILED(result = service->GetFolder(Bstr(L"\\"), root.out())))
    return unanswered("Opening the Task Scheduler's folder", result);
  ComRef<IRegisteredTask> task;
  result = root->GetTask(Bstr(wide_of(name)), task.out());
  ScheduledTaskState state;
  // A task that does not exist is an answer, not a failure: the default state goes back without a
  // fault text.
  if (is_missing(result)) return state;
  if (FAILED(result)) return unanswered("Reading the task", result);
  state.found = true;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // From here on the task is known to exist, so a property that cannot be read just leaves its
  // field at the default instead of failing the query.
  if (SUCCEEDED(task->get_Enabled(&enabled))) state.enabled = enabled != VARIANT_FALSE;
  LONG last = 0;
  if (SUCCEEDED(task->get_LastTaskResult(&last))) state.last_result = task_result_text(last);
  return state;
}

std::optional<ScheduledTaskState> query_sync_task() {
  std::wstring domain = environment(L"USERDOMAIN");
  // The computer's name stands in for the domain when USERDOMAIN is unset or empty.
  if (domain.empty()) domain = environment(L"COMPUTERNAME");
  return query_scheduled_task(sync_task_name(utf8_of(environment(L"USERNAME")), utf8_of(domain)));
}

std::optional<bool> starts_with_windows() {
  DWORD size = 0;
  // Without a data buffer only the value's presence and type are checked, not the command it
  // holds. Every status but success gives false, so on Windows the answer is never nullopt.
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                   L"OrvaneAgent", RRF_RT_REG_SZ, nullptr, nullptr, &size);
  return status == ERROR_SUCCESS;
}

#else

std::optional<ScheduledTaskState> query_scheduled_task(std::string_view) {
  return std::nullopt;
}

std::optional<ScheduledTaskState> query_sync_task() {
  return std::nullopt;
}

std::optional<bool> starts_with_windows() {
  return std::nullopt;
}

#endif

}  // namespace orvane
