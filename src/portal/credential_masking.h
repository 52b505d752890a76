#pragma once
// Credentials never leave the agent in what it shows of the portal's replies: the log and the
// screen get "***" in place of their values.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/log/known_secrets.h"

namespace orvane {

// Whether a member of that name holds a credential: api_key, secret_key, master_key,
// master_secret, key, and any name holding "secret", "password", "passwd", "token", "api_key",
// "apikey" or "api-key"; letter case does not count.
bool is_credential_name(std::string_view name);

// The value with the value of every credential member, at any depth, replaced by "***". Null
// and empty values stay as they are: they hide nothing.
nlohmann::json with_credentials_masked(const nlohmann::json& value);

// A text taken from a reply, JSON or not, whole or cut off anywhere: the value after every
// credential name that is followed by ":" or "=" replaced by "***". A quoted value is masked up
// to its closing quote, or to the end when the text was cut inside it; any other value up to the
// next blank, quote or separator.
std::string text_with_credentials_masked(std::string_view text);

}  // namespace orvane
