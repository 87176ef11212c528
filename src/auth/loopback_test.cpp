/*
 * Runs Loopback::Run against real sockets, with the test playing the browser. An Attempt starts
 * Run on a second thread, learns the callback address from OnListen and the sign-in address from
 * Open, sends HTTP requests to the listener and finally takes the grant or error from a future.
 * Run reports the listener before it starts the opener, and once a callback with the right state
 * is in, the port closes, so further visits in a test must come before that one. The tests at the
 * end need no Attempt: they check the PKCE values, the address filter of OpenInBrowser, and
 * AnswerRequest on raw bytes.
 */
#include "auth/loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/hash.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "platform/http/client.h"

namespace kestrova::auth {
namespace {

namespace url = base::url;

// One sign-in attempt running on its own thread, with the test as the
// browser: Open hands the sign-in address to the test.
class Attempt {
 public:
  // The hooks are set before std::async moves `lb` into its lambda; later changes to it would not
  // reach Run. The context given is wrapped in a cancellable one, so the destructor can end an
  // attempt that no callback ever decides.
  explicit Attempt(Loopback lb, base::Context ctx = base::Background()) {
    auto [c, cancel] = base::WithCancel(ctx);
    cancel_ = cancel;
    // A test that brings its own Open never fulfils `opened_`, so it must not call SignIn, Query,
    // State or RightState: they would wait for an address that does not come.
    if (!lb.Open) {
      // The opener may run after Run has returned: it owns what it touches.
      lb.Open = [opened = opened_](const std::string& address) {
        opened->set_value(address);
        return base::Ok();
      };
    }
    // Capturing `this` is sound here, unlike in Open: OnListen runs on Run's own thread, and the
    // destructor waits for that thread before the members go.
    lb.OnListen = [this](const std::string& cb) { listened_.set_value(cb); };
    // std::launch::async forces a thread of its own. A deferred task would start only when waited
    // for, and the wait_for calls below would report `deferred` rather than `ready`.
    result_ = std::async(std::launch::async, [lb = std::move(lb), c] { return lb.Run(c); });
  }
  // Cancel first, then wait: without the cancel, a test that leaves early would sit here until the
  // sign-in's own time limit, 10 minutes by default.
  ~Attempt() {
    cancel_();
    // The future is no longer valid once Result has taken its value, and waiting on it then is
    // undefined.
    if (result_.valid()) result_.wait();
  }

  // The sign-in address the browser was sent to.
  std::string SignIn() {
    // A promise gives out its future only once, so the address is kept after the first call and an
    // empty `signin_` means it has not been fetched yet.
    if (signin_.empty()) {
      auto f = opened_->get_future();
      // This check does not stop the test: if the opener never ran, get() below goes on blocking.
      EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      signin_ = f.get();
    }
    return signin_;
  }
  url::Values Query() {
    auto u = url::Parse(SignIn());
    EXPECT_TRUE(u);
    return u ? u->Query() : url::Values{};
  }
  std::string State() { return Query().Get("state"); }
  std::string Callback() {
    // Cached for the same reason as in SignIn, since Visit asks for the address on each request.
    if (callback_.empty()) {
      auto f = listened_.get_future();
      EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      callback_ = f.get();
    }
    return callback_;
  }

  // The browser's request to the callback.
  base::Result<http::Response> Visit(const std::string& query, const std::string& method = "GET",
                                     const std::string& path = "/callback") {
    std::string target = Callback();
    target.resize(target.size() - std::string("/callback").size());
    target += path;
    if (!query.empty()) target += "?" + query;
    http::Request req{.method = method, .url = target};
    // Callback-like fields in a body, which must not count: the listener is expected to answer 405
    // and hand nothing to Run.
    if (method == "POST") req.body = "state=x&code=y";
    // With redirects off, the status a test sees is the listener's own answer.
    req.redirects.follow = false;
    req.timeout = 10 * base::Second;
    return client_->Do(base::Background(), req);
  }
  // `extra` is appended raw, so it brings its own "&" and its own escaping; an empty one leaves a
  // query with the state alone.
  std::string RightState(const std::string& extra) {
    return "state=" + url::QueryEscape(State()) + extra;
  }

