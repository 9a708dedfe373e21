#pragma once
// Where a skinned window's way to the screen goes, kept for the benchmarks:
// the skin package, the layout, the images and the first paint.

#include <chrono>

namespace vyrn::toolkit {

struct WindowBuildTimes {
  double packageMs = 0;     // finding, reading and unpacking the skin package
  double layoutMs = 0;      // parsing the layout into controls
  double imagesMs = 0;      // decoding images, until the first paint is done
  double firstPaintMs = 0;  // the first layout and paint, image decoding left out
};

class Stopwatch {
 public:
  double elapsedMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace vyrn::toolkit
