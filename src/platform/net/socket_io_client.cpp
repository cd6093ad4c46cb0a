// The main-thread half of the client: subscriptions, acknowledgement
// callbacks and the connected flag live here and are touched on the main
// thread only, so they need no lock.
//
// The two hand-offs, one each way, wake the other side at most once per
// batch and never spin:
// - The network half (SocketIoConnection) reaches the main thread through
//   the client's inbox: its steps queue there, and one MainThread::Post per
//   batch delivers them, so a burst of replies crosses once. The game's
//   frame drain runs it; a program without frames waits in
//   MainThread::WaitForWork, which a post wakes only while it waits. Each
//   step holds the number of the run it belongs to, so it does nothing once
//   the client is closed.
// - The main thread reaches the network half through the client's outgoing
//   queue (ToNetwork): every frame and every step for the connection queues
//   there, in order, and one asio post runs all that queued before it ran,
//   so a burst of emits wakes a sleeping network thread once.
#include "platform/net/socket_io_client.hpp"

#include <array>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/signal.hpp"
#include "platform/net/engine_io_packet.hpp"
#include "platform/net/socket_io_connection.hpp"

namespace engine::net {
namespace {

namespace asio = boost::asio;

// Delivered values from replies of this size up are freed off the main thread.
constexpr size_t kReleaseOffMainBytes = 4096;

// The one network thread of the process, shared by every open client (as
// one event loop serves every socket): with several connections a burst of
// replies is one thread's work and one crossing to the main thread, not a
// thread and a wake-up per connection. It runs while a client holds it.
class NetworkLoop {
 public:
  static std::shared_ptr<NetworkLoop> Acquire() {
    static std::mutex mutex;
    static std::weak_ptr<NetworkLoop> current;
    std::lock_guard lock(mutex);
    if (auto loop = current.lock()) return loop;
    auto loop = std::make_shared<NetworkLoop>();
    current = loop;
    return loop;
  }

  NetworkLoop() : work_(asio::make_work_guard(io_)) {
    // A handler that throws is logged and the loop goes on; the loop
    // returning is the end.
    thread_ = std::thread([this] {
      while (!Guarded([this] { Run(); })) continue;
    });
  }
  // By the last client's Close, on the main thread.
  ~NetworkLoop() {
    work_.reset();
    io_.stop();
    thread_.join();
  }
  NetworkLoop(const NetworkLoop&) = delete;
  NetworkLoop& operator=(const NetworkLoop&) = delete;

  asio::io_context& Io() { return io_; }

 private:
  // Runs handlers as they come and sleeps in the reactor when there are
  // none: work from the main thread arrives as one post per batch
  // (SocketIoClient::Impl::ToNetwork), so a sleeping loop is woken once for
  // it, and an idle one costs nothing.
  void Run() { io_.run(); }

  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};


// How long Close waits for the close handshake before cutting the link.
constexpr std::chrono::milliseconds kCloseBudget{1000};

Result<Url> ToSocketUrl(const std::string& text) {
  auto url = ParseUrl(text);
  if (!url) return url;
  if (url->scheme == "http") url->scheme = "ws";
  if (url->scheme == "https") url->scheme = "wss";
  return url;
}

}  // namespace

struct SocketIoClient::Impl : std::enable_shared_from_this<Impl> {
  // The handlers of one event; the signal's rules make the dispatch's: in
  // the order subscribed, one removed by another is not called, one that
  // throws is logged and the rest still run.
  using Subscribers = Signal<Impl, SocketIoClient&, SocketPacket, nlohmann::json>;

  class PostingObserver;

  Impl(SocketIoClient& client, Options o) : owner(client), options(std::move(o)), url(ToSocketUrl(options.url)) {
    if (!url) Log::Error("socket.io: bad address \"" + options.url + "\": " + url.error());
  }

