#pragma once
// Setting and clearing this process's environment variables in tests, on POSIX and Windows.
#include <optional>
#include <string>

namespace orvane::test {

std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// True when this is a Windows program running under Wine, whose stand-ins for some Windows
// parts (Schannel's certificate checks) do less than Windows itself.
bool under_wine();

// Restores the variable as it was when this object was made.
class EnvVariable {
 public:
  explicit EnvVariable(std::string name) : name_(std::move(name)), saved_(get_env(name_)) {}
  ~EnvVariable() {
    if (saved_)
      set_env(name_, *saved_);
    else
      unset_env(name_);
  }
  EnvVariable(const EnvVariable&) = delete;
  EnvVariable& operator=(const EnvVariable&) = delete;
  void set(const std::string& value) { set_env(name_, value); }
  void unset() { unset_env(name_); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace orvane::test
