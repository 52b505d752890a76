#pragma once
#include <string>

namespace orvane {

// The upload identity of one company; every upload of the company uses it.
struct SyncCredentials {
  std::string uid;         // the company's company_id as text
  std::string api_key;     // the upload key
  std::string secret_key;  // derives the payload key; empty means no encryption
};

}  // namespace orvane
