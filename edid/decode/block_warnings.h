#pragma once

#include <string>
#include <utility>
#include <vector>

#include "edid/edid_decode.h"

namespace nerova {

// Where a block's decoder records what it finds wrong.
class BlockWarnings {
 public:
  BlockWarnings(std::vector<EdidWarning>& all, int block) : all_(all), block_(block) {}
  void Add(std::string text) { all_.push_back({block_, std::move(text)}); }
  int block() const { return block_; }

 private:
  std::vector<EdidWarning>& all_;
  int block_;
};

}  // namespace nerova
