/*
 * Drives sessions against a local test server, an in-memory store and a clock moved by hand, and
 * checks what they send, save and report. The fixture seeds the store with refresh token rt-0 and
 * makes the token endpoint hand out numbered answers, so a token's number tells which answer it
 * came from. A typical test opens a session, asks it for a token, then compares the server's
 * request log and the store's counters with the expected ones. Replies must be set before the call
 * that uses them, and tests of overlapping calls hold a reply behind a gate until the other side
 * has acted.
 */
#include "auth/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/errors.h"
#include "base/context.h"
#include "base/files.h"
#include "base/format.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/testserver/server.h"

namespace kestrova::auth {
namespace {

using testserver::Reply;

// A store that records what the session did to it.
class FakeStore final : public Store {
 public:
  // The parameter named base does not hide the namespace in base::Ok(): a name before :: is looked
  // up among namespaces and types, not variables. Deleting an absent entry succeeds and still
  // counts, so the counter tells how often the store was asked, not how many entries went away.
  base::Status Delete(std::string_view base) override {
    std::lock_guard lock(mu_);
    ++deletes;
    entries.erase(std::string(base));
    return base::Ok();
  }
  std::string Kind() const override { return "fake"; }
  base::Result<std::optional<Saved>> Load(std::string_view base) override {
    std::lock_guard lock(mu_);
    // Counted before the error check, so a failed read shows in Loads() too.
    ++loads;
    if (load_error) return base::Fail(*load_error);
    auto it = entries.find(std::string(base));
    // An empty optional inside a good result means nothing is saved, which callers must tell apart
    // from a failed read.
    if (it == entries.end()) return std::optional<Saved>();
    return std::optional<Saved>(it->second);
  }
  base::Status Save(std::string_view base, const Saved& saved) override {
    std::lock_guard lock(mu_);
    ++saves;
    // A refused save leaves the previous entry as it was.
    if (save_error) return base::Fail(*save_error);
    entries[std::string(base)] = saved;
    return base::Ok();
  }
  // Returns a copy made under the lock, so the caller's value stays valid when a session thread
  // changes the map afterwards.
  std::optional<Saved> Entry(const std::string& base) {
    std::lock_guard lock(mu_);
    auto it = entries.find(base);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  int Saves() {
    std::lock_guard lock(mu_);
    return saves;
  }
  int Deletes() {
    std::lock_guard lock(mu_);
    return deletes;
  }
  int Loads() {
    std::lock_guard lock(mu_);
    return loads;
  }

  // Tests set entries and the two errors directly, without mu_. Do that while no session call is
  // running, and use the locked accessors while one may be.
  std::map<std::string, Saved> entries;
  std::optional<base::Error> load_error, save_error;
  int saves = 0, deletes = 0, loads = 0;

 private:
  std::mutex mu_;
};

// Builds the n-th sign-in answer: n = 2 gives at-2, rt-2 and session s2. The format string leaves
// the outer object open so that the user part, which brings its own leading comma, can be added
// before the closing brace.
std::string TokenAnswer(int n, int64_t expires_in = 3600, bool user = true) {
  std::string out = base::Sprintf(
      R"({"accessToken":"at-%d","refreshToken":"rt-%d","expiresIn":%d,"session":{"id":"s%d","deviceName":"laptop"})",
      n, n, expires_in, n);
  if (user) out += R"(,"user":{"id":"u1","email":"ana@example.com","name":"Ana"})";
  return out + "}";
}

class SessionTest : public ::testing::Test {
 protected:
  // Also called by hand from a test that loops, so it replaces the server, clock and store
  // outright. The issued counter is not reset and keeps counting across such calls.
  void SetUp() override {
    auto s = testserver::Server::Start();
    ASSERT_TRUE(s) << s.error().Message();
    srv = std::move(*s);
    clock = std::make_unique<base::FakeClock>(base::Date(2026, 3, 1, 12, 0, 0, 0, base::Location::UTC()));
    store = std::make_shared<FakeStore>();
    Saved saved;
    saved.RefreshToken = "rt-0";
    saved.UserID = "u1";
    saved.Email = "ana@example.com";
    saved.Name = "Ana";
    // The key has no trailing slash, while Open() passes the address with one, so finding this
    // entry depends on the session trimming it.
    store->entries[srv->URL()] = saved;
    // Numbered token answers: at-1/rt-1, at-2/rt-2, ...
    srv->Handle("POST", "/v1/auth/token", [this](const testserver::Request&) {
      // Incremented before use, so the first answer is at-1/rt-1 and can't be confused with the
      // seeded rt-0.
      return Reply::JSON(200, TokenAnswer(++issued));
    });
    srv->Reply("POST", "/v1/auth/logout", Reply::JSON(204, ""));
  }
  std::shared_ptr<Session> Open() {
    // The session gets a plain pointer to the clock, which the fixture keeps owning, so the
    // session must not be used after the fixture replaces or destroys it.
    auto r = NewSession(srv->URL() + "/", store, http::NewCurlClient(), clock.get());
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and don't
    // compile in a function that returns one. A true err is a success.
    EXPECT_TRUE(r.err) << r.err.error().Message();
    return r.session;
  }
  std::string MustToken(Session& s, const base::Context& ctx = base::Background()) {
    auto r = s.Token(ctx);
    EXPECT_TRUE(r) << r.error().Message();
    // After a failed call the test goes on with an empty token, so later comparisons fail as well
    // instead of dereferencing an error.
    return r ? *r : "";
  }
  int TokenPosts() { return srv->Count("POST", "/v1/auth/token"); }
  // Keeps the log's order, which lets a test check which token was revoked first.
  std::vector<std::string> LogoutBodies() {
    std::vector<std::string> out;
    for (const auto& r : srv->Log()) {
      if (r.path == "/v1/auth/logout") out.push_back(r.body);
    }
    return out;
  }

