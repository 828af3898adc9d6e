// Assertions on Result/Status values: whole error messages are compared exactly.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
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

// Fails unless `stmt` stops with a programming error (util::ProgrammingError) whose message is
// exactly `msg`.
#define EXPECT_PROGRAMMING_ERROR(stmt, msg)                                      \
  do {                                                                           \
    try {                                                                        \
      stmt;                                                                      \
      ADD_FAILURE() << "expected programming error "                             \
                    << ::testing::PrintToString(std::string(msg));               \
    } catch (const std::logic_error& corvane_e_) {                               \
      EXPECT_EQ(std::string(corvane_e_.what()), std::string(msg));               \
    }                                                                            \
  } while (0)
