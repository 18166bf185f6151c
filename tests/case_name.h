// Names of parameterised test cases taken from the case itself, so that every listing of the tests
// shows the same short names (the default would be the case's index, and its bytes as the value).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace glimmora::testkit {

// For cases with a `name` field: letters, digits and underscores, unique within the suite.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace glimmora::testkit