  std::unique_ptr<testserver::Server> srv;
  std::unique_ptr<base::FakeClock> clock;
  std::shared_ptr<FakeStore> store;
  // Atomic because the reply handler may run on another thread than the test.
  std::atomic<int> issued{0};
};

// Saving is part of the refresh: the answer carries a new refresh token, and a restart would
// otherwise come back with the replaced rt-0.
TEST_F(SessionTest, LoadsSavedSignInAndRefreshesOnFirstUse) {
  auto s = Open();
  EXPECT_EQ(s->Base(), srv->URL());
  EXPECT_TRUE(s->SignedIn());
  EXPECT_EQ(MustToken(*s), "at-1");
  EXPECT_EQ(MustToken(*s), "at-1");  // from memory
  ASSERT_EQ(TokenPosts(), 1);
  auto req = srv->Log()[0];
  // Compared as text, so key order and spacing count, not just the values.
  EXPECT_EQ(req.body, R"({"grantType":"refresh_token","refreshToken":"rt-0"})");
  EXPECT_EQ(req.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(req.header.Get("Accept"), "application/json");
  EXPECT_FALSE(req.header.Has("Authorization"));
  // The new refresh token replaced the saved one.
  EXPECT_EQ(store->Entry(srv->URL())->RefreshToken, "rt-1");
  auto info = s->Info();
  ASSERT_TRUE(info);
  // Info() describes the sign-in to callers and blanks the refresh token, although the session
  // still holds rt-1.
  EXPECT_EQ(info->RefreshToken, "");
  EXPECT_EQ(info->SessionID, "s1");
}

// Pins the early renewal from both sides: a token with 31 s left is still served, one with 29 s
// left is replaced.
TEST_F(SessionTest, ExpiryMarginAndShortLifetimes) {
  auto s = Open();
  MustToken(*s);
  // The token lives 3600 s, so moving the clock by 3569 s leaves 31 s.
  clock->Advance(3600 * base::Second - 31 * base::Second);
  EXPECT_EQ(MustToken(*s), "at-1");
  clock->Advance(2 * base::Second);  // 29 s left
  EXPECT_EQ(MustToken(*s), "at-2");

  // Lifetimes of 0, -5 and 30 s are treated as 60 s. Taken as sent, they would leave the token at
  // or inside the renewal margin from the start, and each call would refresh again.
  for (int64_t expires : {0, -5, 30}) {
    SCOPED_TRACE(expires);
    srv->Reply("POST", "/v1/auth/token", Reply::JSON(200, TokenAnswer(10, expires)));
    // Runs out the token held so far, so the next call has to fetch the answer set just above.
    clock->Advance(3600 * base::Second);
    MustToken(*s);
    // Counted after that fetch. At 29 s the count must stand still; at 31 s, with 29 s left, it
    // must grow by one.
    const int posts = TokenPosts();
    clock->Advance(29 * base::Second);  // 31 s of a 60 s lifetime left
    MustToken(*s);
    EXPECT_EQ(TokenPosts(), posts);
    clock->Advance(2 * base::Second);
    MustToken(*s);
    EXPECT_EQ(TokenPosts(), posts + 1);
  }
}

// The caller names the token the backend refused. A refresh is sent when that is still the current
// one; otherwise the newer token is returned without a request.
TEST_F(SessionTest, RefreshComparesTheRefusedToken) {
  auto s = Open();
  MustToken(*s);
  auto same = s->Refresh(base::Background(), "at-1");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "at-2");  // refused although not expired
  // A late caller still holding at-1 finds at-2 in place. Without the comparison it would use up
  // rt-2 for nothing, and the count below would be 3.
  auto other = s->Refresh(base::Background(), "at-1");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "at-2");  // someone already replaced it
  EXPECT_EQ(TokenPosts(), 2);
}

TEST_F(SessionTest, TenConcurrentCallersShareOneRefresh) {
  auto gate = std::make_shared<testserver::Gate>();
  Reply answer = Reply::JSON(200, TokenAnswer(7));
  answer.gate = gate;
  srv->Reply("POST", "/v1/auth/token", answer);
  auto s = Open();

  // Sized up front so that each thread writes its own element and nothing reallocates; the vector
  // is read after the joins. A failure stores its message, which then shows up in the comparison.
  std::vector<std::string> got(10);
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&, i] {
      auto r = s->Token(base::Background());
      got[i] = r ? *r : r.error().Message();
    });
  }
  // Once the request has reached the gate, the refresh is known to be under way and can't finish
  // before Open().
  ASSERT_TRUE(gate->WaitArrived(1, 10 * base::Second));
  // Give the other callers time to join the flight (a late one is served
  // from memory instead; either way there is one request).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  gate->Open();
  for (auto& t : threads) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, "at-7");
  EXPECT_EQ(TokenPosts(), 1);
}