  // --- main thread ---------------------------------------------------------
  void Open();
  void Close(bool tellHandlers);
  // An emit's acknowledgement callback: one of the two kinds, or none.
  struct PendingAck {
    AckCallback plain;
    DocumentAckCallback document;
    bool Wanted() const { return plain || document; }
  };
  void Emit(const std::string& eventName, const nlohmann::json& args, PendingAck ack);
  void EmitMoved(const std::string& eventName, nlohmann::json&& args, PendingAck ack);
  std::optional<OutgoingFrame> EventFrame(const std::string& eventName, const nlohmann::json& args, bool wantsAck);
  void EmitTracked(const std::string& eventName, const nlohmann::json& args, uint64_t tag);
  void EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args, PendingAck ack);
  void DrainWritten();
  void SendAck(uint64_t ackId, const nlohmann::json& args);
  void PostFrame(OutgoingFrame frame);
  // Main thread: queues work for the connection, run on the network thread
  // in the order queued (a frame to send, or a step).
  void ToNetwork(OutgoingFrame frame);
  void ToNetwork(std::function<void(SocketIoConnection&)> step);
  void QueueLocked();
  // Network thread: runs what is queued, in order.
  void RunOutgoing();
  Subscribers& SubscribersOf(SocketEventType type) { return typeSubscribers[static_cast<size_t>(type)]; }
  void DispatchType(SocketEventType type, const SocketPacket& packet, const nlohmann::json& args) {
    SubscribersOf(type).Raise(owner, packet, args);
  }
  void DispatchNamed(const std::string& name, const SocketPacket& packet, const nlohmann::json& args) {
    auto it = namedSubscribers.find(name);
    if (it != namedSubscribers.end()) it->second.Raise(owner, packet, args);
  }
  void OnConnected(uint64_t connection, const std::string& sid, const SocketPacket& packet, bool reconnect,
                   unsigned attempts, bool recovered);
  void OnDisconnected(const std::string& reason);
  void OnAck(uint64_t id, const nlohmann::json& args);
  void OnAckDocument(uint64_t id, const JsonDocument& args);
  bool Running() const { return loop != nullptr; }
  // A large delivered value is freed on the network thread: taking a big
  // tree apart costs about what building it did.
  template <class Value>
  void ReleaseOffMain(Value&& value, size_t bytes) {
    if (bytes < kReleaseOffMainBytes || !Running()) return;
    asio::post(loop->Io(), [value = std::move(value)] {});
  }
  // Network thread: queues a step of `run`, weighing `bytes`; posts the
  // batch's delivery unless one is on its way.
  void Enqueue(uint64_t run, std::function<void(Impl&)> step, size_t bytes);
  // Main thread: runs the queued steps in order, stopping before a weighted
  // one once the frame's drain is over its budget (the rest waits for the
  // next drain).
  void DeliverInbox();
  void PostDeliveryLocked();
  void ClearInbox();

  SocketIoClient& owner;
  Options options;
  Result<Url> url;
  std::shared_ptr<const JsonEncoder> encoder = std::make_shared<DefaultJsonEncoder>();

  std::array<Subscribers, 3> typeSubscribers;  // by SocketEventType
  std::map<std::string, Subscribers, std::less<>> namedSubscribers;  // every name ever subscribed
  std::unordered_map<SubscriptionId, Connection> subscriptions;       // after the signals: dropped first
  SubscriptionId nextSubscription = 1;
  std::unordered_map<uint64_t, PendingAck> acks;
  uint64_t nextAckId = 0;
  bool connected = false;
  bool recovered = false;  // the current connection restored the session offered
  std::string id;
  uint64_t connection = 0;  // the network half's number of the connection we saw connect
  uint64_t run = 0;         // counts Open()s; posted steps of an older run are stale
  std::deque<OutgoingFrame> beforeOpen;  // emits made before Open(), handed over at Open()
  std::function<void(uint64_t)> writtenHandler;
  struct Step {
    std::function<void(Impl&)> run;
    size_t bytes = 0;
  };
  std::mutex inboxMutex;           // guards the three below
  std::vector<Step> inbox;         // filled on the network thread, run on the main thread
  bool deliveryPosted = false;     // a DeliverInbox is in the main-thread queue
  uint64_t deliveryGeneration = 0; // MainThread::Generation() when it was posted
  // One piece of work for the network thread: a frame, or a step.
  struct Outgoing {
    std::optional<OutgoingFrame> frame;
    std::function<void(SocketIoConnection&)> step;
  };
  std::mutex outgoingMutex;        // guards the two below
  std::vector<Outgoing> outgoing;  // filled on the main thread, run on the network thread
  bool outgoingPosted = false;     // a RunOutgoing is in the network loop's queue
  std::mutex writtenMutex;        // guards written: filled on the network thread
  std::vector<uint64_t> written;  // tags written, not yet handed to writtenHandler

