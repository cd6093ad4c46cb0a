/*
 * Fills the popup from two independent requests, one for the top list and one for the players
 * around the user. Request sends both and returns; the answers arrive later in ShowTop and
 * ShowNear, which store the users and call Refresh to redraw the rows from those stored lists.
 * Update polls the connection, and the offline flag makes a steady connection cost nothing. While
 * that flag is set, replies are dropped, so a late answer cannot change the lists behind the
 * offline text.
 */
#include "game/popup_leaderboard.hpp"

#include <algorithm>
#include <cmath>

#include "game/app_utils.hpp"
#include "telemetry/game_server_messages.hpp"
#include "telemetry/remote_pref.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace {

using com::tarvel::sdk::message::SCLeaderBoard;
using com::tarvel::sdk::message::SCMyRank;
using com::tarvel::sdk::message::UserInfo;

constexpr std::size_t SHORT_ID = 8;

// The listener holds a Ref instead of the raw pointer, so a click that arrives after the popup is
// gone finds null and does nothing.
void BindClick(const engine::Ref<engine::Button>& button, PopupLeaderboard* popup, void (*action)(PopupLeaderboard&)) {
  engine::Button* b = button.Get();
  if (!b) return;
  engine::Ref<PopupLeaderboard> ref(popup);
  b->onClick.AddListener([ref, action] {
    if (PopupLeaderboard* p = ref.Get()) action(*p);
  });
}

void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
  if (engine::Text* t = label.Get()) t->text = text;
}

void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (engine::GameObject* o = object.Get()) o->SetActive(shown);
}

}  // namespace

void PopupLeaderboard::Awake() {
  BasePopup::Awake();
  BindClick(btnClose, this, [](PopupLeaderboard& p) { p.Close(); });
  BindClick(btnPrev, this, [](PopupLeaderboard& p) { p.Turn(-1); });
  BindClick(btnNext, this, [](PopupLeaderboard& p) { p.Turn(1); });
}

// Goes offline when the connection drops and asks again when it is back.
void PopupLeaderboard::Update() {
  // Request clears offline and ShowOffline sets it, so each branch runs on a change and not on
  // every frame.
  const bool online = Online();
  if (offline && online) Request();
  else if (!offline && !online) ShowOffline();
}

bool PopupLeaderboard::Online() { return Tarvel::TarvelSdk::IsOnline(); }

std::string PopupLeaderboard::MyId() {
  const auto& user = Tarvel::Core::Pref::RemotePref::Instance().UserInfo;
  return user && user->id ? *user->id : "";
}

std::string PopupLeaderboard::DisplayName(const UserInfo& user) {
  // An empty name counts as a missing one, so the row still gets the short id.
  const std::string name = user.GetProperty(NAME_PROPERTY, "");
  if (!name.empty()) return name;
  return user.id ? user.id->substr(0, SHORT_ID) : "?";
}

std::string PopupLeaderboard::HeightText(const UserInfo& user) {
  // NAN as the default keeps a missing height apart from a real 0. The finite test also stops
  // infinity, which has no valid conversion to int64_t; the cast drops the fraction, so 123.9
  // becomes 123.
  const double feet = user.GetDoubleProperty(HEIGHT_PROPERTY, NAN);
  if (!std::isfinite(feet)) return "-";
  return AppUtils::FormatSortNumber2(static_cast<int64_t>(feet)) + " ft";
}

int PopupLeaderboard::PageCount() const {
  // Rounds up: 41 users give (41 + 9) / 10 = 5 pages. An empty list still counts as one page,
  // which keeps the upper bound of the page clamps at 0 or more.
  return std::max(1, static_cast<int>((top.size() + ROWS_PER_PAGE - 1) / ROWS_PER_PAGE));
}

void PopupLeaderboard::Turn(int pages) {
  page = std::clamp(page + pages, 0, PageCount() - 1);
  Refresh();
}