// Cancelling ends a caller's wait, not the shared refresh. A refresh dropped halfway could lose
// the new refresh token after the backend had already issued it.
TEST_F(SessionTest, CancelledWaiterReturnsAtOnceWhileRefreshLands) {
  auto gate = std::make_shared<testserver::Gate>();
  Reply answer = Reply::JSON(200, TokenAnswer(3));
  answer.gate = gate;
  srv->Reply("POST", "/v1/auth/token", answer);
  auto s = Open();

  // The caller that runs the flight gives up too: the refresh goes on.
  auto [first_ctx, cancel_first] = base::WithCancel(base::Background());
  std::string first;
  // The init capture gives the thread its own copy of the context. The string first is captured by
  // reference and read after runner.join().
  std::thread runner([&, ctx = first_ctx] {
    auto r = s->Token(ctx);
    first = r ? *r : r.error().Message();
  });
  ASSERT_TRUE(gate->WaitArrived(1, 10 * base::Second));

  auto [ctx, cancel] = base::WithCancel(base::Background());
  std::atomic<bool> returned{false};
  base::Status waiter_err = base::Ok();
  std::thread waiter([&, ctx = ctx] {
    auto r = s->Token(ctx);
    if (!r) waiter_err = base::Fail(r.error());
    returned = true;
  });
  // Both contexts are cancelled while the gate is closed. Whether the waiter has already entered
  // Token() or not, it must come back with Canceled.
  cancel();
  cancel_first();
  waiter.join();  // returns although the gate is still closed
  EXPECT_TRUE(returned);
  EXPECT_FALSE(gate->IsOpen());
  ASSERT_FALSE(waiter_err);
  EXPECT_TRUE(base::Is(waiter_err.error(), base::Canceled));

  gate->Open();
  runner.join();
  // The runner gets the token despite its cancelled context, and the answer lands in the session,
  // so the next call is served without a second request.
  EXPECT_EQ(first, "at-3");
  EXPECT_EQ(MustToken(*s), "at-3");
  EXPECT_EQ(TokenPosts(), 1);
}