  // --- the network thread's world, made by Open() and undone by Close() ----
  std::shared_ptr<NetworkLoop> loop;
  std::unique_ptr<PostingObserver> observer;
  std::unique_ptr<SocketIoConnection> conn;
};

// Runs on the network thread; hands every event to the main thread.
class SocketIoClient::Impl::PostingObserver final : public ConnectionObserver {
 public:
  PostingObserver(std::weak_ptr<Impl> impl, uint64_t run) : impl_(std::move(impl)), run_(run) {}

  void Connected(uint64_t connection, const std::string& sid, const SocketPacket& packet, bool reconnect,
                 unsigned attempts, bool recovered) override {
    Post([=](Impl& c) { c.OnConnected(connection, sid, packet, reconnect, attempts, recovered); });
  }
  void Disconnected(const std::string& reason) override {
    Post([=](Impl& c) { c.OnDisconnected(reason); });
  }
  void Failed(const std::string& message) override {
    Post([=](Impl& c) {
      auto packet = MakeSocketPacket(SocketPacketType::ConnectError, nlohmann::json{{"message", message}}.dump());
      c.DispatchType(SocketEventType::Error, packet, nlohmann::json::array({message}));
    });
  }
  // Weighed by their text: replies are what a flooding server sends.
  void Event(const SocketPacket& packet, const std::string& name, nlohmann::json args) override {
    const size_t bytes = packet.data.size();
    Post(
        [=, args = std::move(args)](Impl& c) mutable {
          c.DispatchNamed(name, packet, args);
          c.ReleaseOffMain(std::move(args), bytes);
        },
        bytes);
  }
  void Ack(uint64_t id, nlohmann::json args, size_t bytes) override {
    Post(
        [=, args = std::move(args)](Impl& c) mutable {
          c.OnAck(id, args);
          c.ReleaseOffMain(std::move(args), bytes);
        },
        1);
  }
  // Shared only because a step is copyable; the step is its one owner.
  void AckDocument(uint64_t id, JsonDocument args) override {
    Post(
        [id, args = std::make_shared<JsonDocument>(std::move(args))](Impl& c) mutable {
          c.OnAckDocument(id, *args);
          const size_t bytes = args->TextSize();
          c.ReleaseOffMain(std::move(args), bytes);
        },
        1);
  }
  void Written(uint64_t tag) override {
    if (auto c = impl_.lock()) {
      std::lock_guard lock(c->writtenMutex);
      c->written.push_back(tag);
    }
    Post([](Impl& c) { c.DrainWritten(); });
  }
  void AcksDropped(std::vector<uint64_t> ids) override {
    Post([ids = std::move(ids)](Impl& c) {
      for (auto id : ids) c.acks.erase(id);
    });
  }

 private:
  template <class Step>
  void Post(Step step, size_t bytes = 0) {
    if (auto c = impl_.lock()) c->Enqueue(run_, std::move(step), bytes);
  }

  std::weak_ptr<Impl> impl_;
  uint64_t run_;
};

