// tarvel-lift: the application's entry point.
#include <cstdio>

#include "build_settings.hpp"

int main(int argc, char** argv) {
  std::printf("tarvel-lift %s\n", build_settings::APP_VERSION);
  return 0;
}