  // The default of zero only polls. Call it before Result, which empties the future.
  bool Finished(std::chrono::milliseconds within = std::chrono::milliseconds(0)) {
    return result_.wait_for(within) == std::future_status::ready;
  }
  // Can be called once per attempt, because get() moves the result out. Going past 20 seconds
  // marks the test failed, but get() still blocks until Run returns.
  base::Result<Grant> Result() {
    EXPECT_EQ(result_.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return result_.get();
  }
  void Cancel() { cancel_(); }

 private:
  std::shared_ptr<http::Client> client_ = http::NewCurlClient();
  // Shared with the Open lambda, because the opener's thread can still be running after Run has
  // returned and this object is gone.
  std::shared_ptr<std::promise<std::string>> opened_ =
      std::make_shared<std::promise<std::string>>();
  std::promise<std::string> listened_;
  std::string signin_, callback_;
  base::CancelFunc cancel_;
  std::future<base::Result<Grant>> result_;
};

// The script of a page and the policy source that allows exactly it.
std::string ScriptOf(const std::string& page) {
  // Finds only a bare "<script>" tag without attributes. The empty result for a page without one
  // is what the tests compare against to show that a page carries no script.
  size_t start = page.find("<script>");
  if (start == std::string::npos) return "";
  // Skips the 8 characters of "<script>", leaving exactly the text between the tags, which is what
  // a policy hash covers.
  start += 8;
  return page.substr(start, page.find("</script>", start) - start);
}
// Builds a CSP hash source from the script's exact bytes; one changed space gives another hash,
// and a browser would then refuse to run the script.
std::string HashSource(const std::string& script) {
  base::Sha256Digest d = base::Sha256(script);
  return "'sha256-" +
         base::Base64Encode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())) +
         "'";
}

// The keys of a raw query, in the order written.
std::vector<std::string> KeysInOrder(const std::string& raw) {
  std::vector<std::string> keys;
  size_t p = 0;
  // The `<=` lets the last key through and ends the loop after it. For "a=1&b" (5 characters) `p`
  // goes 0, 4, 6 and the keys are "a" and "b"; "a&" also yields a final empty key, and an empty
  // query yields one empty key.
  while (p <= raw.size()) {
    size_t amp = raw.find('&', p);
    if (amp == std::string::npos) amp = raw.size();
    std::string pair = raw.substr(p, amp - p);
    // Without a "=", find gives npos and substr keeps the whole pair as the key.
    keys.push_back(pair.substr(0, pair.find('=')));
    p = amp + 1;
  }
  return keys;
}

// Whether something accepts connections at the callback's port.
bool Listening(const std::string& callback) {
  // Tries a real TCP connection, so it tells whether the port is open and not whether HTTP is
  // answered there. An address that does not parse counts as not listening.
  auto u = url::Parse(callback);
  if (!u) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(u->Port())));
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

// The interface language is shared by the whole process and some tests switch it to Portuguese. It
// is set to English on both sides, so a test depends neither on the one before it nor on how that
// one ended.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::Set("en"); }
  void TearDown() override { i18n::Set("en"); }
  // The base has a path and a trailing slash, to show that "/auth/desktop" is joined without a
  // double slash. The space and the apostrophe in the device name must survive query escaping.
  // Timeout stays zero, which means the default wait.
  Loopback Base() {
    return Loopback{.Base = "https://backend.example/app/", .DeviceName = "Ana's laptop"};
  }
};

