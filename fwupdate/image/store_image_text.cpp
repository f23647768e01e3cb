// Build step: turns an edition's plain Intel HEX file into its stored text and
// writes a C++ source that defines the edition's CarriedImage. An image the updaters
// would refuse stops the build.
//
//   store_image_text <plain.hex> <output.cpp> <variable> [<trailing characters>]

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "fwupdate/image/stored_image_source.h"

namespace {

bool ReadFile(const char* path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: store_image_text <plain.hex> <output.cpp> <variable> [<trailing>]\n";
    return 2;
  }
  const char* inputPath = argv[1];
  const char* outputPath = argv[2];

  std::string plain;
  if (!ReadFile(inputPath, plain)) {
    std::cerr << "store_image_text: cannot read " << inputPath << '\n';
    return 1;
  }
  const nerova::StoredImageSource made =
      nerova::MakeStoredImageSource(plain, argc == 5 ? argv[4] : "", argv[3]);
  if (!made.refusal.empty()) {
    std::cerr << "store_image_text: " << inputPath << ": " << made.refusal << '\n';
    return 1;
  }

  std::ofstream out(outputPath, std::ios::binary);
  out << made.source;
  if (!out.flush()) {
    std::cerr << "store_image_text: cannot write " << outputPath << '\n';
    return 1;
  }
  return 0;
}
