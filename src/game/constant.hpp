// Game-wide switches fixed at build time.
#pragma once

class Constant {
 public:
  Constant() = delete;

  static constexpr bool FREE_ADS = false;
};