// An answer that arrives after a sign-out must not sign the user back in: it is neither kept nor
// saved, and its refresh token is revoked.
TEST_F(SessionTest, SignOutDuringRefreshWins) {
  auto gate = std::make_shared<testserver::Gate>();
  Reply answer = Reply::JSON(200, TokenAnswer(5));
  answer.gate = gate;
  srv->Reply("POST", "/v1/auth/token", answer);
  auto s = Open();

  base::Status result = base::Ok();
  std::thread t([&] {
    auto r = s->Token(base::Background());
    if (!r) result = base::Fail(r.error());
  });
  // The sign-out must fall inside the refresh, so it waits until the token request is held at the
  // gate.
  ASSERT_TRUE(gate->WaitArrived(1, 10 * base::Second));
  ASSERT_TRUE(s->SignOut(base::Background()));
  // Taken between the sign-out and the late answer, so a change in either counter afterwards comes
  // from the refresh.
  const int saves = store->Saves(), deletes = store->Deletes();
  EXPECT_EQ(deletes, 1);
  gate->Open();
  t.join();
  ASSERT_FALSE(result);
  EXPECT_TRUE(base::Is(result.error(), errNotSignedIn));
  EXPECT_EQ(result.error().Message(), "not signed in: sign in from Settings → Account");
  EXPECT_FALSE(s->SignedIn());
  EXPECT_EQ(store->Saves(), saves);
  EXPECT_EQ(store->Deletes(), deletes);
  // The sign-out revoked the held token; the refresh revoked what it brought.
  ASSERT_TRUE(srv->WaitRequests(3, 10 * base::Second));
  // The three requests are the gated token call and two logouts. Waiting for them first keeps the
  // comparison from running before the second logout has arrived.
  EXPECT_EQ(LogoutBodies(), (std::vector<std::string>{R"({"refreshToken":"rt-0"})",
                                                      R"({"refreshToken":"rt-5"})"}));
}

// Status 400 and 401 from the token endpoint mean the refresh token is no longer accepted, so the
// sign-in is dropped from memory and store alike.
TEST_F(SessionTest, RefusedRefreshSignsOut) {
  for (int status : {400, 401}) {
    SCOPED_TRACE(status);
    // The first pass deletes the saved entry, so the second needs a fresh fixture with rt-0 back
    // in the store.
    SetUp();
    srv->Reply("POST", "/v1/auth/token", Reply::JSON(status, R"({"error":"invalid_grant"})"));
    auto s = Open();
    auto r = s->Token(base::Background());
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrSessionEnded));
    EXPECT_EQ(r.error().Message(),
              "signed out: your session ended (signed out on another device, or the password "
              "changed). Sign in again");
    EXPECT_FALSE(s->SignedIn());
    EXPECT_FALSE(store->Entry(srv->URL()));
    auto next = s->Token(base::Background());
    ASSERT_FALSE(next);
    EXPECT_TRUE(base::Is(next.error(), errNotSignedIn));
    // The same state is reported in two ways: Token() says not signed in, while Refresh(), called
    // for a token that was refused, says the session ended.
    auto refresh = s->Refresh(base::Background(), "");
    ASSERT_FALSE(refresh);
    EXPECT_TRUE(base::Is(refresh.error(), ErrSessionEnded));
  }
}

