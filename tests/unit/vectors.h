// Test support: the vector files committed under tests/vectors.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

// A vector file under tests/vectors, e.g. "public/sha.json".
inline nlohmann::json load_vectors(const std::string &path) {
  std::ifstream in(std::string(KORVID_TEST_VECTORS) + "/" + path);
  EXPECT_TRUE(in.good()) << path;
  return nlohmann::json::parse(in);
}