// The whole successful path: the address opened, the page answered, the grant returned and the
// port closed.
TEST_F(LoopbackTest, SignsInWithTheCodeTheBrowserBrings) {
  Attempt a(Base());
  const std::string callback = a.Callback();
  auto cb = url::Parse(callback);
  ASSERT_TRUE(cb);
  EXPECT_EQ(cb->Scheme, "http");
  EXPECT_EQ(cb->Hostname(), "127.0.0.1");
  EXPECT_EQ(cb->Path, "/callback");

  // The sign-in page and its query, keys in alphabetical order.
  const std::string signin = a.SignIn();
  auto u = url::Parse(signin);
  ASSERT_TRUE(u);
  EXPECT_EQ(signin.substr(0, signin.find('?')), "https://backend.example/app/auth/desktop");
  // The order is read from the raw query, since looking keys up by name would not show it. With
  // Mode empty, neither "mode" nor "provider" may appear.
  EXPECT_EQ(KeysInOrder(u->RawQuery), (std::vector<std::string>{"code_challenge", "code_challenge_method",
                                            "device_name", "redirect_uri", "response_type",
                                            "state"}));
  url::Values q = u->Query();
  EXPECT_EQ(q.Get("redirect_uri"), callback);
  EXPECT_EQ(q.Get("code_challenge_method"), "S256");
  EXPECT_EQ(q.Get("response_type"), "code");
  EXPECT_EQ(q.Get("device_name"), "Ana's laptop");
  // 32 random bytes are 256 bits; at 6 bits a character that takes 43 characters without padding.
  EXPECT_EQ(q.Get("state").size(), 43u);

  auto resp = a.Visit(a.RightState("&code=the-code"));
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->status, 200);
  // The apostrophe appears as "&#39;" because the page escapes its texts for HTML.
  EXPECT_NE(resp->body.find("<title>You&#39;re signed in · Kestrova</title>"), std::string::npos);
  EXPECT_NE(resp->body.find("<h1>You&#39;re signed in</h1>"), std::string::npos);
  EXPECT_NE(resp->body.find(
                "All set! Kestrova is signed in to your account. You can close this tab."),
            std::string::npos);
  EXPECT_NE(resp->body.find("<html lang=\"en\">"), std::string::npos);

  auto grant = a.Result();
  ASSERT_TRUE(grant) << grant.error().Message();
  EXPECT_EQ(grant->Code, "the-code");
  EXPECT_EQ(grant->RedirectURI, callback);
  // Ties the two halves of PKCE together: the address carried only the hash, and the grant carries
  // the verifier that produces it.
  EXPECT_EQ(Challenge(grant->Verifier), q.Get("code_challenge"));
  // The state travels openly in the address, so a verifier equal to it would defeat PKCE.
  EXPECT_NE(grant->Verifier, q.Get("state"));

  // The port is closed once Run is over.
  EXPECT_FALSE(Listening(callback));
}