void SocketIoClient::Impl::Enqueue(uint64_t stepRun, std::function<void(Impl&)> step, size_t bytes) {
  std::lock_guard lock(inboxMutex);
  inbox.push_back({[stepRun, step = std::move(step)](Impl& c) {
                     if (c.run == stepRun && c.Running()) step(c);
                   },
                   bytes});
  MainThread::AddPendingBytes(static_cast<int64_t>(bytes));
  PostDeliveryLocked();
}

// With inboxMutex held. A delivery dropped by MainThread::Clear is posted again.
void SocketIoClient::Impl::PostDeliveryLocked() {
  const uint64_t generation = MainThread::Generation();
  if (deliveryPosted && deliveryGeneration == generation) return;
  deliveryPosted = true;
  deliveryGeneration = generation;
  // Weighed, so a drain over its budget leaves it for the next one.
  MainThread::Post(
      [impl = weak_from_this()] {
        if (auto c = impl.lock()) c->DeliverInbox();
      },
      1);
}

void SocketIoClient::Impl::DeliverInbox() {
  std::vector<Step> batch;
  {
    std::lock_guard lock(inboxMutex);
    batch.swap(inbox);
    deliveryPosted = false;
  }
  size_t done = 0;
  for (; done < batch.size(); ++done) {
    Step& step = batch[done];
    if (done > 0 && step.bytes > 0 && MainThread::OverBudget()) break;
    Guarded([&] { step.run(*this); });
    step.run = nullptr;  // what it held goes now
    MainThread::AddPendingBytes(-static_cast<int64_t>(step.bytes));
  }
  if (done == batch.size()) return;
  // The rest goes first at the next drain, before what came in meanwhile.
  std::lock_guard lock(inboxMutex);
  inbox.insert(inbox.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(done)),
               std::make_move_iterator(batch.end()));
  PostDeliveryLocked();
}

// What a closed run still had queued is dropped with its weight.
void SocketIoClient::Impl::ClearInbox() {
  std::lock_guard lock(inboxMutex);
  for (const auto& step : inbox) MainThread::AddPendingBytes(-static_cast<int64_t>(step.bytes));
  inbox.clear();
}

void SocketIoClient::Impl::ToNetwork(OutgoingFrame frame) {
  std::lock_guard lock(outgoingMutex);
  outgoing.push_back({std::move(frame), nullptr});
  QueueLocked();
}

void SocketIoClient::Impl::ToNetwork(std::function<void(SocketIoConnection&)> step) {
  std::lock_guard lock(outgoingMutex);
  outgoing.push_back({std::nullopt, std::move(step)});
  QueueLocked();
}

// With outgoingMutex held. The posted run holds the client by a plain
// pointer: Close waits on the network thread for the last step it queued,
// so no run of this client is left after it, and nothing queues here once
// the connection is gone.
void SocketIoClient::Impl::QueueLocked() {
  if (outgoingPosted) return;
  outgoingPosted = true;
  asio::post(loop->Io(), [this] { RunOutgoing(); });
}

void SocketIoClient::Impl::RunOutgoing() {
  std::vector<Outgoing> batch;
  {
    std::lock_guard lock(outgoingMutex);
    batch.swap(outgoing);
    outgoingPosted = false;
  }
  // `conn` is made on the main thread before the first step is queued and
  // freed by the last one (Close's), here.
  for (auto& item : batch) {
    SocketIoConnection* c = conn.get();
    if (!c) return;
    if (item.frame) {
      Guarded([&] { c->Send(std::move(*item.frame)); });
    } else {
      Guarded([&] { item.step(*c); });
    }
  }
}

void SocketIoClient::Impl::Open() {
  if (!url) {
    Log::Error("socket.io: cannot open, bad address \"" + options.url + "\": " + url.error());
    return;
  }
  if (Running()) {
    ToNetwork([](SocketIoConnection& c) { c.Start(); });
    return;
  }
  ++run;
  loop = NetworkLoop::Acquire();
  observer = std::make_unique<PostingObserver>(weak_from_this(), run);
  conn = std::make_unique<SocketIoConnection>(loop->Io(), *url, options, encoder, *observer);
  for (auto& frame : beforeOpen) ToNetwork(std::move(frame));
  beforeOpen.clear();
  ToNetwork([](SocketIoConnection& c) { c.Start(); });
}

