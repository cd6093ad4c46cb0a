// The game's toolbox: the number formats of every label, random draws, clock
// readings, connectivity, the application's version number, the Elo rating
// formulas, log helpers and scene-tree helpers. Main thread only: the shared
// generator `rnd` is not locked.
//
// Number texts are culture-invariant: ASCII digits, "." as the decimal
// separator, no group separators.
#pragma once

#include <cstdint>
#include <exception>
#include <iterator>
#include <random>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/math.hpp"
#include "platform/core/process_state.hpp"

namespace engine {
class Canvas;
class GameObject;
}

class AppUtils {
 public:
  AppUtils() = delete;

  // --- Number formats ---

  // All digits, no separators, a leading "-" when negative ("{0:0}").
  static std::string FormatNumber(int64_t number);
  // Exactly two decimals ("{0:0.00}"): the value is taken to 15 significant
  // digits and then rounded half away from zero, so 1.005 gives "1.01" and
  // 0.125 gives "0.13". A value that rounds to zero carries no sign.
  static std::string FormatNumber(double number);
  // "+" for zero and positive numbers, "-" for negative ones, then the
  // absolute value in whole digits.
  static std::string FormatNumberSign(int64_t number);
  // Short forms: the number divided (truncating, never rounding up) by a
  // thousand, a million or a billion, followed by "K", "M" or "B".
  // FormatSortNumber shortens from 100,000 up, FormatSortNumber2 from 10,000
  // up; smaller and negative numbers are written in full.
  static std::string FormatSortNumber(int64_t number);
  static std::string FormatSortNumber2(int64_t number);

  // --- Random draws (all from the one process-wide generator but Shuffle) ---

  // from <= x < to; equal bounds give `from`. Throws std::invalid_argument
  // when from > to.
  static int32_t RandomInt(int32_t from, int32_t to);
  // Uniform between the bounds, both included (the bounds may come in
  // either order).
  static float RandomFloat(float from, float to);
  // True when a uniform draw in [0, 100] is below `probabilityPercent`.
  static bool isOccurrence(float probabilityPercent);
  // An index drawn by weight; 0 for an empty list.
  static int32_t RandomWithProbably(std::span<const float> probablys);

  // Fisher-Yates shuffle in place, with a generator of its own made for the
  // call. Fewer than two elements are left as they are.
  template <std::ranges::random_access_range Range>
  static void Shuffle(Range&& array);

  // The shared generator: process state, seeded from the system's entropy
  // when the process starts and put back to that seed by
  // engine::ProcessState::Reset. `rnd.seed(n)` repeats a sequence of draws.
  static engine::ProcessLocal<std::mt19937> rnd;

  // --- Clock readings (UTC, from the service layer's wall clock) ---

  static int64_t CurrentTimeMiliseconds();
  // CurrentTimeMiliseconds / 1000, truncated, narrowed to 32 bits.
  static int32_t CurrentTimeSeconds();
  // year * 10000 + month * 100 + day, e.g. 20240315.
  static int32_t CurrentDateInt();
  // hour * 100 + minute, e.g. 1437.
  static int32_t CurrentTimeInt();

  // --- Stored flags (encrypted preferences) ---

  static constexpr const char* PREF_REMOVE_ADS = "pref_remove_ads";
  static constexpr const char* PREF_RATED = "pref_rated";
  static constexpr const char* PREF_RATE_STAR = "pref_rate_star";

  // A flag that was never stored reads as not set. One whose stored text
  // cannot be read (damaged store) also reads as not set, with an error
  // line, rather than failing the caller.
  static bool GetRemoveAds();
  // There is no way back.
  static void SetRemoveAds();
  static bool IsRated();
  // Marks the game rated, then keeps the number of stars given.
  static void Rate(int32_t star);

  // --- Connectivity ---

  // False only when the platform reports that the network cannot be reached.
  static bool InternetAvaiable();

  // --- Canvas positions ---
  //
  // `canvas` is a screen canvas; its rect (w x h canvas units) is centred on
  // its origin, so the screen's centre maps to (0, 0) and its corners to
  // (+-w/2, +-h/2). The first three give positions in the canvas's own space
  // (z = 0); WorldToUISpace gives the world position (x, y) of the canvas
  // point, which differs only when the canvas object is moved. A null canvas
  // is std::invalid_argument; the world forms need a main camera
  // (std::logic_error without one).

  static engine::Vector3 ViewportToCanvasPosition(const engine::Canvas* canvas, engine::Vector3 viewportPosition);
  static engine::Vector3 ScreenToCanvasPosition(const engine::Canvas* canvas, engine::Vector3 screenPosition);
  static engine::Vector3 WorldToCanvasPosition(const engine::Canvas* canvas, engine::Vector3 worldPosition);
  static engine::Vector2 WorldToUISpace(const engine::Canvas* canvas, engine::Vector3 worldPos);

  // --- Version number ---

  // The second dot-separated part of the build's version text as an integer
  // ("1.23.4" gives 23).
  static int32_t GetAppVersion();
  // The same for a given version text. Throws std::invalid_argument when the
  // text has fewer than two parts or its second part is not an integer.
  static int32_t GetAppVersion(std::string_view versionText);

  // --- Elo ratings ---

  // Player 1's expected score: 1 / (1 + 10^((r2 - r1) / 400)).
  static float GetProbabilityWinning(float ratingPlayer1, float ratingPlayer2);
  // Player 1's rating after the game (not the change).
  static float GetEloEarns(float ratingPlayer1, float ratingPlayer2, float multiplier, bool isPlayer1Winner);

  // --- Log ---

  static void Log(std::string_view msg);
  // Two error lines: "<type>: <message>", then the stack trace. Exceptions
  // carry no trace of where they were thrown, so the second line says so.
  static void LogError(const std::exception& e);
  static void LogError(std::exception_ptr e);

  // --- Scene tree ---

  // Destroys every direct child of `gameObject`. Destruction happens at the
  // end of the frame, so every child present at the call goes. Throws
  // std::invalid_argument for a null object.
  static void RemoveAllChild(engine::GameObject* gameObject);

 private:
  static std::mt19937 NewGenerator();
};

template <std::ranges::random_access_range Range>
void AppUtils::Shuffle(Range&& array) {
  std::mt19937 generator = NewGenerator();
  auto first = std::ranges::begin(array);
  auto m = std::ranges::distance(array);
  while (m > 1) {
    std::uniform_int_distribution<decltype(m)> draw(0, m - 1);
    auto k = draw(generator);
    std::ranges::iter_swap(first + (m - 1), first + k);
    --m;
  }
}