// One attempt serves both pages because a wrong state does not end it. The stale page has to come
// first: the right state ends Run and closes the port.
TEST_F(LoopbackTest, PagesCarryTheirPolicyAndHeaders) {
  Attempt a(Base());
  auto stale = a.Visit("state=wrong&code=x");
  ASSERT_TRUE(stale) << stale.error().Message();
  // No script-src here: default-src 'none' then forbids scripts altogether, which matches the page
  // having none.
  EXPECT_EQ(stale->header.Get("Content-Security-Policy"),
            "default-src 'none'; style-src 'unsafe-inline'");
  EXPECT_EQ(ScriptOf(stale->body), "");
  EXPECT_EQ(stale->header.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(stale->header.Get("Cache-Control"), "no-store");
  EXPECT_EQ(stale->header.Get("Referrer-Policy"), "no-referrer");

  auto done = a.Visit(a.RightState("&code=c"));
  ASSERT_TRUE(done) << done.error().Message();
  const std::string script = ScriptOf(done->body);
  EXPECT_EQ(script, "setTimeout(function(){window.close()},600)");
  // The expected hash is computed from the script as served, so script and policy must change
  // together.
  EXPECT_EQ(done->header.Get("Content-Security-Policy"),
            "default-src 'none'; style-src 'unsafe-inline'; script-src " + HashSource(script));
  EXPECT_EQ(done->header.Get("Cache-Control"), "no-store");
  EXPECT_EQ(done->header.Get("Referrer-Policy"), "no-referrer");
  // Only inline style: nothing the policy would have to fetch.
  EXPECT_EQ(done->body.find("<link"), std::string::npos);
  EXPECT_EQ(done->body.find("src="), std::string::npos);
  EXPECT_NE(done->body.find("max-width:32rem"), std::string::npos);
  EXPECT_NE(done->body.find("prefers-color-scheme:dark"), std::string::npos);
  ASSERT_TRUE(a.Result());
}

// None of these requests may decide the attempt, even those carrying the right state with a wrong
// method or path.
TEST_F(LoopbackTest, WrongStatesAndOtherRequestsDeliverNothing) {
  Attempt a(Base());
  const std::string state = a.State();
  struct Case {
    std::string method, path, query;
    int status;
  };
  // The near misses are a state one character short, one character long, and one of equal length
  // with other characters. The last carries an error instead of a code, since a refusal with the
  // wrong state must not end the sign-in either.
  const std::vector<Case> cases = {
      {"GET", "/callback", "code=c1", 400},
      {"GET", "/callback", "state=&code=c1", 400},
      {"GET", "/callback", "state=" + state.substr(0, state.size() - 1) + "&code=c1", 400},
      {"GET", "/callback", "state=" + state + "x&code=c1", 400},
      {"GET", "/callback", "state=" + std::string(state.size(), 'A') + "&error=access_denied", 400},
      {"POST", "/callback", "state=" + state + "&code=c1", 405},
      {"PUT", "/callback", "state=" + state + "&code=c1", 405},
      {"GET", "/other", "state=" + state + "&code=c1", 404},
      {"GET", "/callback/", "state=" + state + "&code=c1", 404},
      {"GET", "/", "", 404},
  };
  for (const auto& c : cases) {
    auto resp = a.Visit(c.query, c.method, c.path);
    ASSERT_TRUE(resp) << c.method << " " << c.path << "?" << c.query << ": "
                      << resp.error().Message();
    EXPECT_EQ(resp->status, c.status) << c.method << " " << c.path << "?" << c.query;
    if (c.status == 400) {
      EXPECT_NE(resp->body.find("<h1>This sign-in link is out of date</h1>"), std::string::npos);
      EXPECT_NE(resp->body.find("Go back to Kestrova and press Sign in again."),
                std::string::npos);
    }
    // A poll that catches an early end; the grant checked after the loop is the firmer proof.
    EXPECT_FALSE(a.Finished()) << c.method << " " << c.path << "?" << c.query;
  }
  // Still waiting for the real one.
  auto resp = a.Visit(a.RightState("&code=c2"));
  ASSERT_TRUE(resp);
  auto grant = a.Result();
  ASSERT_TRUE(grant) << grant.error().Message();
  // Only the first result offered counts, so had one of the cases above been accepted, this would
  // be "c1" or a failure instead of "c2".
  EXPECT_EQ(grant->Code, "c2");
}

TEST_F(LoopbackTest, TheBackendsRefusalEndsTheSignIn) {
  Attempt a(Base());
  // Sends an error and a code together: the error must win and the code must be dropped.
  auto resp = a.Visit(a.RightState("&error=access_denied&code=ignored"));
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->status, 200);
  EXPECT_NE(resp->body.find("<h1>Sign-in didn&#39;t finish</h1>"), std::string::npos);
  EXPECT_NE(resp->body.find("Go back to Kestrova to try again."), std::string::npos);
  EXPECT_EQ(ScriptOf(resp->body), "");
  auto grant = a.Result();
  ASSERT_FALSE(grant);
  // The message carries the backend's word, while the check below matches the error's identity,
  // which callers can test without reading text.
  EXPECT_EQ(grant.error().Message(), "sign-in refused: access_denied");
  EXPECT_TRUE(base::Is(grant.error(), ErrSignInRefused));
}