void SocketIoClient::Impl::Close(bool tellHandlers) {
  if (!Running()) return;
  auto done = std::make_shared<std::promise<void>>();
  auto closed = done->get_future();
  auto settle = [done] {
    try {
      done->set_value();
    } catch (const std::future_error&) {
      // Already closed: nothing more to say.
    }
  };
  ToNetwork([settle](SocketIoConnection& c) { c.Shutdown(settle); });
  // A close handshake that takes too long is cut short.
  if (closed.wait_for(kCloseBudget) != std::future_status::ready) {
    ToNetwork([](SocketIoConnection& c) { c.Abandon(); });
    closed.wait();
  }
  // The connection goes on the network thread, after what its timers and
  // its socket had already queued there (which finds it stopped). It is the
  // last step queued: nothing of this run runs after it.
  std::promise<void> freed;
  ToNetwork([this, &freed](SocketIoConnection&) {
    conn.reset();
    observer.reset();
    freed.set_value();
  });
  freed.get_future().wait();
  loop.reset();  // the last client's Close stops the thread
  // What the close handshake still wrote is reported now: the posted steps
  // of this run are dropped from here on.
  if (tellHandlers) DrainWritten();
  ClearInbox();
  acks.clear();
  const bool wasConnected = std::exchange(connected, false);
  recovered = false;
  id.clear();
  connection = 0;
  if (wasConnected && tellHandlers) {
    DispatchType(SocketEventType::Disconnect, MakeSocketPacket(SocketPacketType::Disconnect),
                 nlohmann::json::array({"io client disconnect"}));
  }
}

std::optional<OutgoingFrame> SocketIoClient::Impl::EventFrame(const std::string& eventName,
                                                            const nlohmann::json& args, bool wantsAck) {
  if (!args.is_array()) {
    Log::Error("socket.io: emit \"" + eventName + "\" needs its arguments as a JSON array; dropped");
    return std::nullopt;
  }
  std::optional<uint64_t> ackId;
  if (wantsAck) ackId = ++nextAckId;
  return EncodeEventFrame([&](std::string& out) { encoder->AppendEvent(out, eventName, args); }, eventName, ackId, connection,
                          options.maxMessageSize);
}

void SocketIoClient::Impl::Emit(const std::string& eventName, const nlohmann::json& args, PendingAck ack) {
  auto frame = EventFrame(eventName, args, ack.Wanted());
  if (!frame) return;
  frame->ackAsDocument = static_cast<bool>(ack.document);
  if (ack.Wanted()) acks.emplace(*frame->ackId, std::move(ack));
  PostFrame(std::move(*frame));
}

void SocketIoClient::Impl::EmitMoved(const std::string& eventName, nlohmann::json&& args, PendingAck ack) {
  // Before Open the frame waits in beforeOpen, encoded as any other.
  if (!Running() || !args.is_array()) return Emit(eventName, std::as_const(args), std::move(ack));
  nlohmann::json data = nlohmann::json::array();
  auto& items = data.get_ref<nlohmann::json::array_t&>();
  items.reserve(args.size() + 1);
  items.emplace_back(eventName);
  for (auto& arg : args.get_ref<nlohmann::json::array_t&>()) items.push_back(std::move(arg));
  std::optional<uint64_t> ackId;
  const bool asDocument = static_cast<bool>(ack.document);
  if (ack.Wanted()) {
    ackId = ++nextAckId;
    acks.emplace(*ackId, std::move(ack));
  }
  ToNetwork([eventName, data = std::move(data), ackId, connection = connection, asDocument](
                SocketIoConnection& c) mutable { c.SendEvent(eventName, std::move(data), ackId, connection, asDocument); });
}

