#include "platform/core/guard.hpp"

namespace engine {

const std::exception* AsStdException(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return &e;  // the object `error` refers to, not a copy
  } catch (...) {
    return nullptr;
  }
}

}  // namespace engine