TEST_F(LoopbackTest, ACallbackWithoutCodeEndsTheSignIn) {
  // Empty values count as absent: "&code=" is no code and "&error=" is no refusal, so all three
  // end as ErrNoCode. Each needs a new attempt, because the right state ends the wait even without
  // a code.
  for (const std::string extra : {"", "&code=", "&error="}) {
    Attempt a(Base());
    auto resp = a.Visit(a.RightState(extra));
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->status, 400) << extra;
    EXPECT_NE(resp->body.find("<h1>Sign-in didn&#39;t finish</h1>"), std::string::npos);
    auto grant = a.Result();
    ASSERT_FALSE(grant);
    EXPECT_EQ(grant.error().Message(), "sign-in: the backend sent no code");
    EXPECT_TRUE(base::Is(grant.error(), ErrNoCode));
  }
}

TEST_F(LoopbackTest, ModeChoosesTheForm) {
  struct Case {
    std::string mode;
    std::map<std::string, std::string> present;
  };
  // "" and "login" add nothing, "signup" sets "mode", and another name goes into "provider".
  const std::vector<Case> cases = {
      {"", {}},
      {"login", {}},
      {"signup", {{"mode", "signup"}}},
      {"google", {{"provider", "google"}}},
  };
  for (const auto& c : cases) {
    Loopback lb = Base();
    lb.Mode = c.mode;
    lb.DeviceName = "";
    Attempt a(lb);
    url::Values q = a.Query();
    EXPECT_TRUE(q.Has("device_name")) << c.mode;  // present even when empty
    // Both keys are checked for each mode, so "signup" must also leave out "provider", and
    // "google" must leave out "mode".
    for (const char* key : {"mode", "provider"}) {
      auto it = c.present.find(key);
      if (it == c.present.end()) {
        EXPECT_FALSE(q.Has(key)) << c.mode << " " << key;
      } else {
        EXPECT_EQ(q.Get(key), it->second) << c.mode;
      }
    }
  }
}

TEST_F(LoopbackTest, BaseWithoutTrailingSlash) {
  Loopback lb = Base();
  // Nothing connects to this address: the default Open only records the sign-in address, and the
  // attempt is cancelled when it goes out of scope.
  lb.Base = "http://127.0.0.1:9";
  Attempt a(lb);
  const std::string signin = a.SignIn();
  EXPECT_EQ(signin.substr(0, signin.find('?')), "http://127.0.0.1:9/auth/desktop");
}

TEST_F(LoopbackTest, TimesOutWithTheTextThatNamesTenMinutes) {
  Loopback lb = Base();
  // Short enough for a test, yet the message still says 10 minutes: the text is fixed and does not
  // follow Timeout.
  lb.Timeout = 300 * base::Millisecond;
  Attempt a(lb);
  const std::string callback = a.Callback();
  auto grant = a.Result();
  ASSERT_FALSE(grant);
  EXPECT_TRUE(base::Is(grant.error(), ErrSignInTimedOut));
  EXPECT_EQ(grant.error().Message(),
            "sign-in timed out: finish signing in within 10 minutes of opening the browser");
  EXPECT_FALSE(Listening(callback));
  // A browser that comes back later finds nothing.
  EXPECT_FALSE(a.Visit(a.RightState("&code=late")));

  // The error was made while the language was English; its text is chosen when Message() is
  // called, so the same object now reads in Portuguese.
  i18n::Set("pt-BR");
  EXPECT_EQ(grant.error().Message(),
            "o login expirou: conclua o login em até 10 minutos depois de abrir o navegador");
}