// A server error says nothing about the refresh token, so rt-0 stays saved and usable for the next
// attempt.
TEST_F(SessionTest, OtherRefreshFailuresKeepTheSignIn) {
  srv->Reply("POST", "/v1/auth/token", Reply::JSON(500, R"({"error":"db down"})"));
  auto s = Open();
  auto r = s->Token(base::Background());
  ASSERT_FALSE(r);
  const api::HTTPError* he = base::As<api::HTTPError>(r.error());
  ASSERT_NE(he, nullptr);
  EXPECT_EQ(he->Status, 500);
  EXPECT_EQ(he->Message, "db down");
  EXPECT_EQ(r.error().Message(), "backend error (500): db down");
  EXPECT_TRUE(s->SignedIn());
  // The failure isn't remembered: this second call sends its own request, which makes the count 2.
  EXPECT_FALSE(s->Token(base::Background()));
  EXPECT_EQ(TokenPosts(), 2);
  EXPECT_EQ(store->Entry(srv->URL())->RefreshToken, "rt-0");

  // Gateway pages get the reason phrase.
  srv->Reply("POST", "/v1/auth/token", Reply::HTML(502, "<h1>bad gateway</h1>"));
  EXPECT_EQ(s->Token(base::Background()).error().Message(), "backend error (502): Bad Gateway");
}

TEST_F(SessionTest, AnswersWithoutTokensChangeNothing) {
  // The access token alone isn't enough. With an empty refresh token the whole answer is turned
  // down, at-x included.
  srv->Reply("POST", "/v1/auth/token",
             Reply::JSON(200, R"({"accessToken":"at-x","refreshToken":"","expiresIn":3600})"));
  auto s = Open();
  auto r = s->Token(base::Background());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "sign-in: the backend sent no tokens");
  EXPECT_TRUE(s->SignedIn());
  EXPECT_EQ(store->Saves(), 0);
  EXPECT_EQ(s->Info()->Email, "ana@example.com");
}

// An answer may leave out the user. The ID, email and name then stay as loaded from the store,
// while the session ID follows the answer.
TEST_F(SessionTest, RefreshWithoutUserKeepsWhoItIs) {
  srv->Reply("POST", "/v1/auth/token", Reply::JSON(200, TokenAnswer(2, 3600, false)));
  auto s = Open();
  EXPECT_EQ(MustToken(*s), "at-2");
  auto info = s->Info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->UserID, "u1");
  EXPECT_EQ(info->Email, "ana@example.com");
  EXPECT_EQ(info->Name, "Ana");
  EXPECT_EQ(info->SessionID, "s2");
}

// A failed save doesn't undo the sign-in: Exchange() returns the failure, but the session is
// signed in and goes on from memory.
TEST_F(SessionTest, ExchangeAndUnsavableSignIn) {
  store->entries.clear();
  auto s = Open();
  EXPECT_FALSE(s->SignedIn());
  // Set after Open(), so it affects the save that follows the exchange.
  store->save_error = base::Error::New("keyring: locked");
  Grant g;
  g.Code = "c0de";
  g.Verifier = "v3r";
  g.RedirectURI = "http://127.0.0.1:5555/callback";
  base::Status st = s->Exchange(base::Background(), g);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with(
      "signed in, but the sign-in could not be saved (you'll need to sign in again after a restart): "))
      << st.error().Message();
  // The store's error stays reachable inside the longer message.
  EXPECT_TRUE(base::Is(st.error(), *store->save_error));
  EXPECT_TRUE(s->SignedIn());
  EXPECT_EQ(MustToken(*s), "at-1");
  // The one request is the code exchange itself, which already brought at-1.
  EXPECT_EQ(TokenPosts(), 1);
  EXPECT_EQ(srv->Log()[0].body,
            R"({"code":"c0de","codeVerifier":"v3r","grantType":"authorization_code","redirectUri":"http://127.0.0.1:5555/callback"})");
}

