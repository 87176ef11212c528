// A Secret Service that never answers, on a private bus: a read waiting on
// it (as one waits on an unlock prompt nobody answers) ends as soon as the
// reads are cancelled. Its own executable: libsecret keeps one connection
// to the Secret Service per process, and this one must be to the mute one.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/keyring/keyring.h"
#include "platform/keyring/test_session.h"

namespace kestrova::keyring {
namespace {

using namespace std::chrono_literals;

// Takes the Secret Service's name on the bus and drops every call made to
// it, so that no caller ever gets a reply.
struct muteService {
  testsession_detail::Child bus;
  GDBusConnection* conn = nullptr;

  static GDBusMessage* drop(GDBusConnection*, GDBusMessage* m, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(m) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(m);
      return nullptr;
    }
    return m;
  }

  base::Status start() {
    TRY_ASSIGN(std::string address,
               testsession_detail::StartBus(
                   testsession_detail::EnvWith({"DBUS_SESSION_BUS_ADDRESS="}), bus));
    GError* err = nullptr;
    conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (conn == nullptr) return base::Fail(base::Errorf("connect: %s", err->message));
    g_dbus_connection_add_filter(conn, drop, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 0u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    if (reply == nullptr) return base::Fail(base::Errorf("request name: %s", err->message));
    g_variant_unref(reply);
    return base::Ok();
  }
  ~muteService() {
    if (conn != nullptr) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    bus.Stop();
  }
};

TEST(SecretServiceStalled, CancelledReadsEndAtOnceAndLaterOnesFail) {
  muteService mute;
  ASSERT_TRUE(mute.start()) << "no private bus";
  std::shared_ptr<Keyring> k = SecretService();
  auto waiting = std::async(std::launch::async, [k] { return k->Get("kestrova-test", "account"); });
  // Still waiting for an answer that will not come.
  ASSERT_EQ(waiting.wait_for(500ms), std::future_status::timeout);

  const auto cancelled = std::chrono::steady_clock::now();
  k->CancelReads();
  const bool ended = waiting.wait_for(3s) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the read did not end when cancelled";
  base::Result<std::string> r = waiting.get();  // without the cancel, the bus's own time-out
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 3s);
  ASSERT_FALSE(r);
  EXPECT_FALSE(base::Is(r.error(), ErrNotFound)) << "a cancelled read is no missing secret";
  EXPECT_TRUE(r.error().Message().starts_with("keyring: read: ")) << r.error().Message();

  // Reads after the cancel fail at once rather than wait again.
  const auto later = std::chrono::steady_clock::now();
  base::Result<std::string> again = k->Get("kestrova-test", "account");
  EXPECT_LT(std::chrono::steady_clock::now() - later, 1s);
  ASSERT_FALSE(again);
  EXPECT_FALSE(base::Is(again.error(), ErrNotFound));
}

}  // namespace
}  // namespace kestrova::keyring