TEST_F(LoopbackTest, ZeroTimeoutWaitsUntilCancelled) {
  Loopback lb = Base();
  lb.Timeout = base::Duration();
  Attempt a(lb);
  const std::string callback = a.Callback();
  // If zero were taken literally, Run would time out at once. Still waiting after half a second
  // shows that the default took its place.
  EXPECT_FALSE(a.Finished(std::chrono::milliseconds(500)));
  a.Cancel();
  auto grant = a.Result();
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error().Message(), "sign-in cancelled");
  EXPECT_TRUE(base::Is(grant.error(), ErrSignInCancelled));
  EXPECT_FALSE(Listening(callback));
}

TEST_F(LoopbackTest, AnIdleConnectionDoesNotHoldThePortOpen) {
  Attempt a(Base());
  auto u = url::Parse(a.Callback());
  ASSERT_TRUE(u);
  // A browser's speculative connection that never sends a request.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(u->Port())));
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  // The connection has delivered no whole request, so Shutdown closes it straight away instead of
  // giving it the grace kept for answers being written.
  a.Cancel();
  // Well before the connection's 10-second header limit.
  EXPECT_TRUE(a.Finished(std::chrono::seconds(5)));
  // Closed by the server: an orderly close once accepted, a reset while it
  // still waited to be accepted; never left open (a read would time out).
  timeval two_seconds{.tv_sec = 2, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &two_seconds, sizeof two_seconds);
  char byte;
  ssize_t n = ::read(fd, &byte, 1);
  // Saved at once, because later calls may overwrite errno before the check uses it.
  int err = errno;
  EXPECT_TRUE(n == 0 || (n == -1 && err == ECONNRESET)) << n << " " << err;
  ::close(fd);
}

TEST_F(LoopbackTest, OpeningTheBrowser) {
  // A failure ends the wait at once.
  Loopback failing = Base();
  failing.Open = [](const std::string&) -> base::Status {
    return base::Fail(base::Error::New("no browser"));
  };
  Attempt f(failing);
  // No request is sent here: the opener's failure alone must end Run, as there is no OnOpenFailed
  // to take it.
  auto grant = f.Result();
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error().Message(), "sign-in: open the browser: no browser");

  // With someone to tell, a failure hands on the address and the wait goes
  // on: the user opens it by hand and the callback still decides.
  auto told = std::make_shared<std::promise<std::pair<std::string, std::string>>>();
  Loopback by_hand = Base();
  by_hand.Open = [](const std::string&) -> base::Status {
    return base::Fail(base::Error::New("Operation not supported"));
  };
  by_hand.OnOpenFailed = [told](const std::string& address, const base::Error& why) {
    told->set_value({address, why.Message()});
  };
  Attempt h(by_hand);
  auto f_told = told->get_future();
  ASSERT_EQ(f_told.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto [address, why] = f_told.get();
  EXPECT_EQ(why, "Operation not supported");
  auto u = url::Parse(address);
  ASSERT_TRUE(u);
  // The address handed over must be the complete one for this attempt, with its own callback, or
  // opening it by hand could not finish the sign-in.
  EXPECT_EQ(u->Query().Get("redirect_uri"), h.Callback());
  EXPECT_FALSE(h.Finished(std::chrono::milliseconds(300)));
  // The state comes from the reported address, since this attempt's Open never feeds SignIn.
  ASSERT_TRUE(h.Visit("state=" + url::QueryEscape(u->Query().Get("state")) + "&code=c"));
  auto by_hand_grant = h.Result();
  ASSERT_TRUE(by_hand_grant) << by_hand_grant.error().Message();
  EXPECT_EQ(by_hand_grant->Code, "c");

  // Success keeps waiting (Attempt's own Open succeeds).
  Attempt ok(Base());
  (void)ok.SignIn();
  // A successful open is only noted; Run then goes back to waiting for the callback.
  EXPECT_FALSE(ok.Finished(std::chrono::milliseconds(300)));
  ASSERT_TRUE(ok.Visit(ok.RightState("&code=c")));
  EXPECT_TRUE(ok.Result());
}

