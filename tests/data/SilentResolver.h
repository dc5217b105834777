#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "data/pg/HostLookup.h"

namespace vantrel::test {

// A name server that never answers, for as long as this lives: every host-name lookup of a
// connection waits until it is destroyed, then fails. The system's resolver is put back after.
class SilentResolver {
  public:
    SilentResolver() {
        std::shared_future<void> released = release_->get_future().share();
        pg::setResolver([released](const std::string&, const std::string&, std::string& error) {
            released.wait();
            error = "released";
            return std::vector<std::string>{};
        });
    }
    ~SilentResolver() {
        release_->set_value();  // the lookups still waiting end in their threads
        pg::setResolver({});
    }
    SilentResolver(const SilentResolver&) = delete;
    SilentResolver& operator=(const SilentResolver&) = delete;

  private:
    std::shared_ptr<std::promise<void>> release_ = std::make_shared<std::promise<void>>();
};

}  // namespace vantrel::test