void SocketIoClient::Impl::EmitTracked(const std::string& eventName, const nlohmann::json& args, uint64_t tag) {
  if (!connected || tag == 0) return;
  auto frame = EventFrame(eventName, args, false);
  if (!frame) return;
  frame->onlyOnItsConnection = true;
  frame->tag = tag;
  PostFrame(std::move(*frame));
}

void SocketIoClient::Impl::EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args,
                                                    PendingAck ack) {
  if (!connected) return;
  auto frame = EventFrame(eventName, args, ack.Wanted());
  if (!frame) return;
  frame->onlyOnItsConnection = true;
  frame->ackAsDocument = static_cast<bool>(ack.document);
  if (ack.Wanted()) acks.emplace(*frame->ackId, std::move(ack));
  PostFrame(std::move(*frame));
}

void SocketIoClient::Impl::DrainWritten() {
  std::vector<uint64_t> tags;
  {
    std::lock_guard lock(writtenMutex);
    tags.swap(written);
  }
  for (auto tag : tags) {
    if (!writtenHandler) return;
    Guarded([&] { writtenHandler(tag); });
  }
}

void SocketIoClient::Impl::SendAck(uint64_t ackId, const nlohmann::json& args) {
  if (!connected || !args.is_array()) {
    Log::Error("socket.io: acknowledgement " + std::to_string(ackId) + " dropped (not connected, or not an array)");
    return;
  }
  auto packet = MakeSocketPacket(SocketPacketType::Ack, {}, ackId);
  try {
    packet.data = encoder->Encode(args);
  } catch (const std::exception& e) {
    Log::Error("socket.io: acknowledgement cannot be encoded (" + std::string(e.what()) + "); dropped");
    return;
  }
  OutgoingFrame frame;
  frame.text = EncodeEnginePacket(EnginePacketType::Message, EncodeSocketPacket(packet));
  frame.eventName = "ack";
  frame.connection = connection;
  frame.onlyOnItsConnection = true;
  PostFrame(std::move(frame));
}

void SocketIoClient::Impl::PostFrame(OutgoingFrame frame) {
  if (Running()) {
    ToNetwork(std::move(frame));
    return;
  }
  if (frame.onlyOnItsConnection) return;
  if (beforeOpen.size() >= options.sendBufferLimit) {
    if (options.sendBufferLimit == 0) return;
    Log::Error("socket.io: send buffer full; oldest emit \"" + beforeOpen.front().eventName + "\" dropped");
    if (beforeOpen.front().ackId) acks.erase(*beforeOpen.front().ackId);
    beforeOpen.pop_front();
  }
  beforeOpen.push_back(std::move(frame));
}

void SocketIoClient::Impl::OnConnected(uint64_t conn_, const std::string& sid, const SocketPacket& packet,
                                       bool reconnect, unsigned attempts, bool wasRecovered) {
  connected = true;
  recovered = wasRecovered;
  id = sid;
  connection = conn_;
  DispatchType(SocketEventType::Connect, packet, nlohmann::json::array());
  if (reconnect && connection == conn_) {
    nlohmann::json args = nlohmann::json::array({attempts});
    auto local = MakeSocketPacket(SocketPacketType::Event, nlohmann::json::array({"reconnect", attempts}).dump());
    DispatchNamed("reconnect", local, args);
  }
  // Only now may the buffer go: after whatever the handlers above emitted.
  if (Running()) ToNetwork([conn_](SocketIoConnection& c) { c.Flush(conn_); });
}

void SocketIoClient::Impl::OnDisconnected(const std::string& reason) {
  if (!connected) return;
  connected = false;
  recovered = false;
  id.clear();
  connection = 0;
  DispatchType(SocketEventType::Disconnect, MakeSocketPacket(SocketPacketType::Disconnect),
               nlohmann::json::array({reason}));
}

void SocketIoClient::Impl::OnAck(uint64_t ackId, const nlohmann::json& args) {
  auto it = acks.find(ackId);
  if (it == acks.end()) return;
  auto callback = std::move(it->second.plain);
  acks.erase(it);
  if (callback) Guarded([&] { callback(args); });
}