TEST_F(LoopbackTest, CancellingDoesNotWaitForAnOpenerThatHangs) {
  // A desktop opener that blocks until the user answers an "open with"
  // chooser; the test answers it only at the end.
  struct Chooser {
    // `shown` tells the test that the opener is inside its call, `answered` lets it go on, and
    // `gone` tells that it is about to return.
    std::promise<void> shown, answered, gone;
  };
  auto chooser = std::make_shared<Chooser>();
  // A shared_future because std::function needs a copyable callable, and a plain future can only
  // be moved.
  std::shared_future<void> answer = chooser->answered.get_future().share();
  Loopback lb = Base();
  lb.Open = [chooser, answer](const std::string&) {
    chooser->shown.set_value();
    answer.wait();
    chooser->gone.set_value();
    return base::Ok();
  };
  Attempt a(lb);
  const std::string callback = a.Callback();
  // Cancelling before the opener has started could make its thread skip the call altogether, and
  // the test would then not cover a blocked opener.
  ASSERT_EQ(chooser->shown.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);

  a.Cancel();
  // The outcome is stored and the chooser answered before it is checked, so if Run did wait for
  // its opener, the test would fail rather than hang.
  const bool ended = a.Finished(std::chrono::seconds(5));
  chooser->answered.set_value();
  EXPECT_TRUE(ended) << "the cancelled sign-in waited for the opener";
  auto grant = a.Result();
  ASSERT_FALSE(grant);
  EXPECT_TRUE(base::Is(grant.error(), ErrSignInCancelled));
  EXPECT_EQ(grant.error().Message(), "sign-in cancelled");
  EXPECT_FALSE(Listening(callback));
  // The opener left behind still returns, on its own.
  EXPECT_EQ(chooser->gone.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);
}

TEST_F(LoopbackTest, WithoutAnOpenerNothingIsOpened) {
  std::promise<std::string> listened;
  Loopback lb = Base();
  lb.Timeout = 200 * base::Millisecond;
  // Capturing by reference works because Run is called on this very thread and returns before the
  // locals go.
  lb.OnListen = [&](const std::string& cb) { listened.set_value(cb); };
  auto grant = lb.Run(base::Background());
  ASSERT_FALSE(grant);
  EXPECT_TRUE(base::Is(grant.error(), ErrSignInTimedOut));
  auto f = listened.get_future();
  // No waiting is needed: OnListen ran inside Run, which has already returned.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(f.get().starts_with("http://127.0.0.1:"));
}

TEST_F(LoopbackTest, PagesInPortuguese) {
  // Set before the attempt starts, so the pages it answers with are already in Portuguese.
  i18n::Set("pt-BR");
  Attempt a(Base());
  auto stale = a.Visit("state=nope");
  ASSERT_TRUE(stale);
  EXPECT_NE(stale->body.find("<html lang=\"pt-BR\">"), std::string::npos);
  EXPECT_NE(stale->body.find("<title>Este link de login está desatualizado · Kestrova</title>"),
            std::string::npos);
  EXPECT_NE(stale->body.find("Volte à Kestrova e clique em Entrar de novo."), std::string::npos);

  auto done = a.Visit(a.RightState("&code=c"));
  ASSERT_TRUE(done);
  EXPECT_NE(done->body.find("<h1>Você entrou</h1>"), std::string::npos);
  EXPECT_NE(done->body.find("Pronto! A Kestrova já entrou na sua conta. Pode fechar esta aba."),
            std::string::npos);
  ASSERT_TRUE(a.Result());

  // The first attempt ended with its code and its port is closed, so the refusal page needs a new
  // one.
  Attempt refused(Base());
  auto page = refused.Visit(refused.RightState("&error=x"));
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<h1>O login não foi concluído</h1>"), std::string::npos);
  EXPECT_NE(page->body.find("Volte à Kestrova para tentar de novo."), std::string::npos);
}

