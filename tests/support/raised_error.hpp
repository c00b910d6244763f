// The run-time error that a call raised, for the tests of the services: the error's number, or
// empty when the call returned. Empty is never a number: 0 is a real outcome (checkPending
// raises it when the pending fault supplies the number).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "runtime/run_time_error.hpp"

namespace zanfly::testing {

template <typename Call>
std::optional<std::uint8_t> raisedError(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return std::nullopt;
}

}  // namespace zanfly::testing