void SocketIoClient::Impl::OnAckDocument(uint64_t ackId, const JsonDocument& args) {
  auto it = acks.find(ackId);
  if (it == acks.end()) return;
  auto callback = std::move(it->second.document);
  acks.erase(it);
  if (callback) Guarded([&] { callback(args); });
}

// --- public face -----------------------------------------------------------

SocketIoClient::SocketIoClient(Options options) : impl_(std::make_shared<Impl>(*this, std::move(options))) {}

SocketIoClient::~SocketIoClient() { impl_->Close(false); }

void SocketIoClient::SetEncoder(std::shared_ptr<const JsonEncoder> encoder) {
  if (!encoder) return;
  if (impl_->Running()) {
    Log::Error("socket.io: the JSON encoder is set before Open(); ignored");
    return;
  }
  impl_->encoder = std::move(encoder);
}

SubscriptionId SocketIoClient::On(SocketEventType type, SocketCallback callback) {
  auto id = impl_->nextSubscription++;
  impl_->subscriptions.emplace(id, impl_->SubscribersOf(type).Connect(std::move(callback)));
  return id;
}

SubscriptionId SocketIoClient::On(const std::string& eventName, SocketCallback callback) {
  auto id = impl_->nextSubscription++;
  auto& subscribers = impl_->namedSubscribers.try_emplace(eventName).first->second;
  impl_->subscriptions.emplace(id, subscribers.Connect(std::move(callback)));
  return id;
}

bool SocketIoClient::Off(SubscriptionId id) {
  auto it = impl_->subscriptions.find(id);
  if (it == impl_->subscriptions.end()) return false;
  Connection gone = std::move(it->second);
  impl_->subscriptions.erase(it);
  return true;  // `gone` disconnects here, with the map whole again
}

void SocketIoClient::Emit(const std::string& eventName, const nlohmann::json& args, AckCallback ack) {
  impl_->Emit(eventName, args, {std::move(ack), {}});
}

void SocketIoClient::Emit(const std::string& eventName, nlohmann::json&& args, AckCallback ack) {
  impl_->EmitMoved(eventName, std::move(args), {std::move(ack), {}});
}

void SocketIoClient::Emit(const std::string& eventName, const nlohmann::json& args, DocumentAckCallback ack) {
  impl_->Emit(eventName, args, {{}, std::move(ack)});
}

void SocketIoClient::Emit(const std::string& eventName, nlohmann::json&& args, DocumentAckCallback ack) {
  impl_->EmitMoved(eventName, std::move(args), {{}, std::move(ack)});
}

void SocketIoClient::SendAck(uint64_t ackId, const nlohmann::json& args) { impl_->SendAck(ackId, args); }

void SocketIoClient::EmitTracked(const std::string& eventName, const nlohmann::json& args, uint64_t tag) {
  impl_->EmitTracked(eventName, args, tag);
}

void SocketIoClient::EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args, AckCallback ack) {
  impl_->EmitOnCurrentConnection(eventName, args, {std::move(ack), {}});
}

void SocketIoClient::EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args,
                                             DocumentAckCallback ack) {
  impl_->EmitOnCurrentConnection(eventName, args, {{}, std::move(ack)});
}

void SocketIoClient::SetWrittenHandler(std::function<void(uint64_t tag)> handler) {
  impl_->writtenHandler = std::move(handler);
}

void SocketIoClient::Open() { impl_->Open(); }

void SocketIoClient::Close() { impl_->Close(true); }

bool SocketIoClient::IsConnected() const { return impl_->connected; }

bool SocketIoClient::Recovered() const { return impl_->recovered; }

const std::string& SocketIoClient::Id() const { return impl_->id; }

const SocketIoClient::Options& SocketIoClient::GetOptions() const { return impl_->options; }

}  // namespace engine::net