TEST(PKCETest, ChallengeAndRandomValues) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::string a = randomB64(32), b = randomB64(32);
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, b);
  // The URL-safe alphabet has "-" and "_" in place of "+" and "/". A padding "=" would fail here
  // too.
  for (char c : a + b) {
    EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_')
        << c;
  }
}

TEST(OpenInBrowserTest, OnlyWebAddresses) {
  // Covers other schemes, text that looks like a command-line option, a web scheme without a host,
  // and nothing at all. Each is refused before the desktop's handler is called, so the test opens
  // no program.
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "--help",
                              "ssh://host.example", "https:nohost", ""}) {
    auto s = OpenInBrowser(address);
    ASSERT_FALSE(s) << address;
    EXPECT_NE(s.error().Message().find("not a web address"), std::string::npos) << address;
  }
}

}  // namespace
// The listener's handling of raw request bytes, as the fuzz target drives it.
TEST(AnswerRequest, ReadsRoutesAndHandsOverOnlyAWholeCallback) {
  const std::string state = "st-1";
  struct Case {
    // `status` 0 means the bytes made no whole request. With `code` empty and `failure` false,
    // nothing may be handed over, and in a real attempt Run would go on waiting.
    std::string raw;
    int status;
    std::string code;  // the code handed over; "" for none
    bool failure;      // a failure handed over instead
  };
  // Status alone does not tell the outcome: a missing code and a wrong state both answer 400, but
  // only the first hands over a failure. The rows with status 0 are headers without their closing
  // blank line, a body of 2 bytes where 9 were announced, bytes that are not HTTP, and a header of
  // 20000 characters, above the 16384-byte limit.
  for (const Case& c : std::vector<Case>{
           {"GET /callback?state=st-1&code=abc HTTP/1.1\r\nHost: x\r\n\r\n", 200, "abc", false},
           {"GET /callback?state=st-1&error=denied HTTP/1.1\r\nHost: x\r\n\r\n", 200, "", true},
           {"GET /callback?state=st-1 HTTP/1.1\r\nHost: x\r\n\r\n", 400, "", true},
           {"GET /callback?state=other&code=abc HTTP/1.1\r\nHost: x\r\n\r\n", 400, "", false},
           {"POST /callback?state=st-1&code=abc HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", 405, "",
            false},
           {"GET /x HTTP/1.1\r\n\r\n", 404, "", false},
           {"GET /callback?state=st-1&code=abc HTTP/1.1\r\nHost: x\r\n", 0, "", false},
           {"GET /callback?state=st-1&code=abc HTTP/1.1\r\nContent-Length: 9\r\n\r\nab", 0, "",
            false},
           {"\x01garbage", 0, "", false},
           {"GET /callback?state=st-1&code=abc HTTP/1.1\r\nX: " + std::string(20000, 'a') +
                "\r\n\r\n",
            0, "", false},
       }) {
    // Cut to 60 characters so that the oversized request does not flood a failure report.
    SCOPED_TRACE(c.raw.substr(0, 60));
    CallbackAnswer a = AnswerRequest(c.raw, state);
    EXPECT_EQ(a.status, c.status);
    if (!c.code.empty()) {
      // Checks both levels: that a result was handed over, and that it holds a code and not an
      // error.
      ASSERT_TRUE(a.result && a.result->has_value());
      EXPECT_EQ(**a.result, c.code);
    } else if (c.failure) {
      ASSERT_TRUE(a.result);
      EXPECT_FALSE(a.result->has_value());
    } else {
      // The optional itself must be empty; a failure stored in it would also have ended the
      // sign-in.
      EXPECT_FALSE(a.result);
    }
  }
}

}  // namespace kestrova::auth
