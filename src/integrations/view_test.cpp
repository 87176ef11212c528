// The state view: one entry per platform with its status and error code.
#include <gtest/gtest.h>

#include "integrations/integrations_testing.h"

namespace kestrova::integrations {
namespace {

using testing::Env;
using testing::MakePackage;

// A manager that trusts this catalog and starts from the saved state as
// `edit` leaves it.
std::shared_ptr<Manager> startWith(Env& env, const testing::CatalogDoc& doc,
                                   const std::function<void(diskState&)>& edit, Config cfg) {
  {
    // The first manager exists only to check the published catalog and leave a state file behind.
    // The inner scope drops this handle before the file is edited.
    auto m = Manager::New(cfg);
    EXPECT_TRUE(m.has_value());
    env.Publish(doc);
    Outcome out = (*m)->Check(base::Background());
    EXPECT_TRUE(out.Err.has_value()) << out.Err.error().Message();
  }
  // The edit works on the parsed file and is written back as JSON, so the second manager meets it
  // the way it would meet any saved state.
  auto d = parseState(env.ReadState());
  EXPECT_TRUE(d.has_value());
  edit(*d);
  env.WriteState(*base::json::Marshal(*d));
  auto m = Manager::New(cfg);
  EXPECT_TRUE(m.has_value()) << m.error().Message();
  return *m;
}

// The result points into v, so a caller that keeps it must keep the view in a named variable.
// Passing m->State() directly works only while the reference is used within the same expression.
// An unknown id records a test failure and yields a blank entry, so the remaining expectations
// still run.
const IntegrationInfo& entry(const IntegrationState& v, std::string_view id) {
  for (const IntegrationInfo& e : v.Integrations) {
    if (e.ID == id) return e;
  }
  static IntegrationInfo none;
  ADD_FAILURE() << "no entry " << id;
  return none;
}

// One catalog and one edited state bring out the different statuses side by side, so a rule that
// leaks from one entry into another would show.
TEST(View, StatusOfEachPlatform) {
  Env env;
  const Package builtin = MakePackage("a.builtin", "1.0.0", "builtin", "1:b");
  const Package fresh = MakePackage("b.catalog", "1.0.0", "fresh", "1:fresh");
  const Package revoked = MakePackage("c.revoked", "1.0.0", "revoked");
  const Package newer_app = MakePackage("d.newapp", "1.0.0", "needs newer app");
  const Package waiting = MakePackage("e.waiting", "1.0.0", "waiting", "1:w");
  const Package current = MakePackage("f.current", "3.0.0", "current", "1:c");
  const Package changed = MakePackage("g.changed", "1.0.0", "changed", "1:new policy");
  const Package was_ok = MakePackage("h.pulled", "1.0.0", "pulled", "1:h");

  // Serve returns a plain Release that the test alters before it goes into the catalog document;
  // changes made after Doc would not reach the manager.
  Release r_revoked = env.Serve(revoked);
  r_revoked.Revoked = true;
  Release r_newapp = env.Serve(newer_app);
  r_newapp.Compatible = false;
  Release r_current = env.Serve(current);
  r_current.Name = "Current Board";
  r_current.Hosts = {"jobs.current.example"};
  r_current.AutoReady = true;
  Release r_pulled = env.Serve(was_ok);
  r_pulled.Revoked = true;
  testing::CatalogDoc doc =
      env.Doc(1, {env.Serve(fresh), r_revoked, r_newapp, env.Serve(waiting), r_current,
                  env.Serve(changed), r_pulled});
  // The pulled release is still the selected one; so is the revoked one.
  Config cfg = env.MakeConfig();
  cfg.Bundled = {builtin};
  auto m = startWith(env, doc, [&](diskState& d) {
    // The pending key matches the offered release, which gives "waiting". The approval on record
    // is for "1:older" while the package has "1:w", so RequiresApproval stays true.
    d.Pending["e.waiting"] = pendingKey(waiting.Digest, waiting.Policy);
    d.Approved["e.waiting"] = "1:older";
    d.Active["f.current"] = current.Digest;
    d.Approved["f.current"] = current.Policy;
    // The active digest is the offered one, but the approval names "1:old policy" and the release
    // carries "1:new policy". That mismatch alone must produce policy_changed.
    d.Active["g.changed"] = changed.Digest;
    d.Approved["g.changed"] = "1:old policy";
    // Active and approved, so only the revoked flag can move this entry away from "current".
    d.Active["h.pulled"] = was_ok.Digest;
    d.Approved["h.pulled"] = was_ok.Policy;
  }, cfg);
  IntegrationState v = m->State();
  // One bundled id plus seven catalog ids make eight. This is an assertion because the checks
  // below depend on a complete list.
  ASSERT_EQ(v.Integrations.size(), 8u);
  // A strict less-than proves both the order and that no id appears twice.
  for (size_t i = 1; i < v.Integrations.size(); ++i) {
    EXPECT_LT(v.Integrations[i - 1].ID, v.Integrations[i].ID);
  }

  // No release exists for this id, so the defaults survive. The installed version shows that a
  // bundled package counts as active without an entry in d.Active.
  const IntegrationInfo& a = entry(v, "a.builtin");
  EXPECT_EQ(a.Status, "bundled");
  EXPECT_EQ(a.InstalledVersion, "1.0.0");
  EXPECT_EQ(a.Channel, "stable");
  EXPECT_EQ(a.Name, "Name of a.builtin");

  const IntegrationInfo& b = entry(v, "b.catalog");
  EXPECT_EQ(b.Status, "available");
  // Nothing is active for this id, so no installed version may be reported although a release is
  // on offer.
  EXPECT_EQ(b.InstalledVersion, "");
  EXPECT_EQ(b.AvailableVersion, "1.0.0");
  EXPECT_EQ(b.AvailableDigest, fresh.Digest);
  EXPECT_EQ(b.AvailablePolicy, "1:fresh");
  EXPECT_TRUE(b.RequiresApproval);

  EXPECT_EQ(entry(v, "c.revoked").Status, "revoked");
  EXPECT_EQ(entry(v, "d.newapp").Status, "app_update_required");

  const IntegrationInfo& e = entry(v, "e.waiting");
  EXPECT_EQ(e.Status, "waiting");
  EXPECT_TRUE(e.RequiresApproval);

  const IntegrationInfo& f = entry(v, "f.current");
  EXPECT_EQ(f.Status, "current");
  // This id is not bundled, so its name starts as the id and is then taken from the release.
  EXPECT_EQ(f.Name, "Current Board");
  EXPECT_EQ(f.InstalledVersion, "3.0.0");
  EXPECT_EQ(f.Hosts, std::vector<std::string>{"jobs.current.example"});
  EXPECT_TRUE(f.AutomaticSubmission);
  EXPECT_FALSE(f.RequiresApproval);

  const IntegrationInfo& g = entry(v, "g.changed");
  EXPECT_EQ(g.Status, "error");
  EXPECT_EQ(g.ErrorCode, "policy_changed");
  EXPECT_EQ(g.Error,
            "The permission policy changed without a new package version. Check for an updated "
            "release.");

  EXPECT_EQ(entry(v, "h.pulled").Status, "revoked");
  EXPECT_FALSE(v.Expired);
}

// The beta release is selected, active and approved, which leaves the disabled beta setting as the
// only reason for an error. The version is still reported because the block replaces just the
// status, text and code.
TEST(View, ABetaPackageIsBlockedWhileBetaUpdatesAreOff) {
  Env env;
  const Package beta = MakePackage("x.board", "2.0.0-beta.1", "beta bytes", "1:x");
  Release r = env.Serve(beta, "beta");
  testing::CatalogDoc doc = env.Doc(1, {r});
  doc.BetaSelected["x.board"] = beta.Digest;
  auto m = startWith(env, doc, [&](diskState& d) {
    d.Active["x.board"] = beta.Digest;
    d.Approved["x.board"] = beta.Policy;
  }, env.MakeConfig());
  const IntegrationState v = m->State();
  const IntegrationInfo& e = entry(v, "x.board");
  EXPECT_TRUE(e.Beta);
  EXPECT_EQ(e.Status, "error");
  EXPECT_EQ(e.ErrorCode, "beta_blocked");
  EXPECT_EQ(e.InstalledVersion, "2.0.0-beta.1");
}

// No Check runs after the clock moves, so whatever changes here comes from State reading the time
// and not from a rebuilt list.
TEST(View, ExpiryIsAnOverlayOfTheCurrentTime) {
  Env env;
  const Package builtin = MakePackage("a.builtin", "1.0.0", "builtin");
  const Package downloaded = MakePackage("b.downloaded", "1.0.0", "downloaded", "1:d");
  Config cfg = env.MakeConfig();
  cfg.Bundled = {builtin};
  auto m = startWith(env, env.Doc(1, {env.Serve(downloaded)}), [&](diskState& d) {
    d.Active["b.downloaded"] = downloaded.Digest;
    d.Approved["b.downloaded"] = downloaded.Policy;
  }, cfg);
  const uint64_t before = m->Revision();
  // The revision is even before expiry and reads one higher after it, so a reader comparing
  // revisions notices the change although no refresh took place.
  EXPECT_EQ(before % 2, 0u);
  EXPECT_EQ(entry(m->State(), "b.downloaded").Status, "current");

  // Eight days exceed the seven-day lifetime by one day.
  env.clock->Advance(8 * 24 * base::Hour);  // past the catalog's week
  IntegrationState v = m->State();
  EXPECT_TRUE(v.Expired);
  EXPECT_FALSE(v.ClockBehind);
  // The bundled package is the active one, so expired metadata does not turn it into an error.
  EXPECT_EQ(entry(v, "a.builtin").Status, "bundled");
  const IntegrationInfo& b = entry(v, "b.downloaded");
  EXPECT_EQ(b.Status, "error");
  EXPECT_EQ(b.ErrorCode, "expired");
  EXPECT_EQ(b.Error, "Integration security metadata expired. Check for updates before applying.");
  EXPECT_EQ(m->Revision(), before + 1);

  // Back within the lifetime, the stored view never carried it.
  env.clock->Advance(-8 * 24 * base::Hour);
  // Had State written the overlay into the stored view, the error would still be there after the
  // clock went back.
  EXPECT_FALSE(m->State().Expired);
  EXPECT_EQ(entry(m->State(), "b.downloaded").Status, "current");
}

// The call with "no.such" must neither add an entry nor touch the others, hence the size check of
// 2 and the unchanged bundled entry.
TEST(View, SetStatusMarksOneEntryUntilTheNextRefresh) {
  Env env;
  const Package fresh = MakePackage("b.catalog", "1.0.0", "fresh", "1:fresh");
  Config cfg = env.MakeConfig();
  cfg.Bundled = {MakePackage("a.builtin", "1.0.0", "builtin")};
  auto m = startWith(env, env.Doc(1, {env.Serve(fresh)}), [](diskState&) {}, cfg);
  ASSERT_EQ(entry(m->State(), "b.catalog").ErrorCode, "");
  ManagerTestPeer::setStatus(*m, "b.catalog", "downloading", "");
  ManagerTestPeer::setStatus(*m, "no.such", "downloading", "");
  IntegrationState v = m->State();
  EXPECT_EQ(entry(v, "b.catalog").Status, "downloading");
  EXPECT_EQ(entry(v, "a.builtin").Status, "bundled");
  EXPECT_EQ(v.Integrations.size(), 2u);
  // A refresh rebuilds the entry.
  env.clock->Advance(base::Minute);
  // A successful Check must replace "downloading" with the status worked out from the catalog.
  ASSERT_TRUE(m->Check(base::Background()).Err.has_value());
  EXPECT_EQ(entry(m->State(), "b.catalog").Status, "available");
}

// Nothing is bundled and no catalog was checked. The list must still be written as [], not as null
// or left out, so a reader can loop over it without a special case.
TEST(View, AViewWithoutPlatformsWritesAnEmptyList) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  auto text = base::json::Marshal((*m)->State());
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(R"("integrations":[])"), std::string::npos) << *text;
}

}  // namespace
}  // namespace kestrova::integrations