TEST_F(SessionTest, PasswordLoginSetNameAndSignOut) {
  store->entries.clear();
  srv->Reply("POST", "/v1/auth/login", Reply::JSON(200, TokenAnswer(9)));
  auto s = Open();
  ASSERT_TRUE(s->SetName("ignored"));  // signed out: nothing to rename
  EXPECT_EQ(store->Saves(), 0);
  ASSERT_TRUE(s->PasswordLogin(base::Background(), "ana@example.com", "hunter2", "laptop"));
  EXPECT_EQ(srv->Log()[0].body, R"({"deviceName":"laptop","email":"ana@example.com","password":"hunter2"})");
  ASSERT_TRUE(s->SetName("Ana B"));
  EXPECT_EQ(store->Entry(srv->URL())->Name, "Ana B");
  // Renaming saves the whole entry again, so the refresh token must come through unchanged.
  EXPECT_EQ(store->Entry(srv->URL())->RefreshToken, "rt-9");

  ASSERT_TRUE(s->SignOut(base::Background()));
  EXPECT_FALSE(s->SignedIn());
  EXPECT_FALSE(store->Entry(srv->URL()));
  EXPECT_EQ(LogoutBodies(), std::vector<std::string>{R"({"refreshToken":"rt-9"})"});
  // Signing out again still asks the store, and sends nothing.
  ASSERT_TRUE(s->SignOut(base::Background()));
  EXPECT_EQ(LogoutBodies().size(), 1u);
}

// The session signs out locally whatever the store says, but passes on the store's failure, since
// a token left in the keyring would sign the user in again at the next start.
TEST_F(SessionTest, SignOutSaysWhenTheKeyringKeptTheToken) {
  // The real store, with the older session file configured.
  auto dir = base::TempDir::Make("signout");
  ASSERT_TRUE(dir);
  auto keys = std::make_shared<keyring::Memory>();
  auto saved_in = std::make_shared<KeyringStore>(
      std::make_shared<FileStore>(dir->Join("session.json")), "", keys);
  // Puts the seeded sign-in into the keyring, where NewSession then finds it; the session file
  // doesn't exist at this point.
  ASSERT_TRUE(saved_in->Save(srv->URL(), *store->Entry(srv->URL())));
  auto r = NewSession(srv->URL(), saved_in, http::NewCurlClient(), clock.get());
  ASSERT_TRUE(r.err) << r.err.error().Message();
  ASSERT_TRUE(r.session->SignedIn());

  keys->Fail(keyring::Memory::Op::kDelete, base::Error::New("keyring: delete: no session bus"));
  base::Status st = r.session->SignOut(base::Background());
  ASSERT_FALSE(st) << "a sign-out that left the token in the keyring claimed success";
  EXPECT_EQ(st.error().Message(), "keyring: delete: no session bus");
  EXPECT_FALSE(r.session->SignedIn());  // signed out here all the same
  // The entry is still there, so the later attempt has something to remove.
  EXPECT_EQ(keys->size(), 1u);

  // Trying again once the keyring answers removes it.
  keys->Fail(keyring::Memory::Op::kDelete, std::nullopt);
  EXPECT_TRUE(r.session->SignOut(base::Background()));
  EXPECT_EQ(keys->size(), 0u);
  auto left = saved_in->Load(srv->URL());
  ASSERT_TRUE(left);
  EXPECT_FALSE(left->has_value());
}

// A pinned view belongs to one sign-in, not to one user: after a sign-out and a new sign-in by the
// same user it refuses to hand out tokens.
TEST_F(SessionTest, PinnedViewEndsWithItsSignIn) {
  auto s = Open();
  class Pin pin = s->Pin();
  EXPECT_TRUE(pin.OK);
  EXPECT_EQ(pin.UserID, "u1");
  auto view = s->Pinned(pin);
  auto r = view->Token(base::Background());
  ASSERT_TRUE(r);
  EXPECT_TRUE(view->SignedIn());
  EXPECT_EQ(dynamic_cast<api::sessionBase*>(view.get())->BaseURL(), srv->URL());

  ASSERT_TRUE(s->SignOut(base::Background()));
  srv->Reply("POST", "/v1/auth/login", Reply::JSON(200, TokenAnswer(4)));
  ASSERT_TRUE(s->PasswordLogin(base::Background(), "ana@example.com", "pw", "laptop"));
  // Comparing user IDs would not notice the change, since both sign-ins give u1.
  EXPECT_EQ(s->Pin().UserID, "u1");  // the same user again
  EXPECT_FALSE(view->SignedIn());
  // Both calls run before the loop body starts, and both must fail the same way, whatever token
  // Refresh() is given.
  for (auto res : {view->Token(base::Background()), view->Refresh(base::Background(), "x")}) {
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Message(), "the sign-in changed while the call was running");
  }
}

