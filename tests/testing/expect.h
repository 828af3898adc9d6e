// Assertions on Result/Status values: whole error messages are compared exactly.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Fails unless `expr` (a Result or Status) holds an error whose message is exactly `msg`.
#define EXPECT_ERROR(expr, msg)                                                  \
  do {                                                                           \
    const auto& corvane_r_ = (expr);                                             \
    if (corvane_r_.has_value()) {                                                \
      ADD_FAILURE() << "expected error " << ::testing::PrintToString(std::string(msg)) \
                    << ", got success";                                          \
    } else {                                                                     \
      EXPECT_EQ(corvane_r_.error().message(), std::string(msg));                 \
    }                                                                            \
  } while (0)

// Fails (fatally) unless `expr` succeeded, printing the error's message otherwise.
#define ASSERT_OK(expr)                                                          \
  do {                                                                           \
    const auto& corvane_r_ = (expr);                                             \
    ASSERT_TRUE(corvane_r_.has_value()) << corvane_r_.error().message();         \
  } while (0)

#define EXPECT_OK(expr)                                                          \
  do {                                                                           \
    const auto& corvane_r_ = (expr);                                             \
    EXPECT_TRUE(corvane_r_.has_value()) << corvane_r_.error().message();         \
  } while (0)
