#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

namespace testsupport {

// Every integer written in a message, so that a check does not depend on the wording around it.
inline std::multiset<long long> numbersIn(const std::string& message) {
  std::multiset<long long> numbers;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = 0; at < message.size();) {
    const bool negative = message[at] == '-' && at + 1 < message.size() && isDigit(message[at + 1]);
    if (!negative && !isDigit(message[at])) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < message.size() && isDigit(message[end])) ++end;
    numbers.insert(std::stoll(message.substr(at, end - at)));
    at = end;
  }
  return numbers;
}

// Expects `call` to throw std::out_of_range whose message names the table ("element table" or
// "boundary table"), the faulty element's position in it and the node id. Choose the position and
// the id apart from the other numbers the message may hold (the ends of the valid range).
inline void expectOutOfRangeNaming(const std::function<void()>& call, const std::string& table,
                                   long long position, long long id) {
  try {
    call();
    ADD_FAILURE() << "no std::out_of_range for node id " << id;
  } catch (const std::out_of_range& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(table), std::string::npos) << message;
    const std::multiset<long long> numbers = numbersIn(message);
    EXPECT_EQ(numbers.count(position), 1u) << "position " << position << ": " << message;
    EXPECT_EQ(numbers.count(id), 1u) << "id " << id << ": " << message;
  }
}

}  // namespace testsupport