TEST_F(SessionTest, OversizedAnswerIsCut) {
  // The text before the access token takes 16 bytes, so a cut after kMaxSignInAnswer bytes falls
  // inside the run of letters. The string is never closed, and decoding fails with a syntax error.
  std::string big = R"({"accessToken":")" + std::string(kMaxSignInAnswer, 'a') + R"(","refreshToken":"r"})";
  srv->Reply("POST", "/v1/auth/token", Reply::JSON(200, big));
  auto s = Open();
  auto r = s->Token(base::Background());
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::json::ErrSyntax)) << r.error().Message();
}

TEST_F(SessionTest, LoadFailureIsReturnedBesideTheSession) {
  store->load_error = base::Error::New("keyring: locked");
  // Both trailing slashes are trimmed. The HTTP client can be null because nothing is sent here.
  auto r = NewSession(srv->URL() + "//", store, nullptr, clock.get());
  ASSERT_NE(r.session, nullptr);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.err.error().Message(), "keyring: locked");
  EXPECT_FALSE(r.session->SignedIn());
  EXPECT_EQ(r.session->BaseURL(), srv->URL());
}

// The read is put off until a question needs the saved sign-in, and happens once however many
// threads ask together.
TEST_F(SessionTest, ASessionReadLaterReadsItsSignInOnceWhenFirstAsked) {
  std::vector<std::string> failures;
  auto s = NewSessionReadLater(srv->URL(), store, http::NewCurlClient(),
                               [&](const base::Error& e) { failures.push_back(e.Message()); },
                               clock.get());
  EXPECT_EQ(store->Loads(), 0);
  EXPECT_EQ(s->Base(), srv->URL());  // asks nothing of the store
  std::vector<std::thread> askers;
  std::atomic<int> signed_in{0};
  for (int i = 0; i < 8; ++i) {
    askers.emplace_back([&] {
      if (s->SignedIn()) ++signed_in;
    });
  }
  for (std::thread& t : askers) t.join();
  // Each asker must get the loaded state. One that overtook the read and answered "signed out"
  // would make this less than 8.
  EXPECT_EQ(signed_in, 8);
  s->LoadSaved();
  EXPECT_EQ(store->Loads(), 1);
  EXPECT_EQ(MustToken(*s), "at-1");
  EXPECT_TRUE(failures.empty());
}

// Three questions lead to one read and one report. The failed read isn't repeated, and Token()
// fails without needing the null HTTP client.
TEST_F(SessionTest, ASessionReadLaterReportsAFailedReadOnceAndStaysSignedOut) {
  store->load_error = base::Error::New("keyring: locked");
  std::vector<std::string> failures;
  auto s = NewSessionReadLater(srv->URL(), store, nullptr,
                               [&](const base::Error& e) { failures.push_back(e.Message()); },
                               clock.get());
  EXPECT_FALSE(s->SignedIn());
  EXPECT_FALSE(s->Info());
  EXPECT_FALSE(s->Token(base::Background()));
  EXPECT_EQ(store->Loads(), 1);
  EXPECT_EQ(failures, std::vector<std::string>{"keyring: locked"});
}

TEST_F(SessionTest, ASignInBeforeTheSavedOneIsReadIsNotReplacedByIt) {
  srv->Reply("POST", "/v1/auth/login", Reply::JSON(200, TokenAnswer(7)));
  auto s = NewSessionReadLater(srv->URL(), store, http::NewCurlClient(), nullptr, clock.get());
  ASSERT_TRUE(s->PasswordLogin(base::Background(), "ana@example.com", "pw", "laptop"));
  // The login itself triggers the pending read. Were it left for later, the stored rt-0 could
  // overwrite the newer sign-in.
  EXPECT_EQ(store->Loads(), 1);
  EXPECT_EQ(MustToken(*s), "at-7");
  s->LoadSaved();  // already read: nothing changes
  EXPECT_EQ(store->Loads(), 1);
  EXPECT_EQ(store->Entry(srv->URL())->RefreshToken, "rt-7");
  EXPECT_EQ(MustToken(*s), "at-7");
  // The login answer already brought at-7, so the token endpoint isn't asked.
  EXPECT_EQ(TokenPosts(), 0);
}

