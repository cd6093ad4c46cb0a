// TarvelSdk's game-server requests: thin calls on ServerLogger::Instance(),
// each answered once with its own reply, or with null (ServerLogger::Ask*).
#include "telemetry/server_logger.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace Tarvel {

namespace {

// The client when the SDK is open for requests. Without a client the
// request is answered like one made before the start-up, instead of failing
// on the missing client.
ServerLogger* OpenClient() { return TarvelSdk::isInitialized ? ServerLogger::Instance() : nullptr; }

template <class Reply>
void AnswerNothing(const TarvelSdk::ReplyCallback<Reply>& callback) {
  if (callback) callback(nullptr);
}

}  // namespace

void TarvelSdk::UpdateUserInfo(const ObjectArray& keyValues) {
  if (ServerLogger* client = OpenClient()) client->UpdateProperty(keyValues);
}

void TarvelSdk::GetMyUserInfo(const Keys& keys, ReplyCallback<message::SCUserInfo> callback) {
  GetUserInfo(std::nullopt, keys, std::move(callback));
}

void TarvelSdk::GetUserInfo(const std::optional<std::string>& userId, const Keys& keys,
                            ReplyCallback<message::SCUserInfo> callback) {
  ServerLogger* client = OpenClient();
  if (!client) return AnswerNothing(callback);
  client->AskUserInfo(userId, keys, std::move(callback));
}

void TarvelSdk::GetTopRank(int32_t boardId, int32_t numRow, const Keys& keys,
                           ReplyCallback<message::SCLeaderBoard> callback) {
  ServerLogger* client = OpenClient();
  if (!client) return AnswerNothing(callback);
  client->AskLeaderBoard(boardId, 0, numRow, keys, std::move(callback));
}

void TarvelSdk::GetNearbyMyRank(int32_t boardId, int32_t numAbove, int32_t numBelow, const Keys& keys,
                                ReplyCallback<message::SCMyRank> callback) {
  ServerLogger* client = OpenClient();
  if (!client) return AnswerNothing(callback);
  client->AskMyRank(boardId, numAbove, numBelow, keys, std::move(callback));
}

bool TarvelSdk::IsOpen() { return OpenClient() != nullptr; }

bool TarvelSdk::IsOnline() {
  ServerLogger* client = OpenClient();
  return client && client->IsConnected();
}

engine::Connection TarvelSdk::OnRankNotify(std::function<void(const message::SCRankNotify&)> handler) {
  ServerLogger* client = OpenClient();
  if (!client) return {};
  return client->OnRankNotify.Connect(std::move(handler));
}

void TarvelSdk::GetMyRank(int32_t boardId, const Keys& keys, ReplyCallback<message::SCMyRank> callback) {
  GetNearbyMyRank(boardId, 0, 0, keys, std::move(callback));
}

}  // namespace Tarvel
