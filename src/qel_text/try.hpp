#pragma once
// Passing failures up: failures are values (std::expected), never exceptions.
//
//   QEL_TRY(value, expr);   // declares `value`, or returns expr's error
//   QEL_TRY_VOID(expr);     // for an expected<void, E>
//
// The error is returned as std::unexpected, so it converts to the caller's error type
// wherever that type can be built from it.
#include <expected>
#include <utility>

#define QEL_TRY_CONCAT_INNER(a, b) a##b
#define QEL_TRY_CONCAT(a, b) QEL_TRY_CONCAT_INNER(a, b)

#define QEL_TRY_IMPL(tmp, var, expr)                                    \
  auto tmp = (expr);                                                    \
  if (!tmp.has_value()) return std::unexpected(std::move(tmp).error()); \
  auto var = std::move(tmp).value()

#define QEL_TRY(var, expr) QEL_TRY_IMPL(QEL_TRY_CONCAT(qel_try_, __LINE__), var, expr)

#define QEL_TRY_VOID_IMPL(tmp, expr) \
  auto tmp = (expr);                 \
  if (!tmp.has_value()) return std::unexpected(std::move(tmp).error())

#define QEL_TRY_VOID(expr) QEL_TRY_VOID_IMPL(QEL_TRY_CONCAT(qel_try_, __LINE__), expr)
