// Test helper: a live object's property rows as (name, value) pairs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/zqr/zqrlive.h"

namespace live_test {

using Rows = std::vector<std::pair<std::string, std::string>>;

inline Rows Zip(const TPropertyNames &names, const TPropertyValues &values) {
  Rows rows;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) rows.emplace_back(names[i], values[i]);
  EXPECT_EQ(names.size(), values.size());
  return rows;
}

template <class T> Rows PropertiesOf(T &object) {
  TPropertyNames names;
  TPropertyValues values;
  object.GetProperties(names, values);
  return Zip(names, values);
}

}  // namespace live_test
