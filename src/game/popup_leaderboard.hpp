// The leaderboard popup: the top TOP_COUNT players by best height, a page of
// ROWS_PER_PAGE at a time, and the player's own rank with NEIGHBOURS players
// above and below; every row shows the rank, the name (or a short id), the
// country and the height, the player's own row in its own colour. It asks
// through the SDK's requests (TarvelSdk::GetTopRank, GetNearbyMyRank) when
// it is shown and again whenever the connection comes back; while the game
// server cannot be reached it says so instead of showing rows.
//
// The SDK keeps a request's callback as a listener for the run, so every
// later reply of the kind reaches it: the callbacks hold a weak reference
// and the popup shows the latest reply, whichever request it answers.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base_popup.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "telemetry/user_info.hpp"

namespace com::tarvel::sdk::message {
class SCLeaderBoard;
class SCMyRank;
}  // namespace com::tarvel::sdk::message

// One authored row of the popup.
struct LeaderboardRow {
  engine::Ref<engine::GameObject> root;
  engine::Ref<engine::Image> background;
  engine::Ref<engine::Text> textRank;
  engine::Ref<engine::Text> textName;
  engine::Ref<engine::Text> textCountry;
  engine::Ref<engine::Text> textHeight;
};

class PopupLeaderboard : public TarvelCommon::BasePopup<PopupLeaderboard> {
 public:
  static constexpr const char* PREFAB_PATH = "Prefabs/Popup/PopupLeaderboard";
  static constexpr int32_t BOARD_ID = 0;
  static constexpr int32_t TOP_COUNT = 50;
  static constexpr int32_t NEIGHBOURS = 3;
  static constexpr int ROWS_PER_PAGE = 10;
  static constexpr const char* HEIGHT_PROPERTY = "bestHeightFt";
  static constexpr const char* NAME_PROPERTY = "name";
  static constexpr const char* OFFLINE_TEXT = "Leaderboard unavailable offline";
  static constexpr const char* LOADING_TEXT = "Loading...";
  static constexpr const char* EMPTY_TEXT = "No one on the board yet";

  engine::Ref<engine::Button> btnClose;
  engine::Ref<engine::Button> btnPrev;
  engine::Ref<engine::Button> btnNext;
  engine::Ref<engine::Text> textPage;
  engine::Ref<engine::Text> textStatus;
  engine::Ref<engine::GameObject> boards;  // both lists; hidden while offline
  std::vector<LeaderboardRow> topRows;     // ROWS_PER_PAGE of them
  std::vector<LeaderboardRow> nearRows;    // 2 * NEIGHBOURS + 1 of them
  engine::Color colorRow;
  engine::Color colorMine;

  void Awake() override;
  void Update() override;

  // Whether requests can reach the game server now.
  static bool Online();
  // The player's id as the game server last gave it; empty before.
  static std::string MyId();
  // The "name" property, else the id shortened to its first 8 characters.
  static std::string DisplayName(const com::tarvel::sdk::message::UserInfo& user);
  // "123 ft" (short forms from 10,000 up), "-" without a height.
  static std::string HeightText(const com::tarvel::sdk::message::UserInfo& user);

  bool IsOffline() const { return offline; }
  int Page() const { return page; }
  int PageCount() const;
  void Turn(int pages);

 protected:
  void PopupShowBegin() override { Request(); }
  void PopupShowComplete() override {}

 private:
  void Request();
  void ShowOffline();
  void ShowStatus();
  void ShowTop(const com::tarvel::sdk::message::SCLeaderBoard& reply);
  void ShowNear(const com::tarvel::sdk::message::SCMyRank& reply);
  void Refresh();
  void Fill(const LeaderboardRow& row, const com::tarvel::sdk::message::UserInfo* user, const std::string& myId) const;

  std::vector<com::tarvel::sdk::message::UserInfo> top;
  std::vector<com::tarvel::sdk::message::UserInfo> near;
  bool haveTop = false;
  bool offline = false;
  int page = 0;
};
TARVEL_PREFAB(PopupLeaderboard, PopupLeaderboard::PREFAB_PATH, 100);