TEST_F(SessionTest, ClientRetriesOnceThroughTheSession) {
  // This reply stays 401 for the second attempt too, which shows that the client stops after one
  // retry and returns the error.
  srv->Reply("POST", "/v1/tasks/x", Reply::JSON(401, R"({"error":"expired"})"));
  auto s = Open();
  api::ClientOptions o;
  o.BaseURL = srv->URL();
  o.HTTP = http::NewCurlClient();
  o.session = s;
  api::Client c(o);
  base::Status st = c.doCall(base::Background(), "/v1/tasks/x", nullptr, nullptr);
  ASSERT_FALSE(st);
  const api::HTTPError* he = base::As<api::HTTPError>(st.error());
  ASSERT_NE(he, nullptr);
  EXPECT_EQ(he->Status, 401);
  EXPECT_EQ(srv->Count("POST", "/v1/tasks/x"), 2);
  EXPECT_EQ(TokenPosts(), 2);  // the first token, then one refresh after the 401
  auto log = srv->Log();
  // The log alternates: 0 fetches at-1, 1 is the call refused with it, 2 is the refresh, 3 is the
  // retry with at-2.
  EXPECT_EQ(log[1].header.Get("Authorization"), "Bearer at-1");
  EXPECT_EQ(log[3].header.Get("Authorization"), "Bearer at-2");
}

// Plain http to another host is refused before the HTTP client is called, so the refresh token
// doesn't leave the process. The fake client counts calls to prove it.
TEST(SessionSafety, CredentialsStayOnSafeRoads) {
  std::atomic<int> sent{0};
  auto fake = std::make_shared<http::FuncClient>([&](const base::Context&, const http::Request&) {
    ++sent;
    return base::Result<http::Response>(base::Fail(base::Error::New("unexpected")));
  });
  auto store = std::make_shared<FakeStore>();
  Saved saved;
  saved.RefreshToken = "rt-secret";
  // The key must match the session's base exactly, user info included, or the session would start
  // signed out and fail for another reason.
  store->entries["http://user:pw@backend.example"] = saved;
  auto r = NewSession("http://user:pw@backend.example/", store, fake);
  auto tok = r.session->Token(base::Background());
  ASSERT_FALSE(tok);
  EXPECT_TRUE(base::Is(tok.error(), api::ErrInsecureAddress));
  EXPECT_EQ(tok.error().Message().find("pw"), std::string::npos);
  EXPECT_EQ(sent, 0);
}

TEST_F(SessionTest, SignInCallsDoNotFollowRedirectsOrShowSecrets) {
  auto other = testserver::Server::Start();
  ASSERT_TRUE(other);
  // A 307 asks for the same POST, body included, at the new address. Following it would hand rt-0
  // to the other server, so the status is returned as an error instead.
  srv->Reply("POST", "/v1/auth/token", Reply::Redirect(307, (*other)->URL() + "/steal"));
  auto s = Open();
  auto r = s->Token(base::Background());
  ASSERT_FALSE(r);
  EXPECT_EQ(base::As<api::HTTPError>(r.error())->Status, 307);
  EXPECT_TRUE((*other)->Log().empty());
  EXPECT_TRUE(s->SignedIn());

  auto closed = testserver::ClosedPort();
  ASSERT_TRUE(closed);
  const std::string base = base::Sprintf("http://user:pw@127.0.0.1:%d", *closed);
  // The failed refresh above left the saved sign-in in place, so it can be copied to the second
  // address.
  store->entries[base] = store->entries[srv->URL()];
  auto unreachable = NewSession(base, store, http::NewCurlClient()).session;
  auto e = unreachable->Token(base::Background());
  ASSERT_FALSE(e);
  const std::string text = e.error().Message();
  // The address is shown without its user info, so the password stays out of the error text.
  EXPECT_TRUE(text.starts_with(base::Sprintf("backend unreachable at http://127.0.0.1:%d: ", *closed))) << text;
  EXPECT_TRUE(base::Is(e.error(), http::ErrNoConnection));
  EXPECT_EQ(text.find("rt-0"), std::string::npos);
  EXPECT_EQ(text.find("pw"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::auth