void PopupLeaderboard::Request() {
  if (!Online()) return ShowOffline();
  // Must be cleared before the requests go out, because ShowTop and ShowNear ignore replies while
  // it is set.
  offline = false;
  ShowStatus();
  const Tarvel::TarvelSdk::Keys keys = std::vector<std::string>{HEIGHT_PROPERTY, NAME_PROPERTY};
  engine::Ref<PopupLeaderboard> ref(this);
  Tarvel::TarvelSdk::GetTopRank(BOARD_ID, TOP_COUNT, keys, [ref](const SCLeaderBoard* reply) {
    PopupLeaderboard* p = ref.Get();
    if (!p) return;
    if (reply) p->ShowTop(*reply);
    else p->ShowOffline();
  });
  Tarvel::TarvelSdk::GetNearbyMyRank(BOARD_ID, NEIGHBOURS, NEIGHBOURS, keys, [ref](const SCMyRank* reply) {
    PopupLeaderboard* p = ref.Get();
    if (!p) return;
    if (reply) p->ShowNear(*reply);
    else p->ShowOffline();
  });
  // Draws what is already held, so rows from an earlier reply stay visible until the new one
  // replaces them.
  Refresh();
}

void PopupLeaderboard::ShowOffline() {
  offline = true;
  ShowStatus();
}

// One line over the lists: offline (the lists hidden), loading, or an empty board.
void PopupLeaderboard::ShowStatus() {
  SetShown(boards, !offline);
  // The order matters: top is also empty before the first reply, so haveTop has to be tested
  // before the board is called empty. haveTop stays true afterwards, so a repeated request shows
  // no loading text.
  const char* text = offline ? OFFLINE_TEXT : !haveTop ? LOADING_TEXT : top.empty() ? EMPTY_TEXT : "";
  SetText(textStatus, text);
  if (engine::Text* status = textStatus.Get()) status->gameObject->SetActive(*text != 0);
}

void PopupLeaderboard::ShowTop(const SCLeaderBoard& reply) {
  if (reply.leaderBoardId != BOARD_ID || offline) return;
  top = reply.userInfos.value_or(std::vector<UserInfo>{});
  if (top.size() > static_cast<std::size_t>(TOP_COUNT)) top.resize(TOP_COUNT);
  haveTop = true;
  // A new list can be shorter than the last: on page index 4, a reply of 12 users leaves 2 pages
  // and moves the index to 1.
  page = std::clamp(page, 0, PageCount() - 1);
  ShowStatus();
  Refresh();
}

void PopupLeaderboard::ShowNear(const SCMyRank& reply) {
  if (reply.leaderBoardId != BOARD_ID || offline) return;
  near = reply.userInfos.value_or(std::vector<UserInfo>{});
  if (near.size() > nearRows.size()) near.resize(nearRows.size());
  Refresh();
}

void PopupLeaderboard::Fill(const LeaderboardRow& row, const UserInfo* user, const std::string& myId) const {
  // Without a user the row is only hidden; its old texts stay until it is filled again.
  SetShown(row.root, user != nullptr);
  if (!user) return;
  SetText(row.textRank, user->rank > 0 ? "#" + std::to_string(user->rank) : "-");
  const bool mine = user->id && *user->id == myId;
  SetText(row.textName, DisplayName(*user) + (mine ? " (you)" : ""));
  SetText(row.textCountry, user->country.value_or(""));
  SetText(row.textHeight, HeightText(*user));
  if (engine::Image* bg = row.background.Get()) bg->color = mine ? colorMine : colorRow;
}

void PopupLeaderboard::Refresh() {
  const std::string myId = MyId();
  for (std::size_t i = 0; i < topRows.size(); ++i) {
    // Page index 1 and row 3 give entry 13. An index past the end passes null, so with 12 users
    // the second page shows two rows and hides the others.
    const std::size_t at = static_cast<std::size_t>(page) * ROWS_PER_PAGE + i;
    Fill(topRows[i], at < top.size() ? &top[at] : nullptr, myId);
  }
  for (std::size_t i = 0; i < nearRows.size(); ++i) Fill(nearRows[i], i < near.size() ? &near[i] : nullptr, myId);
  SetText(textPage, std::to_string(page + 1) + " / " + std::to_string(PageCount()));
  if (engine::Button* b = btnPrev.Get()) b->interactable = page > 0;
  if (engine::Button* b = btnNext.Get()) b->interactable = page + 1 < PageCount();
}
